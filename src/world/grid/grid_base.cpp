/*
 * Maps world positions to cells of a shared grid and, when a flag is set, sends a batch of path
 * requests as a debug run. Configure reads the sizes, Awake builds the cells from them, and Update
 * consumes the flag. Until Awake has run, lookups return null because the cells are still empty.
 */
#include "world/grid/grid_base.h"

#include <cmath>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/log/log.h"
#include "world/pathfinding/pathfind_master.h"

namespace bc::world {

bc::engine::ClientLocal<GridBase*> GridBase::instance;

GridBase::GridBase() : cells_(std::make_shared<GridCells>()) { *instance = this; }

GridBase::~GridBase() {
  // A newer grid may have taken the slot since, so a grid clears it only while it is still the
  // registered one.
  if (*instance == this) *instance = nullptr;
}

bool RoundHalfToEven(float v, int32_t& out) {
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return false;  // NaN fails both
  float r = std::floor(v);
  float frac = v - r;
  // A tie goes to the even neighbour: 2.5 has the even floor 2 and stays 2, 3.5 has floor 3 and
  // becomes 4, and -1.5 has floor -2 and stays -2.
  if (frac > 0.5f || (frac == 0.5f && std::fmod(r, 2.0f) != 0.0f)) r += 1.0f;
  if (r >= 2147483648.0f) return false;
  out = int32_t(r);
  return true;
}

Node* GridBase::GetNodeFromVector3(bc::engine::Vector3 pos) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  int32_t x, y;
  if (!RoundHalfToEven(pos.x, x) || !RoundHalfToEven(pos.y, y)) return nullptr;
  return GetNode(x, y);
}

void GridBase::SetNodeWalkable(int32_t x, int32_t y, bool bWalkable) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (Node* n = GetNode(x, y)) n->SetWalkable(bWalkable);
}

void GridBase::ShowPath(const std::vector<Node*>& path) {
  for (Node* n : path)
    if (n)
      if (auto* go = n->worldObject.Get()) go->SetActive(false);
}

void GridBase::Configure(const bc::engine::FieldReader& fields) {
  for (const char* key : {"maxX", "maxY"}) {
    int32_t v = 0;
    if (fields.Read(key, v)) {
      if (v < 0) fields.Fail(key, "must be 0 or more");
      (std::string_view(key) == "maxX" ? maxX : maxY) = v;
    }
  }
  // Multiplied in 64 bits because two valid int32 sizes can overflow 32: 65536 by 65536 is
  // 4294967296.
  if (int64_t(maxX) * maxY > GridCells::kMaxCells)
    fields.Fail("maxX", "grid of more than " + std::to_string(GridCells::kMaxCells) + " cells");
  fields.Read("offsetX", offsetX);
  fields.Read("offsetY", offsetY);
  fields.Read("gridFloorPrefab", gridFloorPrefabPath_);
  fields.Read("startNodePosition", startNodePosition);
  fields.Read("endNodePosition", endNodePosition);
  fields.Read("agents", agents);
  fields.Read("start", start);
}

void GridBase::Awake() {
  if (!gridFloorPrefabPath_.empty()) {
    gridFloorPrefab = GetEngine().Find(gridFloorPrefabPath_);
    if (!gridFloorPrefab)
      bc::engine::log::Warning("GridMaster.GridBase: gridFloorPrefab \"{}\" is not in the scene", gridFloorPrefabPath_);
  }
  cells_->Build(maxX, maxY);
}

void GridBase::Update() {
  if (!start) return;
  // Cleared before any work, so one setting of the flag gives one run even when the missing master
  // ends it early.
  start = false;
  SetNodeWalkable(1, 1, false);
  Node* from = GetNodeFromVector3(startNodePosition);
  Node* to = GetNodeFromVector3(endNodePosition);
  if (from)
    if (auto* go = from->worldObject.Get()) go->SetActive(false);
  auto* master = PathfindMaster::GetInstance();
  if (!master) {
    bc::engine::log::Error("GridMaster.GridBase: the debug trigger needs a Pathfinding.PathfindMaster in the scene");
    return;
  }
  // Every request asks for the same pair of nodes. With agents at 0 none is sent, though cell (1,
  // 1) has been blocked by then.
  for (int32_t i = 0; i < agents; ++i) master->RequestPathfind(from, to, &GridBase::ShowPath);
}

void GridBase::OnDestroy() {
  if (*instance == this) *instance = nullptr;
}

}  // namespace bc::world
