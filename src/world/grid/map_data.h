#pragma once
#include <string>

#include "platform/engine/physics/collider.h"
#include "platform/engine/objects/component.h"
#include "platform/engine/objects/transform.h"
#include "platform/engine/math/vector.h"
#include "world/engine_ref.h"

namespace bc::world {

// Measures of the board map, placed in the scene for the scripts; no native
// code reads them.
class MapData : public bc::engine::Component {
 public:
  bc::engine::Vector2 TileSize;
  EngineRef<bc::engine::BoxCollider> StartRange;
  EngineRef<bc::engine::Transform> EndLine;
  EngineRef<bc::engine::Transform> Left;
  EngineRef<bc::engine::Transform> Right;
  EngineRef<bc::engine::BoxCollider> MapRange;

  // "TileSize"; the others name scene objects by path from a root (the box
  // volumes: objects with a box collider), looked up when the map wakes.
  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Awake() override;

 private:
  std::string startRange_, endLine_, left_, right_, mapRange_;
};

}  // namespace bc::world
