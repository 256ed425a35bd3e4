/*
 * Loads a tile size and five scene references for a map component. Configure stores the references
 * as path strings, and Awake later turns those strings into object pointers, so Configure has to
 * run first for the paths to count. A path that leads nowhere logs a warning and does not stop the
 * others.
 */
#include "world/grid/map_data.h"

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/log/log.h"

namespace bc::world {

void MapData::Configure(const bc::engine::FieldReader& fields) {
  fields.Read("TileSize", TileSize);
  fields.Read("StartRange", startRange_);
  fields.Read("EndLine", endLine_);
  fields.Read("Left", left_);
  fields.Read("Right", right_);
  fields.Read("MapRange", mapRange_);
}

void MapData::Awake() {
  auto object = [&](const std::string& path, const char* field) -> bc::engine::GameObject* {
    if (path.empty()) return nullptr;
    auto* go = GetEngine().Find(path);
    if (!go) bc::engine::log::Warning("MapData: {} \"{}\" is not in the scene", field, path);
    return go;
  };
  auto box = [&](const std::string& path, const char* field) -> bc::engine::BoxCollider* {
    auto* go = object(path, field);
    if (!go) return nullptr;
    auto* b = go->GetComponent<bc::engine::BoxCollider>();
    if (!b) bc::engine::log::Warning("MapData: {} \"{}\" has no box collider", field, path);
    return b;
  };
  auto transform = [&](const std::string& path, const char* field) -> bc::engine::Transform* {
    auto* go = object(path, field);
    return go ? &go->GetTransform() : nullptr;
  };
  // An empty path skips the assignment, so a reference set before Awake survives; a filled path
  // that finds nothing overwrites it with null.
  if (!startRange_.empty()) StartRange = box(startRange_, "StartRange");
  if (!mapRange_.empty()) MapRange = box(mapRange_, "MapRange");
  if (!endLine_.empty()) EndLine = transform(endLine_, "EndLine");
  if (!left_.empty()) Left = transform(left_, "Left");
  if (!right_.empty()) Right = transform(right_, "Right");
}

}  // namespace bc::world
