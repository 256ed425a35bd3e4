#include "world/pathfinding/pathfinder.h"

#include <stdexcept>

#include "platform/engine/log/log.h"
#include "world/pathfinding/path_search.h"

namespace bc::world {

namespace {

// A handle that keeps the node's grid alive; a node made on its own is not owned.
std::shared_ptr<Node> Hold(Node* n) {
  if (n && n->Cells()) return n->Cells()->Share(n);
  return std::shared_ptr<Node>(std::shared_ptr<Node>(), n);
}

std::shared_ptr<GridCells> CellsOf(GridBase* grid, Node* start) {
  if (grid) return grid->Cells();
  if (start && start->Cells()) return start->Cells()->shared_from_this();
  return nullptr;
}

}  // namespace

Pathfinder::Pathfinder(Node* start, Node* target, PathfindingJobComplete callback)
    : gridBase_(GridBase::GetInstance()),
      cells_(CellsOf(gridBase_.Get(), start)),
      start_(Hold(start)),
      end_(Hold(target)),
      completeCallback_(std::move(callback)) {}

Pathfinder::Pathfinder(std::shared_ptr<GridCells> cells, Node* start, Node* target,
                       PathfindingJobComplete callback)
    : cells_(std::move(cells)), start_(Hold(start)), end_(Hold(target)), completeCallback_(std::move(callback)) {}

void Pathfinder::FindPath() {
  if (running_.exchange(true, std::memory_order_acq_rel)) throw std::logic_error("the job is already being searched");
  jobDone_.store(false, std::memory_order_relaxed);
  std::vector<Node*> path;
  try {
    path = FindPathActual(start_.get(), end_.get());
  } catch (const std::exception& e) {
    // Delivered empty all the same, so the job still frees its slot.
    bc::engine::log::Error("Pathfinding.Pathfinder: the search failed: {}", e.what());
  }
  foundPath_ = std::move(path);
  running_.store(false, std::memory_order_relaxed);
  // The path is published before the flag: whoever sees the flag sees the path.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  jobDone_.store(true, std::memory_order_release);
}

std::vector<Node*> Pathfinder::FindPathActual(Node* startNode, Node* targetNode) {
  if (!cells_) return {};
  SearchOptions options;
  options.cancel = &cancel_;
  return bc::world::FindPath(*cells_, startNode, targetNode, options);
}

void Pathfinder::NotifyComplete() {
  if (completeCallback_) completeCallback_(foundPath_);
}

}  // namespace bc::world
