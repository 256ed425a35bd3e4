// What scripts see of the world: grid and nodes, path requests with Lua
// callbacks, jobs, the interpolation buffer, and the reference entries.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/lua_bindings.h"
#include "platform/engine/core/engine.h"
#include "world/world_components.h"

using bc::world::RegisterWorldComponentTypes;

namespace {

// An engine and a Lua environment side by side, without a start scene; scripts create their own
// objects. Globals set in one Run stay visible to later Run and Eval calls. The environment is
// declared after the engine, so it is destroyed first.
class LuaWorldTest : public ::testing::Test {
 protected:
  bc::engine::Engine engine;
  bc::lua::Env env;

  LuaWorldTest() {
    engine.GetTime().SetCaptureDeltaTime(0.02);
    RegisterWorldComponentTypes(engine.ComponentTypes());
    bc::app::RegisterAllBindings(env);
  }
  void Run(const std::string& code) { env.DoString(code, "test"); }
  template <class R>
  R Eval(const std::string& code) {
    // Takes an expression, not statements, and at(0) throws when it gives no result.
    return env.DoString("return " + code, "test").at(0).As<R>();
  }
  // Returns a text even when nothing fails, so a check for a message part then fails and shows
  // "(no error)".
  std::string ErrorOf(const std::string& code) {
    try {
      env.DoString(code, "test");
    } catch (const bc::lua::LuaError& e) {
      return e.what();
    }
    return "(no error)";
  }
  // Frames until the Lua condition holds; the searches run on the shared worker pool.
  bool FramesUntil(const std::string& condition) {
    for (int i = 0; i < 2000; ++i) {
      if (Eval<bool>(condition)) return true;
      engine.RunFrame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
};

// Scripts see a cell as one and the same value each time, and a position outside the grid as nil.
// The grid here has its default size of 10 by 3.
TEST_F(LuaWorldTest, GridAndNodesFromScripts) {
  Run(R"(
    board = Engine.GameObject('Board')
    grid = board:AddComponent('GridMaster.GridBase')
  )");
  EXPECT_TRUE(Eval<bool>("GridMaster.GridBase.GetInstance() == grid and GridMaster.GridBase.instance == grid"));
  EXPECT_TRUE(Eval<bool>("grid:GetNode(2, 1) == grid:GetNode(2, 1)"));  // identity: one value per cell
  EXPECT_FALSE(Eval<bool>("grid:GetNode(2, 1) == grid:GetNode(1, 2)"));
  EXPECT_TRUE(Eval<bool>("grid:GetNode(10, 0) == nil and grid:GetNode(0, -1) == nil"));
  EXPECT_EQ(Eval<int>("grid:GetSize().x * 100 + grid:GetSize().y"), 1003);
  // The fractions are dropped and z is not used, so (2.5, 0.5, 9) lies in cell (2, 0). A NaN
  // position gives nil.
  EXPECT_TRUE(Eval<bool>("grid:GetNodeFromVector3(Engine.Vector3(2.5, 0.5, 9)) == grid:GetNode(2, 0)"));
  EXPECT_TRUE(Eval<bool>("grid:GetNodeFromVector3(Engine.Vector3(0/0, 0, 0)) == nil"));
  // The grid is a Lua table of 10 columns with 3 nodes each, hence 10 * 10 + 3. Its indices start
  // at 1, so grid[4][2] is the cell (3, 1).
  EXPECT_EQ(Eval<int>("#grid.grid * 10 + #grid.grid[1]"), 103);
  EXPECT_TRUE(Eval<bool>("grid.grid[4][2] == grid:GetNode(3, 1)"));
  Run(R"(
    local n = grid:GetNode(3, 1)
    n.isWalkable = false
    n.gCost = 4; n.hCost = 1.5
    n.parentNode = grid:GetNode(2, 1)
    n.nodeType = GridMaster.NodeType.air
    grid:SetNodeWalkable(4, 1, false)
  )");
  EXPECT_TRUE(Eval<bool>("not grid:GetNode(3, 1).isWalkable and not grid:GetNode(4, 1).isWalkable"));
  // fCost is the sum of the two costs set above, 4 + 1.5.
  EXPECT_DOUBLE_EQ(Eval<double>("grid:GetNode(3, 1).fCost"), 5.5);
  EXPECT_TRUE(Eval<bool>("grid:GetNode(3, 1).parentNode == grid:GetNode(2, 1)"));
  EXPECT_EQ(Eval<int>("grid:GetNode(3, 1).nodeType"), 1);
  // Each wrong use must raise a Lua error that names the member or the rule, including a misspelt
  // member, which would otherwise read as nil.
  struct Case {
    const char* code;
    const char* message;
  } errors[] = {
      {"grid:GetNode(1, 1).x = 5", "x"},
      {"grid.maxX = -1", "maxX must be 0 or more"},
      {"grid:GetNode(1, 1).nodeType = 7", "nodeType must be"},
      {"local other = Engine.GameObject('Other'):AddComponent('GridMaster.GridBase')\n"
       "grid:GetNode(1, 1).parentNode = other:GetNode(0, 0)",
       "same grid"},
      {"return grid:GetNode(1, 1).isWalkabel", "isWalkabel"},
  };
  for (const auto& e : errors) EXPECT_NE(ErrorOf(e.code).find(e.message), std::string::npos) << e.code << ": " << ErrorOf(e.code);
}

// Three requests go in, but only two have callbacks, so the count ends at 2 and the empty job
// lists show that the third has finished too.
TEST_F(LuaWorldTest, PathRequestsCallLuaWithSequencesOfNodes) {
  Run(R"(
    local board = Engine.GameObject('Board')
    grid = board:AddComponent('GridMaster.GridBase')
    master = board:AddComponent('Pathfinding.PathfindMaster')
    grid:SetNodeWalkable(1, 1, false)
    results = {}
    master:RequestPathfind(grid:GetNode(0, 1), grid:GetNode(9, 1), function(path)
      local cells = {}
      for i, n in ipairs(path) do cells[i] = n.x .. ',' .. n.y end
      results.around = table.concat(cells, ' ')
      results.count = (results.count or 0) + 1
    end)
    -- Searches run side by side on the pool: which answer comes first is open.
    master:Find(Engine.Vector3Int(0, 0, 0), Engine.Vector3Int(-4, 0, 0), function(path)
      results.outside = '#' .. #path
      results.count = (results.count or 0) + 1
    end)
    master:RequestPathfind(grid:GetNode(0, 0), grid:GetNode(2, 0))
  )");
  // No frame has run yet, so all three requests are still waiting.
  EXPECT_EQ(Eval<int>("#master.todoJobs"), 3);
  ASSERT_TRUE(FramesUntil("results.count == 2 and #master.currentJobs == 0 and #master.todoJobs == 0"));
  EXPECT_EQ(Eval<std::string>("results.around"), "0,0 1,0 2,0 3,1 4,1 5,1 6,1 7,1 8,1 9,1");
  // A target outside the grid still gets its callback, with an empty path.
  EXPECT_EQ(Eval<std::string>("results.outside"), "#0");
  // A refused value leaves the old one in place.
  EXPECT_NE(ErrorOf("master.MaxJobs = 0").find("MaxJobs must be at least 1"), std::string::npos);
  EXPECT_EQ(Eval<int>("master.MaxJobs"), 3);
}

// FindPath does the search on the spot and fills foundPath but does not call the callback; only
// NotifyComplete does. The path (1,1), (2,2) leaves out the start, so its length is 2.
TEST_F(LuaWorldTest, JobsRunDirectlyOnTheCallingThread) {
  Run(R"(
    grid = Engine.GameObject('Board'):AddComponent('GridMaster.GridBase')
    got = nil
    job = Pathfinding.Pathfinder(grid:GetNode(0, 0), grid:GetNode(2, 2), function(path) got = #path end)
  )");
  EXPECT_FALSE(Eval<bool>("job.jobDone"));
  EXPECT_EQ(Eval<int>("#job.foundPath"), 0);
  Run("job:FindPath()");
  EXPECT_TRUE(Eval<bool>("job.jobDone and job.gridBase == grid and job.startPosition == grid:GetNode(0, 0)"));
  EXPECT_TRUE(Eval<bool>("job.foundPath[1] == grid:GetNode(1, 1) and job.foundPath[2] == grid:GetNode(2, 2)"));
  EXPECT_TRUE(Eval<bool>("got == nil"));
  Run("job:NotifyComplete()");
  EXPECT_EQ(Eval<int>("got"), 2);
}

// Playback runs for 0.08 + 0.05 = 0.13 s, past the first 0.1 s step and into the second. There x
// goes from 0 to 1 in 0.1 s, which gives the velocity of 10.
TEST_F(LuaWorldTest, SyncBufferFromScripts) {
  Run(R"(
    b = SyncBuffer()
    b.TimeCorrectionSpeed = 0
    b:AddKeyframe(0.1, Engine.Vector3(0, 0, 0))
    for i = 1, 8 do b:UpdatePlayback(0.01) end
    b:AddKeyframe(0.1, Engine.Vector3(1, 0, 0), Engine.Quaternion.identity, nil, nil)
    b:UpdatePlayback(0.05)
  )");
  EXPECT_EQ(Eval<int>("b.Count"), 2);
  EXPECT_NEAR(Eval<double>("b:Velocity().x"), 10.0, 1e-4);
  EXPECT_NEAR(Eval<double>("b:LastReceivedKeyframe().Position.x"), 1.0, 1e-6);
  EXPECT_NEAR(Eval<double>("b:NextKeyframe().InterpolationTime"), 0.1, 1e-6);
  // A new Keyframe has an all-zero rotation, not the identity, whose w is 1.
  EXPECT_NEAR(Eval<double>("SyncBuffer.Keyframe().Rotation.w"), 0.0, 0);
  // NaN and infinite values are refused where they enter the buffer, by the setter as well as by
  // the two methods.
  EXPECT_NE(ErrorOf("b.TargetLatency = 0/0").find("TargetLatency must be a finite number"), std::string::npos);
  EXPECT_NE(ErrorOf("b:AddKeyframe(0.1, Engine.Vector3(0/0, 0, 0))").find("position is not finite"), std::string::npos);
  EXPECT_NE(ErrorOf("b:UpdatePlayback(1/0)").find("deltaTime is not finite"), std::string::npos);
}

// No frame runs before the presses, so the stick's centre is still (0, 0) and the pointer at (0,
// -50) gives the direction (0, -1). The last press comes after the callback is removed: it moves
// the knob to y = -50 but adds nothing to got.
TEST_F(LuaWorldTest, ControlsFromScripts) {
  Run(R"(
    local stickObj = Engine.GameObject('Stick')
    stick = stickObj:AddComponent('Joystick')
    knob = Engine.GameObject('Knob')
    stick.followerTran = knob.transform
    got = {}
    stick:RegisterMoveCallBack(function(drt, bStop) got[#got + 1] = string.format('%.1f,%.1f,%s', drt.x, drt.y, tostring(bStop)) end)
    local e = Engine.PointerEventData()
    e.position = Engine.Vector2(0, -50)
    stick:OnPointerDown(e)
    stick:OnPointerUp(e)
    stick:RegisterMoveCallBack(nil)
    stick:OnPointerDown(e)

    cam = Engine.GameObject('Cam'):AddComponent('CameraFollower')
    pawn = Engine.GameObject('Pawn')
    pawn.transform.position = Engine.Vector3(2, 0, 3)
    cam:SetPlayerTransform(pawn)
    top = Engine.GameObject('Top'):AddComponent('UIPawnTop')
    top:SetHeight(7)
  )");
  EXPECT_EQ(Eval<std::string>("table.concat(got, ' ')"), "0.0,-1.0,false 0.0,0.0,true");
  EXPECT_NEAR(Eval<double>("knob.transform.position.y"), -50, 1e-5);
  EXPECT_TRUE(Eval<bool>("cam.playerTransform == pawn.transform"));
  // SetPlayerTransform alone puts the camera at the pawn's z of 3; the next frame moves it 7
  // behind, to -4.
  EXPECT_NEAR(Eval<double>("cam.transform.position.z"), 3, 1e-5);
  engine.RunFrame();
  EXPECT_NEAR(Eval<double>("cam.transform.position.z"), -4, 1e-4);
  EXPECT_NEAR(Eval<double>("top.transform.localPosition.y"), 2, 1e-6);
  EXPECT_NE(ErrorOf("Engine.GameObject('C2'):AddComponent('CameraFollower'):SetCameraHeight(1)").find("needs a pawn"),
            std::string::npos);
  // The duration is set before the next frame because the tween is made then, and it takes the
  // value it finds.
  Run(R"(
    local marker = Engine.GameObject('Marker')
    marker:AddComponent('Engine.SpriteRenderer')
    fade = marker:AddComponent('SpriteFadeLoop')
    fade.duration = 0.5
  )");
  EXPECT_NE(ErrorOf("fade.loopTimes = -3").find("loopTimes must be -1"), std::string::npos);
  engine.RunFrame();
  EXPECT_TRUE(Eval<bool>("fade.tween ~= nil and fade.tween.duration == 0.5"));
}

// The generated reference must show the names of callback parameters and mark nodes that may be
// nil with a question mark.
TEST_F(LuaWorldTest, TheReferenceNamesTheCallbacksAndOptionalNodes) {
  auto ref = env.ApiReference();
  for (const char* text : {"`movefunc`", "`completeCallback`", "(start: GridMaster.Node?, target: GridMaster.Node?"})
    EXPECT_NE(ref.find(text), std::string::npos) << text;
}

}  // namespace
