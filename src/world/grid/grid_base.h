#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/threading/client_context.h"
#include "platform/engine/objects/component.h"
#include "platform/engine/math/vector.h"
#include "world/engine_ref.h"
#include "world/grid/grid_cells.h"

namespace bc::world {

// The board grid: maxX columns by maxY rows of nodes, built when the component
// first becomes active. Cell (i, j) stands at world x = i, y = j. Also carries
// a debug trigger that requests searches between two scene positions.
class GridBase : public bc::engine::Component {
 public:
  GridBase();
  ~GridBase() override;

  // The grid component created last (null once it is destroyed).
  // The current client's newest.
  static GridBase* GetInstance() { return *instance; }

  // Read when the grid is built; changing them later does not rebuild it.
  int32_t maxX = 10;
  int32_t maxY = 3;
  float offsetX = 1.0f;  // for scripts; the grid does not use them
  float offsetY = 1.0f;
  EngineRef<bc::engine::GameObject> gridFloorPrefab;
  bc::engine::Vector3 startNodePosition;
  bc::engine::Vector3 endNodePosition;
  int32_t agents = 0;
  bool start = false;  // the debug trigger, consumed by the next frame update

  // Null outside the built grid.
  Node* GetNode(int32_t x, int32_t y) const {
    BC_ASSERT_FRAME_THREAD(Thread());
    return cells_->GetNode(x, y);
  }
  // The cell at pos.x, pos.y rounded half to even; pos.z is ignored. Null for
  // positions outside the grid and for NaN.
  Node* GetNodeFromVector3(bc::engine::Vector3 pos) const;
  bc::engine::Vector2Int GetSize() const {
    BC_ASSERT_FRAME_THREAD(Thread());
    return {maxX, maxY};
  }
  void SetNodeWalkable(int32_t x, int32_t y, bool bWalkable);
  // Hides the world object of every node of the path, in order.
  static void ShowPath(const std::vector<Node*>& path);

  // The cells, shared with searches and node handles; empty until built.
  const std::shared_ptr<GridCells>& Cells() const { return cells_; }

  // "maxX", "maxY" (0 or more), "offsetX", "offsetY", "gridFloorPrefab" (a
  // path of object names from a root), "startNodePosition", "endNodePosition",
  // "agents", "start".
  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static bc::engine::ClientLocal<GridBase*> instance;
  std::shared_ptr<GridCells> cells_;
  std::string gridFloorPrefabPath_;
};

// Round half to even, as the grid maps positions to cells; false for NaN and
// values outside int32.
bool RoundHalfToEven(float v, int32_t& out);

}  // namespace bc::world
