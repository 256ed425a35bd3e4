// The grid component and the scheduler in a running engine, frame by frame.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "grid_text.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "world/grid/grid_base.h"
#include "world/pathfinding/pathfind_master.h"
#include "world/world_components.h"

using bc::world::RegisterWorldComponentTypes;

namespace {

using bc::world::GridBase;
using bc::world::Node;
using bc::world::PathfindMaster;
using testgrid::Cells;
using testgrid::Coords;

// Gives each test its own engine with a grid and a scheduler on one object. grid and master are
// plain pointers to components held by the engine, so they must not be used once the component is
// destroyed.
class SchedulerTest : public ::testing::Test {
 protected:
  bc::engine::Engine engine;
  GridBase* grid = nullptr;
  PathfindMaster* master = nullptr;

  SchedulerTest() {
    engine.GetTime().SetCaptureDeltaTime(0.02);
    // The types have to be registered before AddComponent can find them by name.
    RegisterWorldComponentTypes(engine.ComponentTypes());
    auto* go = engine.CreateGameObject("Board");
    // static_cast checks nothing at run time, so the name in the string and the type in the cast
    // must be kept in step.
    grid = static_cast<GridBase*>(go->AddComponent("GridMaster.GridBase"));
    master = static_cast<PathfindMaster*>(go->AddComponent("Pathfinding.PathfindMaster"));
  }

  // Waits for the worker threads, not for a time: the test fails only if a
  // job never finishes.
  void WaitDone(const std::vector<std::shared_ptr<bc::world::Pathfinder>>& jobs) {
    // The wait is bounded: up to 10000 sleeps of at least 1 ms for each job. A stuck job therefore
    // ends in the failed check below instead of hanging the run.
    for (auto& j : jobs)
      for (int i = 0; i < 10000 && !j->jobDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto& j : jobs) ASSERT_TRUE(j->jobDone());
  }
};

TEST_F(SchedulerTest, DefaultGridIsBuiltOnActivation) {
  EXPECT_EQ(GridBase::GetInstance(), grid);
  // With a size of 10 by 3 the valid cells are x 0 to 9 and y 0 to 2; the checks below take the
  // last cell and the first ones outside it.
  EXPECT_EQ(grid->GetSize(), bc::engine::Vector2Int(10, 3));
  ASSERT_NE(grid->GetNode(9, 2), nullptr);
  EXPECT_EQ(grid->GetNode(10, 0), nullptr);
  EXPECT_EQ(grid->GetNode(0, 3), nullptr);
  EXPECT_EQ(grid->GetNode(-1, 0), nullptr);
  Node* n = grid->GetNode(4, 2);
  EXPECT_EQ(n->x, 4);
  EXPECT_EQ(n->y, 2);
  EXPECT_EQ(n->z, 0);
  EXPECT_TRUE(n->IsWalkable());
  EXPECT_EQ(n->worldObject.Get(), nullptr);
  EXPECT_EQ(n->nodeType, bc::world::NodeType::ground);
  // n was fetched before this call and shows the change, so the node is altered in place and
  // pointers to it stay good.
  grid->SetNodeWalkable(4, 2, false);
  EXPECT_FALSE(n->IsWalkable());
  grid->SetNodeWalkable(40, 2, false);  // outside: nothing happens
  grid->maxX = 20;                       // not rebuilt
  EXPECT_EQ(grid->GetNode(15, 0), nullptr);
}

// A position belongs to the nearest cell, and a half goes to the even one: 2.5 gives 2, 3.5 gives
// 4, and -0.5 gives 0 and is still inside. 9.5 rounds to 10, just past the last column. The z of 7
// has no effect on the cell, and 3e9 is too large for an int32_t.
TEST_F(SchedulerTest, PositionsRoundHalfToEven) {
  struct Case {
    bc::engine::Vector3 pos;
    int x, y;  // -1: no cell
  } cases[] = {
      {{2.5f, 0, 0}, 2, 0}, {{3.5f, 0, 0}, 4, 0},  {{-0.5f, 0, 0}, 0, 0}, {{-0.6f, 0, 0}, -1, -1},
      {{1.49f, 1.5f, 7}, 1, 2}, {{8.51f, 0.49f, 0}, 9, 0}, {{9.5f, 0, 0}, -1, -1},
      {{NAN, 0, 0}, -1, -1}, {{0, NAN, 0}, -1, -1}, {{INFINITY, 0, 0}, -1, -1}, {{3e9f, 0, 0}, -1, -1},
  };
  for (const auto& c : cases) {
    Node* n = grid->GetNodeFromVector3(c.pos);
    if (c.x < 0) EXPECT_EQ(n, nullptr) << c.pos.ToString();
    else EXPECT_EQ(n, grid->GetNode(c.x, c.y)) << c.pos.ToString();
  }
  // Negative halves go to the even neighbour too, so -1.5 and -2.5 both give -2. The return value
  // reports success and the result comes back through r.
  int32_t r = 0;
  EXPECT_TRUE(bc::world::RoundHalfToEven(-1.5f, r));
  EXPECT_EQ(r, -2);
  EXPECT_TRUE(bc::world::RoundHalfToEven(-2.5f, r));
  EXPECT_EQ(r, -2);
}

TEST_F(SchedulerTest, FiveRequestsWithThreeSlotsFrameByFrame) {
  std::vector<int> delivered;
  // Holding the grid's monitor keeps every started search waiting at its
  // first look at the grid, so the frames below see them running.
  std::unique_lock hold(grid->Cells()->Monitor());
  for (int i = 0; i < 5; ++i)
    master->RequestPathfind(grid->GetNode(0, 0), grid->GetNode(9, i % 3),
                            [&delivered, i](const std::vector<Node*>& path) {
                              EXPECT_FALSE(path.empty());
                              delivered.push_back(i);
                            });
  // This copy of the queue shares ownership of the jobs, so they can still be compared and waited
  // for after the scheduler has dropped them.
  auto todo = master->todoJobs();
  ASSERT_EQ(todo.size(), 5u);
  // One search starts per frame even with several slots free, so after frame n there are n
  // running, up to the limit of three.
  for (size_t frame = 1; frame <= 3; ++frame) {
    engine.RunFrame();
    ASSERT_EQ(master->currentJobs().size(), frame);
    EXPECT_EQ(master->currentJobs().back(), todo[frame - 1]) << "started in request order";
  }
  engine.RunFrame();  // all slots taken: nothing starts
  EXPECT_EQ(master->currentJobs().size(), 3u);
  EXPECT_EQ(master->todoJobs().size(), 2u);
  EXPECT_TRUE(delivered.empty());

  // The workers can only go on once the monitor is released; waiting for the jobs before this
  // would run into the time limit.
  hold.unlock();
  WaitDone({todo[0], todo[1], todo[2]});
  engine.RunFrame();  // the sweep delivers all three in start order and frees a slot at once
  EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2}));
  ASSERT_EQ(master->currentJobs().size(), 1u);
  EXPECT_EQ(master->currentJobs()[0], todo[3]);
  engine.RunFrame();
  WaitDone({todo[3], todo[4]});
  engine.RunFrame();
  EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(master->currentJobs().empty());
  EXPECT_TRUE(master->todoJobs().empty());
}

TEST_F(SchedulerTest, NullNodesAndNullCallbacksStillFreeTheirSlots) {
  std::vector<std::vector<Node*>> got;
  auto record = [&](const std::vector<Node*>& p) { got.push_back(p); };
  master->Find({-5, 0, 0}, {3, 1, 0}, record);  // outside the grid: a null start
  master->RequestPathfind(grid->GetNode(0, 0), nullptr, record);
  // With no callback this search has nothing to report, which is why four requests give three
  // results.
  master->RequestPathfind(grid->GetNode(0, 0), grid->GetNode(2, 0), nullptr);
  master->Find({0, 0, 0}, {2, 2, 0}, record);
  for (int i = 0; i < 200 && got.size() < 3; ++i) {
    engine.RunFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].empty());
  EXPECT_TRUE(got[1].empty());
  EXPECT_EQ(Coords(got[2]), (Cells{{1, 1}, {2, 2}}));
  // The third result can arrive while the search without a callback still holds its slot, so a few
  // more frames may be needed to empty the list.
  for (int i = 0; i < 200 && !master->currentJobs().empty(); ++i) engine.RunFrame();
  EXPECT_TRUE(master->currentJobs().empty());
}

// The exception passes out of RunFrame to the caller. The next frame must neither call the
// callback again nor find the job in its slot, so calls stays at 1.
TEST_F(SchedulerTest, FailingCallbackDoesNotBlockItsSlot) {
  int calls = 0;
  master->RequestPathfind(grid->GetNode(0, 0), grid->GetNode(1, 0), [&](const std::vector<Node*>&) {
    ++calls;
    throw std::runtime_error("callback failed");
  });
  bool thrown = false;
  for (int i = 0; i < 2000 && !thrown; ++i) {
    try {
      engine.RunFrame();
    } catch (const std::runtime_error&) {
      thrown = true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_TRUE(thrown);
  engine.RunFrame();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(master->currentJobs().empty());
}

TEST_F(SchedulerTest, MaxJobsBelowOneIsRefused) {
  EXPECT_THROW(master->SetMaxJobs(0), std::invalid_argument);
  EXPECT_THROW(master->SetMaxJobs(-3), std::invalid_argument);
  // A refused value leaves the earlier limit of three in place.
  EXPECT_EQ(master->MaxJobs(), 3);
  bc::engine::Engine other;
  RegisterWorldComponentTypes(other.ComponentTypes());
  // From a scene file the same bad value surfaces as a SceneError instead of
  // std::invalid_argument.
  EXPECT_THROW(other.Scenes().LoadStartSceneFromJson(
                   R"({"objects":[{"name":"P","components":[{"type":"Pathfinding.PathfindMaster","fields":{"MaxJobs":0}}]}]})"),
               bc::engine::SceneError);
  EXPECT_THROW(other.Scenes().LoadStartSceneFromJson(
                   R"({"objects":[{"name":"G","components":[{"type":"GridMaster.GridBase","fields":{"maxX":-1}}]}]})"),
               bc::engine::SceneError);
}

// Setting start makes the next frame clear the flag, block (1,1), hide the start's tile and
// request one search per agent. When the searches finish, the tiles along the path are hidden.
TEST_F(SchedulerTest, DebugTriggerRequestsAgentsSearchesAndHidesThePath) {
  std::vector<bc::engine::GameObject*> tiles;
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 3; ++y) {
      auto* t = engine.CreateGameObject("tile");
      grid->GetNode(x, y)->worldObject = t;
      tiles.push_back(t);
    }
  grid->startNodePosition = {0, 1, 0};
  // 9.4 rounds to 9, so the target is the cell (9,1).
  grid->endNodePosition = {9.4f, 1, 0};
  grid->agents = 2;
  grid->start = true;
  engine.RunFrame();
  EXPECT_FALSE(grid->start);
  EXPECT_FALSE(grid->GetNode(1, 1)->IsWalkable());
  EXPECT_FALSE(grid->GetNode(0, 1)->worldObject.Get()->ActiveSelf());
  // The two lists are added because the frame that makes the requests may already have started one
  // of them.
  EXPECT_EQ(master->todoJobs().size() + master->currentJobs().size(), 2u);
  for (int i = 0; i < 2000 && !(master->todoJobs().empty() && master->currentJobs().empty()); ++i) {
    engine.RunFrame();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  Cells hidden;
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 3; ++y)
      if (!grid->GetNode(x, y)->worldObject.Get()->ActiveSelf()) hidden.emplace_back(x, y);
  // Ten path cells plus the start (0,1), listed by x and then y because that is how the loop
  // scans. The blocked (1,1) is not on the path and keeps its tile.
  EXPECT_EQ(hidden, (Cells{{0, 0}, {0, 1}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}));
}

TEST_F(SchedulerTest, DestroyingTheSchedulerStopsItsSearches) {
  auto big = std::make_shared<bc::world::GridCells>();
  // A long search stopped by the component's end, not waited for.
  engine.GetTime();
  master->RequestPathfind(grid->GetNode(0, 0), grid->GetNode(9, 2), [](const std::vector<Node*>&) {
    ADD_FAILURE() << "a dropped result was delivered";
  });
  std::unique_lock hold(grid->Cells()->Monitor());
  engine.RunFrame();
  ASSERT_EQ(master->currentJobs().size(), 1u);
  // This shared pointer keeps the job alive after the scheduler is gone, so that jobDone can still
  // be read.
  auto job = master->currentJobs()[0];
  // The monitor must be released before the scheduler is destroyed. Destroying it joins the
  // worker, and a worker still waiting for this lock would leave both threads stuck.
  hold.unlock();
  engine.DestroyImmediate(master);
  EXPECT_TRUE(job->jobDone());  // the thread was joined
  EXPECT_EQ(PathfindMaster::GetInstance(), nullptr);
  // A frame after the end gives a leftover result its chance to arrive, which would set off the
  // failure in the callback.
  engine.RunFrame();
}

}  // namespace

namespace {

// Members scripts call, from a thread that is not the one running the
// client's frames: each aborts naming itself rather than race the frame.
using FrameThreadDeathTest = SchedulerTest;

TEST_F(FrameThreadDeathTest, MembersCalledOffTheFrameThreadAbortNamingClassAndMember) {
  // In this style GoogleTest starts the test program afresh for each death check instead of only
  // forking, which suits a process that may already have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* member;
    std::function<void()> call;
  };
  // Null nodes and empty callbacks are enough as arguments, because the call is expected to abort
  // on the thread check.
  const Case cases[] = {
      {"bc::world::PathfindMaster::RequestPathfind", [&] { master->RequestPathfind(nullptr, nullptr, {}); }},
      {"bc::world::PathfindMaster::Find", [&] { master->Find({0, 0, 0}, {1, 1, 0}, {}); }},
      {"bc::world::PathfindMaster::SetMaxJobs", [&] { master->SetMaxJobs(2); }},
      {"bc::world::PathfindMaster::MaxJobs", [&] { (void)master->MaxJobs(); }},
      {"bc::world::PathfindMaster::currentJobs", [&] { (void)master->currentJobs(); }},
      {"bc::world::GridBase::GetNode", [&] { (void)grid->GetNode(0, 0); }},
      {"bc::world::GridBase::SetNodeWalkable", [&] { grid->SetNodeWalkable(1, 1, false); }},
      {"bc::engine::Engine::RunFrame", [&] { engine.RunFrame(); }},
  };
  // Each call runs on a new thread inside a child process. The abort ends only the child, so one
  // fixture serves all the cases. The expected text is matched as a regular expression against
  // what the child writes to stderr.
  for (const Case& c : cases)
    EXPECT_DEATH(std::thread(c.call).join(),
                 std::string(c.member) + " called on a thread other than its client's frame thread")
        << c.member;
}

}  // namespace
