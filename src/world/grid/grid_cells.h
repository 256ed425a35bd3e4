#pragma once
#include <cstdint>
#include <memory>
#include <array>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "world/grid/node.h"

namespace bc::world {

class SearchSpace;

// The cells of one grid and everything searches share about them: the nodes,
// a walkability map with a blocked border (so neighbour tests need no bounds
// checks), the grid's monitor and the per-search workspaces. Shared by the
// grid component, its jobs and every node handle scripts hold, so a search or
// a handle outlives the component safely.
class GridCells : public std::enable_shared_from_this<GridCells> {
 public:
  // More cells than this is refused: each costs a node and a search record.
  static constexpr int64_t kMaxCells = int64_t(1) << 24;

  GridCells();
  ~GridCells();
  GridCells(const GridCells&) = delete;
  GridCells& operator=(const GridCells&) = delete;

  // Once. Throws std::invalid_argument for a negative size or too many cells,
  // std::logic_error when already built.
  void Build(int32_t maxX, int32_t maxY);
  bool Built() const { return built_; }

  int32_t MaxX() const { return maxX_; }
  int32_t MaxY() const { return maxY_; }
  int64_t CellCount() const { return int64_t(maxX_) * maxY_; }

  // Null outside the grid (and before it is built). Takes no lock.
  Node* GetNode(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= maxX_ || y >= maxY_) return nullptr;
    return &nodes_[size_t(x) * size_t(maxY_) + size_t(y)];
  }
  // True when n is one of this grid's nodes.
  bool Owns(const Node* n) const { return n && n->cells_ == this; }

  // A handle that keeps the whole grid alive while it is held.
  std::shared_ptr<Node> Share(Node* n) {
    if (!n) return nullptr;
    return std::shared_ptr<Node>(shared_from_this(), n);
  }

  // Walkability map: (MaxX + 2) columns by (MaxY + 2) rows, border blocked.
  int32_t Stride() const { return maxX_ + 2; }
  int32_t PaddedIndex(int32_t x, int32_t y) const { return (y + 1) * Stride() + (x + 1); }
  const uint8_t* WalkableMap() const { return walkable_.data(); }
  size_t PaddedSize() const { return walkable_.size(); }

  // The grid's monitor. Searches read the grid under it in shared mode, so
  // they never wait for one another; building the grid holds it alone.
  std::shared_mutex& Monitor() const { return monitor_; }

  // Workspaces are kept for reuse: a search allocates nothing once warm.
  std::unique_ptr<SearchSpace> AcquireSpace();
  void ReleaseSpace(std::unique_ptr<SearchSpace> space);

 private:
  int32_t maxX_ = 0, maxY_ = 0;
  bool built_ = false;
  std::unique_ptr<Node[]> nodes_;
  std::vector<uint8_t> walkable_;
  mutable std::shared_mutex monitor_;
  // Free workspaces: lock-free slots first (searches at once must not queue
  // on a lock), the rest under poolMutex_.
  static constexpr size_t kSlots = 16;
  struct alignas(64) Slot {
    std::atomic<SearchSpace*> space{nullptr};
  };
  std::array<Slot, kSlots> slots_{};
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<SearchSpace>> pool_;
};

}  // namespace bc::world
