#pragma once
#include <atomic>
#include <cstdint>

#include "platform/engine/objects/game_object.h"
#include "world/engine_ref.h"

namespace bc::world {

enum class NodeType : int32_t { ground = 0, air = 1 };

class GridCells;

// One cell of the board grid. Nodes are identity objects: a grid owns its
// nodes and every search compares them by address. The search keeps its own
// costs and parent links (see path_search.h); gCost, hCost and parentNode are
// left to scripts.
class Node {
 public:
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  float hCost = 0;
  float gCost = 0;
  Node* parentNode = nullptr;
  EngineRef<bc::engine::GameObject> worldObject;
  NodeType nodeType = NodeType::ground;

  float fCost() const { return gCost + hCost; }

  // Searches on worker threads read walkability while scripts may change it;
  // a change made during a search may or may not be seen by it.
  bool IsWalkable() const { return std::atomic_ref<uint8_t>(*walkable_).load(std::memory_order_relaxed) != 0; }
  void SetWalkable(bool walkable) {
    std::atomic_ref<uint8_t>(*walkable_).store(walkable ? 1 : 0, std::memory_order_relaxed);
  }

  // The grid this node belongs to; null for a node made on its own.
  GridCells* Cells() const { return cells_; }

 private:
  friend class GridCells;
  uint8_t ownWalkable_ = 1;
  uint8_t* walkable_ = &ownWalkable_;  // in a grid: the cell's byte of its walkability map
  GridCells* cells_ = nullptr;
};

}  // namespace bc::world
