/*
 * Builds the cell storage once and lends out search workspaces for reuse. A search owns its
 * workspace from AcquireSpace until ReleaseSpace takes it back; both try the atomic slots first
 * and then a list under a mutex. New workspaces are sized from the walkability map, so Build has
 * to come first.
 */
#include "world/grid/grid_cells.h"

#include <stdexcept>
#include <string>

#include "world/pathfinding/path_search.h"

namespace bc::world {

namespace {
size_t ThreadSlot() {
  static std::atomic<size_t> next{0};
  thread_local size_t mine = next.fetch_add(1, std::memory_order_relaxed);
  return mine;
}
}  // namespace

GridCells::GridCells() = default;
GridCells::~GridCells() {
  // Slots hold raw pointers and need an explicit delete; the pooled workspaces free themselves.
  for (auto& slot : slots_) delete slot.space.exchange(nullptr);
}

void GridCells::Build(int32_t maxX, int32_t maxY) {
  if (built_) throw std::logic_error("the grid is already built");
  if (maxX < 0 || maxY < 0)
    throw std::invalid_argument("grid size " + std::to_string(maxX) + " x " + std::to_string(maxY) +
                                " is negative");
  if (int64_t(maxX) * maxY > kMaxCells)
    throw std::invalid_argument("grid size " + std::to_string(maxX) + " x " + std::to_string(maxY) +
                                " has more than " + std::to_string(kMaxCells) + " cells");
  std::unique_lock lock(monitor_);
  size_t count = size_t(maxX) * size_t(maxY);
  nodes_ = std::make_unique<Node[]>(count);
  // The loop below sets just the inner cells, so the border stays 0, meaning blocked. A 10 by 3
  // grid gets 12 x 5 = 60 bytes, with cell (0, 0) at index 13. Nodes keep pointers into this
  // buffer, so it must not be resized later.
  walkable_.assign(size_t(maxX + 2) * size_t(maxY + 2), 0);
  maxX_ = maxX;
  maxY_ = maxY;
  for (int32_t i = 0; i < maxX; ++i) {
    for (int32_t j = 0; j < maxY; ++j) {
      Node& n = nodes_[size_t(i) * size_t(maxY) + size_t(j)];
      n.x = i;
      n.y = j;
      n.cells_ = this;
      n.walkable_ = &walkable_[size_t(PaddedIndex(i, j))];
      *n.walkable_ = 1;
    }
  }
  built_ = true;
}

std::unique_ptr<SearchSpace> GridCells::AcquireSpace() {
  // Each thread starts at a slot of its own, so threads seldom touch one line.
  const size_t first = ThreadSlot();
  for (size_t i = 0; i < kSlots; ++i) {
    auto& slot = slots_[(first + i) % kSlots].space;
    // The cheap load skips empty slots; the exchange decides, as another thread may empty the slot
    // in between. Its acquire pairs with the release in ReleaseSpace, making the previous user's
    // writes visible.
    if (slot.load(std::memory_order_relaxed))
      if (SearchSpace* s = slot.exchange(nullptr, std::memory_order_acquire)) return std::unique_ptr<SearchSpace>(s);
  }
  {
    std::lock_guard lock(poolMutex_);
    if (!pool_.empty()) {
      auto s = std::move(pool_.back());
      pool_.pop_back();
      return s;
    }
  }
  return std::make_unique<SearchSpace>(walkable_.size());
}

void GridCells::ReleaseSpace(std::unique_ptr<SearchSpace> space) {
  if (!space) return;
  const size_t first = ThreadSlot();
  for (size_t i = 0; i < kSlots; ++i) {
    auto& slot = slots_[(first + i) % kSlots].space;
    SearchSpace* expected = nullptr;
    if (!slot.load(std::memory_order_relaxed) &&
        slot.compare_exchange_strong(expected, space.get(), std::memory_order_release, std::memory_order_relaxed)) {
      // The slot holds the pointer now, so the unique_ptr must let go or it would delete a
      // workspace still in use.
      space.release();
      return;
    }
  }
  std::lock_guard lock(poolMutex_);
  pool_.push_back(std::move(space));
}

}  // namespace bc::world
