#pragma once
#include "platform/engine/objects/component.h"

namespace bc::world {

// The name plate above a pawn, a child of the pawn's object.
class UIPawnTop : public bc::engine::Component {
 public:
  // Local position (0, height - 5, 0): the height counts from 5 units below the pawn's origin.
  void SetHeight(float height);
};

}  // namespace bc::world
