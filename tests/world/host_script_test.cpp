// A game script in the real host: the start scene holds the world's
// components, main.lua drives them, frames run with a fixed time.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/startup_harness.h"

namespace {

using testing_support::StartupHarness;

// Runs the whole chain: the scene's fields set up the grid and the path master, main.lua blocks a
// cell and asks for a path, and the answer comes back through a Lua callback.
TEST(WorldHost, MainScriptFindsAPathAndSmoothsAPawn) {
  StartupHarness h("world_host");
  h.Write("Assets/Lua/main.lua", R"(
    local grid = GridMaster.GridBase.GetInstance()
    grid:SetNodeWalkable(1, 1, false)
    route = nil
    Pathfinding.PathfindMaster.GetInstance():Find(Engine.Vector3Int(0, 1, 0), Engine.Vector3Int(5, 1, 0),
      function(path)
        local cells = {}
        for i, n in ipairs(path) do cells[i] = n.x .. ',' .. n.y end
        route = table.concat(cells, ' ')
      end)
    pawn = SyncBuffer()
    pawn:AddKeyframe(0.1, Engine.Vector3(0, 0, 0))
  )");
  auto scene = testing_support::StartScene({});
  scene["objects"].push_back({{"name", "Board"},
                              {"components",
                               {{{"type", "GridMaster.GridBase"}, {"fields", {{"maxX", 6}, {"maxY", 3}}}},
                                {{"type", "Pathfinding.PathfindMaster"}, {"fields", {{"MaxJobs", 2}}}}}}});
  h.Start(scene);
  // The search runs on worker threads, so the number of frames it needs is not fixed. The short
  // sleep gives it real time, and after 2000 frames the loop gives up and the check below fails.
  for (int i = 0; i < 2000 && h.Eval<std::string>("route or ''").empty(); ++i) {
    h.Frames(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // The path leaves out the start (0,1) and walks round the blocked (1,1) without cutting its
  // corners.
  EXPECT_EQ(h.Eval<std::string>("route"), "0,0 1,0 2,0 3,1 4,1 5,1");
  EXPECT_EQ(h.Eval<int>("Pathfinding.PathfindMaster.GetInstance().MaxJobs"), 2);
  EXPECT_EQ(h.Eval<int>("GridMaster.GridBase.GetInstance():GetSize().x"), 6);
  EXPECT_EQ(h.Eval<int>("pawn.Count"), 2);
}

}  // namespace
