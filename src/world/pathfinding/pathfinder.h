#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "world/grid/grid_base.h"
#include "world/grid/node.h"

namespace bc::world {

// Receives the path from the first step after the start to the target.
using PathfindingJobComplete = std::function<void(const std::vector<Node*>& path)>;

// One search job. The scheduler runs FindPath on a thread of the process's
// shared worker pool; a script may call it directly, and the search then runs
// on the calling thread.
class Pathfinder {
 public:
  // The grid is GridBase's instance at the moment of construction.
  Pathfinder(Node* start, Node* target, PathfindingJobComplete callback);
  // A job on given cells, with no grid component (tools, benchmarks).
  Pathfinder(std::shared_ptr<GridCells> cells, Node* start, Node* target,
             PathfindingJobComplete callback);
  Pathfinder(const Pathfinder&) = delete;
  Pathfinder& operator=(const Pathfinder&) = delete;

  GridBase* gridBase() const { return gridBase_.Get(); }
  Node* startPosition() const { return start_.get(); }
  Node* endPosition() const { return end_.get(); }
  const std::shared_ptr<GridCells>& Cells() const { return cells_; }

  // The worker publishes foundPath before it sets the flag; whoever sees the
  // flag set also sees the path.
  bool jobDone() const {
    bool done = jobDone_.load(std::memory_order_acquire);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return done;
  }
  // Read it only once jobDone() is true (or on the thread that ran FindPath).
  const std::vector<Node*>& foundPath() const { return foundPath_; }
  bool HasCallback() const { return static_cast<bool>(completeCallback_); }

  // foundPath = the path from start to target, then jobDone = true. Throws
  // std::logic_error when the job is already being searched.
  void FindPath();
  // Calls the callback, when there is one, with foundPath.
  void NotifyComplete();
  // Makes a running search give up with an empty path.
  void Cancel() { cancel_.store(true, std::memory_order_relaxed); }

 private:
  std::vector<Node*> FindPathActual(Node* startNode, Node* targetNode);

  EngineRef<GridBase> gridBase_;
  std::shared_ptr<GridCells> cells_;
  std::shared_ptr<Node> start_, end_;  // keep their grids alive
  std::atomic<bool> jobDone_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> cancel_{false};
  PathfindingJobComplete completeCallback_;
  std::vector<Node*> foundPath_;
};

}  // namespace bc::world
