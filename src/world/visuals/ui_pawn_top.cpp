/*
 * Positions the plate relative to its parent: height 30 gives local y 25.
 */
#include "world/visuals/ui_pawn_top.h"

#include "platform/engine/objects/transform.h"

namespace bc::world {

void UIPawnTop::SetHeight(float height) {
  BC_ASSERT_FRAME_THREAD(Thread());
  GetTransform().SetLocalPosition({0, height - 5.0f, 0});
}

}  // namespace bc::world
