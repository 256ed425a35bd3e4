#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/threading/client_context.h"
#include "platform/engine/objects/component.h"
#include "platform/engine/math/vector.h"
#include "platform/engine/threading/worker_pool.h"
#include "world/pathfinding/pathfinder.h"

namespace bc::world {

// Runs path searches off the frame thread: every frame it delivers finished
// jobs in start order, then starts at most one waiting job on a worker
// thread, with at most MaxJobs running at once. The workers are the
// process's (bc::engine::WorkerPool::Shared), so the many clients of one
// process do not start threads of their own; a job starts at once while
// fewer searches than the pool's limit run in the whole process.
class PathfindMaster : public bc::engine::Component {
 public:
  PathfindMaster();
  ~PathfindMaster() override;

  // The current client's newest.
  static PathfindMaster* GetInstance() { return *instance; }

  int32_t MaxJobs() const {
    BC_ASSERT_FRAME_THREAD(Thread());
    return maxJobs_;
  }
  // Throws std::invalid_argument below 1: such a scheduler would never run a job.
  void SetMaxJobs(int32_t n);

  // Started and not yet delivered, in start order.
  const std::vector<std::shared_ptr<Pathfinder>>& currentJobs() const {
    BC_ASSERT_FRAME_THREAD(Thread());
    return currentJobs_;
  }
  // Waiting, in request order.
  const std::vector<std::shared_ptr<Pathfinder>>& todoJobs() const {
    BC_ASSERT_FRAME_THREAD(Thread());
    return todoJobs_;
  }

  // Every member but GetInstance is for the frame thread only (checked). A
  // null start or target is delivered with an empty path.
  void RequestPathfind(Node* start, Node* target, PathfindingJobComplete completeCallback);
  // The cells under start and target of GridBase's instance (std::logic_error without one).
  void Find(bc::engine::Vector3Int start, bc::engine::Vector3Int target, PathfindingJobComplete completeCallback);

  // "MaxJobs" (1 or more).
  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void StopAll();

  static bc::engine::ClientLocal<PathfindMaster*> instance;
  int32_t maxJobs_ = 3;
  std::vector<std::shared_ptr<Pathfinder>> currentJobs_;
  std::vector<bc::engine::WorkerPool::Handle> works_;  // works_[i] runs currentJobs_[i]
  std::vector<std::shared_ptr<Pathfinder>> todoJobs_;
};

}  // namespace bc::world
