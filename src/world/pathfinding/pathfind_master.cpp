#include "world/pathfinding/pathfind_master.h"

#include <stdexcept>
#include <string>

#include "platform/engine/scene/field_reader.h"
#include "world/grid/grid_base.h"

namespace bc::world {

bc::engine::ClientLocal<PathfindMaster*> PathfindMaster::instance;

PathfindMaster::PathfindMaster() { *instance = this; }

PathfindMaster::~PathfindMaster() {
  StopAll();
  if (*instance == this) *instance = nullptr;
}

void PathfindMaster::SetMaxJobs(int32_t n) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (n < 1) throw std::invalid_argument("MaxJobs must be at least 1, got " + std::to_string(n));
  maxJobs_ = n;
}

void PathfindMaster::Configure(const bc::engine::FieldReader& fields) {
  int32_t n = maxJobs_;
  if (fields.Read("MaxJobs", n)) {
    if (n < 1) fields.Fail("MaxJobs", "must be at least 1");
    maxJobs_ = n;
  }
}

void PathfindMaster::RequestPathfind(Node* start, Node* target, PathfindingJobComplete completeCallback) {
  BC_ASSERT_FRAME_THREAD(Thread());
  todoJobs_.push_back(std::make_shared<Pathfinder>(start, target, std::move(completeCallback)));
}

void PathfindMaster::Find(bc::engine::Vector3Int start, bc::engine::Vector3Int target,
                          PathfindingJobComplete completeCallback) {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto* grid = GridBase::GetInstance();
  if (!grid) throw std::logic_error("there is no GridMaster.GridBase to search");
  RequestPathfind(grid->GetNodeFromVector3(bc::engine::Vector3(start)),
                  grid->GetNodeFromVector3(bc::engine::Vector3(target)), std::move(completeCallback));
}

void PathfindMaster::Start() {
  if (maxJobs_ < 1) throw std::invalid_argument("MaxJobs must be at least 1, got " + std::to_string(maxJobs_));
}

void PathfindMaster::Update() {
  // Delivery sweep. A job leaves the list before its callback runs, so a
  // failing callback neither blocks its slot nor runs twice.
  for (size_t i = 0; i < currentJobs_.size();) {
    if (!currentJobs_[i]->jobDone()) {
      ++i;
      continue;
    }
    auto job = std::move(currentJobs_[i]);
    auto work = std::move(works_[i]);
    currentJobs_.erase(currentJobs_.begin() + std::ptrdiff_t(i));
    works_.erase(works_.begin() + std::ptrdiff_t(i));
    // It has only to return from FindPath; after this the worker holds no reference to the job.
    bc::engine::WorkerPool::Shared().Finish(work);
    job->NotifyComplete();
  }
  if (!todoJobs_.empty() && currentJobs_.size() < size_t(maxJobs_)) {
    auto job = std::move(todoJobs_.front());
    todoJobs_.erase(todoJobs_.begin());
    currentJobs_.push_back(job);
    works_.push_back(bc::engine::WorkerPool::Shared().Post([job] { job->FindPath(); }));
  }
}

void PathfindMaster::OnDestroy() {
  StopAll();
  if (*instance == this) *instance = nullptr;
}

void PathfindMaster::StopAll() {
  // Results of running searches are dropped with the component; they are
  // told to give up so that no worker still runs one after it.
  for (auto& job : currentJobs_) job->Cancel();
  for (auto& work : works_) bc::engine::WorkerPool::Shared().Finish(work);
  works_.clear();
  currentJobs_.clear();
  todoJobs_.clear();
}

}  // namespace bc::world
