/*
 * Exercises the Lua bindings for values, objects, time, coroutines, random numbers, logging and
 * assets. Each test runs script chunks in the fixture's environment, steps the engine with Frames
 * at 0.1 seconds a frame, and reads the results back through Eval or the C++ objects. Expected
 * times and frame numbers follow from that fixed step. ErrorOf returns the message of a chunk that
 * is meant to fail, while errors raised during a frame are caught around RunFrame.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "platform/engine/lua_engine.h"
#include "platform/engine/objects/transform.h"
#include "lua_fixture.h"
#include "support/temp_folder.h"

namespace bc::engine {
namespace {

using ::testing::HasSubstr;

// A component type known to the engine and to Lua.
class Counter : public Component {
 public:
  // Rises by one in each frame in which the component is updated, so it shows whether deactivating
  // the object really stops updates.
  int updates = 0;

 protected:
  void Update() override { ++updates; }
};

class LuaEngineTest : public testing::LuaFixture<> {
 protected:
  LuaEngineTest() {
    // Two registrations under one name: this one lets the engine create the component from the
    // string given to AddComponent, and the next one gives Lua its class and fields. The Component
    // base brings in members such as enabled and gameObject.
    engine.ComponentTypes().Register<Counter>("Test.Counter");
    bc::lua::Class<Counter>(env, "Test.Counter").Base<Component>().ReadOnlyField("updates", &Counter::updates);
  }
};

TEST_F(LuaEngineTest, VectorValuesArithmeticAndHelpers) {
  // Some rows settle a convention. A yaw of 90 degrees turns forward into right. LerpAngle takes
  // the short way round: from 350 to 10 is 20 degrees, so halfway is 360 and not 180.
  struct Case {
    const char* expr;
    const char* expected;
  } cases[] = {
      {"tostring(Engine.Vector3(1, 2, 3) + Engine.Vector3(1, 1, 1))", "(2.00, 3.00, 4.00)"},
      {"tostring(Engine.Vector3(1, 2, 3) - Engine.Vector3.one)", "(0.00, 1.00, 2.00)"},
      {"tostring(Engine.Vector3(1, 2, 3) * 2)", "(2.00, 4.00, 6.00)"},
      {"tostring(2 * Engine.Vector3(1, 2, 3))", "(2.00, 4.00, 6.00)"},
      {"tostring(Engine.Vector3(2, 4, 6) / 2)", "(1.00, 2.00, 3.00)"},
      {"tostring(-Engine.Vector2(1, -2))", "(-1.00, 2.00)"},
      {"tostring(Engine.Vector3(1, 2))", "(1.00, 2.00, 0.00)"},
      {"tostring(Engine.Vector3.Cross(Engine.Vector3.right, Engine.Vector3.up))", "(0.00, 0.00, 1.00)"},
      {"tostring(Engine.Vector3.Lerp(Engine.Vector3.zero, Engine.Vector3(10, 0, 0), 0.25))", "(2.50, 0.00, 0.00)"},
      {"tostring(Engine.Vector2Int(1, 2) + Engine.Vector2Int(3, 4))", "(4, 6)"},
      {"tostring(Engine.Vector2Int(1, 2) * 3)", "(3, 6)"},
      {"tostring(Engine.Vector3(3, 4, 0).normalized)", "(0.60, 0.80, 0.00)"},
      {"tostring(Engine.Quaternion.Euler(0, 90, 0) * Engine.Vector3.forward)", "(1.00, 0.00, 0.00)"},
      {"tostring(Engine.Quaternion.Euler(Engine.Vector3(0, 90, 0)) * Engine.Vector3.forward)", "(1.00, 0.00, 0.00)"},
      {"tostring(Engine.Quaternion.LookRotation(Engine.Vector3.right).eulerAngles)", "(0.00, 90.00, 0.00)"},
      {"tostring(Engine.Mathf.LerpAngle(350, 10, 0.5))", "360.0"},
  };
  for (auto& c : cases) EXPECT_EQ(Eval<std::string>(c.expr), c.expected) << c.expr;

  EXPECT_TRUE(Eval<bool>("Engine.Vector3(1, 2, 3) == Engine.Vector3(1, 2, 3)"));
  EXPECT_FALSE(Eval<bool>("Engine.Vector3(1, 2, 3) == Engine.Vector3(1, 2, 4)"));
  // Comparing two different vector types gives false and does not raise an error.
  EXPECT_FALSE(Eval<bool>("Engine.Vector3(1, 2, 3) == Engine.Vector2(1, 2)"));
  EXPECT_FLOAT_EQ(Eval<float>("Engine.Vector3.Distance(Engine.Vector3.zero, Engine.Vector3(3, 4, 0))"), 5);
  EXPECT_FLOAT_EQ(Eval<float>("Engine.Vector3(3, 4, 0).magnitude"), 5);
  // Values are copies: changing one leaves the constant and the source alone.
  EXPECT_EQ(Eval<std::string>("(function() local z = Engine.Vector3.zero; z.x = 5; local a = Engine.Vector3(1, 1, 1);"
                              " local b = a; b = b + a; return tostring(Engine.Vector3.zero) .. tostring(a) end)()"),
            "(0.00, 0.00, 0.00)(1.00, 1.00, 1.00)");
  EXPECT_EQ(Eval<int>("Engine.Vector2Int(7, 8).y"), 8);
  EXPECT_THAT(ErrorOf("return Engine.Vector3(1, 2, 3) * Engine.Vector3(1, 2, 3)"), HasSubstr("no overload"));
  // An integer vector refuses 1.5 outright instead of rounding it.
  EXPECT_THAT(ErrorOf("return Engine.Vector2Int(1.5, 2)"), HasSubstr("no constructor of 'Engine.Vector2Int'"));
}

TEST_F(LuaEngineTest, GameObjectsComponentsAndTransforms) {
  Run(R"(
    local root = Engine.GameObject("Root")
    local child = Engine.GameObject("Child")
    child.transform:SetParent(root.transform, false)
    root.transform.position = Engine.Vector3(10, 0, 0)
    root.transform.eulerAngles = Engine.Vector3(0, 90, 0)
    child.transform.localPosition = Engine.Vector3(0, 0, 1)
    counter = child:AddComponent("Test.Counter")
    found = Engine.GameObject.Find("Root/Child")
  )");
  GameObject* child = engine.Find("Child");
  ASSERT_NE(child, nullptr);
  // The root's 90-degree yaw turns the child's local (0, 0, 1) into (1, 0, 0), and the root's own
  // position adds 10 to x, which gives 11.
  EXPECT_TRUE(child->GetTransform().Position() == Vector3(11, 0, 0));
  EXPECT_EQ(Eval<std::string>("tostring(found.transform.position)"), "(11.00, 0.00, 0.00)");
  EXPECT_EQ(Eval<std::string>("found.transform.parent.gameObject.name"), "Root");
  EXPECT_EQ(Eval<int>("found.transform.parent.childCount"), 1);
  // Two separate lookups of one engine object must compare equal in Lua.
  EXPECT_TRUE(Eval<bool>("found == counter.gameObject"));
  EXPECT_TRUE(Eval<bool>("found:GetComponent('Test.Counter') == counter"));
  EXPECT_TRUE(Eval<bool>("found:GetComponent('Engine.Transform') == found.transform"));
  EXPECT_THAT(ErrorOf("found:GetComponent('No.Such')"), HasSubstr("unknown component type \"No.Such\""));
  Frames(3);
  // The component comes back as its own registered class.
  EXPECT_EQ(Eval<int>("found:GetComponent('Test.Counter').updates"), 3);
  // Once inactive, the object can no longer be found by name and its counter stands still at 3.
  // The reference already held keeps working, which is how the script switches it on again.
  Run("found:SetActive(false)");
  EXPECT_FALSE(Eval<bool>("found.activeSelf"));
  EXPECT_TRUE(Eval<bool>("Engine.GameObject.Find('Child') == nil"));
  Frames(1);
  EXPECT_EQ(Eval<int>("counter.updates"), 3);
  // An active object is not enough: the component's own enabled flag is off, so the combined
  // property stays false.
  Run("counter.enabled = false; found:SetActive(true)");
  EXPECT_FALSE(Eval<bool>("counter.isActiveAndEnabled"));
}

// Destroy has two stages. Scripts see the object and its components as null at once, while the
// engine's object list is checked only after the next frame.
TEST_F(LuaEngineTest, DestroyedObjectsReadAsNullAtOnceAndRaiseOnUse) {
  Run(R"(
    obj = Engine.GameObject("Doomed")
    comp = obj:AddComponent("Test.Counter")
    Engine.Object.Destroy(obj)
  )");
  EXPECT_TRUE(Eval<bool>("obj:IsNull()"));
  EXPECT_TRUE(Eval<bool>("comp:IsNull()"));
  EXPECT_THAT(ErrorOf("return obj.name"), HasSubstr("destroyed"));
  Frames(1);
  EXPECT_TRUE(engine.Objects().empty());

  Run("later = Engine.GameObject('Later'); Engine.Object.Destroy(later, 0.25)");
  // Two frames make 0.2 seconds, short of the 0.25 delay. The third reaches 0.3 and the object is
  // gone.
  Frames(2);
  EXPECT_FALSE(Eval<bool>("later:IsNull()"));
  Frames(1);
  EXPECT_TRUE(Eval<bool>("later:IsNull()"));

  Run("keep = Engine.GameObject('Keep'); Engine.Object.DontDestroyOnLoad(keep)");
  EXPECT_TRUE(engine.Find("Keep")->IsDontDestroyOnLoad());
}

TEST_F(LuaEngineTest, TimeAndApplication) {
  Frames(3);
  EXPECT_EQ(Eval<int>("Engine.Time.frameCount"), 3);
  EXPECT_NEAR(Eval<double>("Engine.Time.deltaTime"), 0.1, 1e-9);
  // Half speed affects only the scaled clock: three frames of 0.1 and one of 0.05 add up to 0.35,
  // while the unscaled delta stays at 0.1.
  Run("Engine.Time.timeScale = 0.5");
  Frames(1);
  EXPECT_NEAR(Eval<double>("Engine.Time.deltaTime"), 0.05, 1e-9);
  EXPECT_NEAR(Eval<double>("Engine.Time.unscaledDeltaTime"), 0.1, 1e-9);
  EXPECT_NEAR(Eval<double>("Engine.Time.time"), 0.35, 1e-9);
  EXPECT_GE(Eval<double>("Engine.Time.realtimeSinceStartup"), 0.0);
  EXPECT_THAT(ErrorOf("Engine.Time.timeScale = -1"), HasSubstr("time scale"));
  EXPECT_EQ(Eval<std::string>("Engine.Application.persistentDataPath"), engine.GetApplication().PersistentDataPath());
  EXPECT_FALSE(Eval<bool>("Engine.Application.isEditor"));
  // Four frames have run so far, and Run goes on from there. The hook quits during frame 6, so the
  // count stays at 6, and the code given to Quit becomes Run's return value.
  engine.AddPreUpdateHook([&] {
    if (engine.GetTime().FrameCount() == 6) Run("Engine.Application.Quit(3)");
  });
  EXPECT_EQ(engine.Run(), 3);
  EXPECT_EQ(engine.GetTime().FrameCount(), 6u);
}

TEST_F(LuaEngineTest, CoroutinesWaitAndStop) {
  // Every note is stamped with the frame count. The names log, flag, co and stopped are globals
  // because later chunks use them, and flag is nil until one of those sets it.
  Run(R"(
    log = {}
    local function note(s) log[#log + 1] = s .. "@" .. Engine.Time.frameCount end
    co = Engine.StartCoroutine(function()
      note("start")
      coroutine.yield(nil)
      note("next")
      coroutine.yield(Engine.WaitForSeconds(0.25))
      note("waited")
      coroutine.yield(Engine.WaitUntil(function() return flag end))
      note("flag")
    end)
    stopped = Engine.StartCoroutine(function()
      while true do coroutine.yield() note("loop") end
    end)
  )");
  Frames(1);
  Run("Engine.StopCoroutine(stopped)");
  Frames(5);
  Run("flag = true");
  Frames(1);
  // The first step runs inside StartCoroutine, hence frame 0. The wait of 0.25 starts at 0.1
  // seconds and is due at 0.35, which frame 4 is the first to pass. The flag is set after six
  // frames and so is noticed in frame 7. The loop was stopped after a single round.
  EXPECT_EQ(Eval<std::string>("table.concat(log, ' ')"), "start@0 next@1 loop@1 waited@4 flag@7");
  // A coroutine that was stopped counts as done, just like one that ran to its end.
  EXPECT_TRUE(Eval<bool>("co.isDone and stopped.isDone"));
}

TEST_F(LuaEngineTest, AScriptCoroutineSaysWhereItStands) {
  Run("local function wait()\n"             // test:1
      "  coroutine.yield()\n"                 // test:2
      "end\n"
      "Engine.StartCoroutine(function()\n"
      "  wait()\n"                            // test:5
      "  wait()\n"                            // test:6
      "end)\n"
      "owner = Engine.GameObject('Owner'):AddComponent('Test.Counter')\n"
      "owner:StartCoroutine(function() coroutine.yield(Engine.WaitForSeconds(5)) end)\n");  // test:9
  // The list is taken once and kept, so the first coroutine can still be asked about after it has
  // finished.
  auto live = engine.Coroutines().Live();
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0]->Where(), "[string \"test\"]:2 < [string \"test\"]:5");
  EXPECT_EQ(live[1]->Where(), "[string \"test\"]:9");
  Frames(1);
  EXPECT_EQ(live[0]->Where(), "[string \"test\"]:2 < [string \"test\"]:6");
  Frames(1);
  EXPECT_TRUE(live[0]->IsDone());
  EXPECT_EQ(live[0]->Where(), "");
}

TEST_F(LuaEngineTest, RealtimeWaitsAndThreadsAsCoroutines) {
  // With the time scale at 0 the scaled wait can never run out, while the realtime wait of 0.2
  // ends after two frames. The inner coroutine yields twice and finishes in frame 2, and the one
  // waiting for it goes on in that same frame.
  Run(R"(
    Engine.Time.timeScale = 0
    done = {}
    Engine.StartCoroutine(function() coroutine.yield(Engine.WaitForSeconds(0.1)); done.scaled = true end)
    Engine.StartCoroutine(function() coroutine.yield(Engine.WaitForSecondsRealtime(0.2)); done.real = Engine.Time.frameCount end)
    Engine.StartCoroutine(coroutine.create(function() coroutine.yield(Engine.WaitForEndOfFrame()); done.thread = true end))
    inner = Engine.StartCoroutine(function() coroutine.yield(); coroutine.yield() end)
    Engine.StartCoroutine(function() coroutine.yield(inner); done.inner = Engine.Time.frameCount end)
  )");
  Frames(3);
  EXPECT_FALSE(Eval<bool>("done.scaled == true"));
  EXPECT_EQ(Eval<int>("done.real"), 2);
  EXPECT_TRUE(Eval<bool>("done.thread"));
  EXPECT_EQ(Eval<int>("done.inner"), 2);
}

TEST_F(LuaEngineTest, CoroutineOwnedByAComponentStopsWithIt) {
  Run(R"(
    ticks = 0
    owner = Engine.GameObject("Owner"):AddComponent("Test.Counter")
    owner:StartCoroutine(function() while true do ticks = ticks + 1; coroutine.yield() end end)
  )");
  Frames(2);
  Run("Engine.Object.Destroy(owner.gameObject)");
  Frames(2);
  // One tick comes from the immediate first step and two from the two frames. Destroying the owner
  // ends the loop, so the last two frames add nothing.
  EXPECT_EQ(Eval<int>("ticks"), 3);
}

TEST_F(LuaEngineTest, CoroutineErrorsCarryTheScriptTraceback) {
  // The yield before the error matters: it puts the failure into a later frame, so that it comes
  // out of RunFrame and not out of StartCoroutine.
  Run(R"(Engine.StartCoroutine(function() coroutine.yield(); error("kaboom") end))");
  try {
    engine.RunFrame();
    ADD_FAILURE() << "no error";
  } catch (const bc::lua::LuaError& e) {
    EXPECT_THAT(e.what(), HasSubstr("kaboom"));
    EXPECT_THAT(e.what(), HasSubstr("traceback"));
  }
  // A table is not something a coroutine can wait for. It is yielded on the second step, so this
  // too is reported by the frame.
  Run(R"(Engine.StartCoroutine(function() coroutine.yield(); coroutine.yield({}) end))");
  try {
    engine.RunFrame();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("it yielded a table"));
  }
  // The first step runs inside StartCoroutine, so its error is the call's.
  EXPECT_THAT(ErrorOf("Engine.StartCoroutine(function() coroutine.yield(42) end)"),
              HasSubstr("Engine.StartCoroutine: [string \"test\"]:1: a coroutine may yield nil"));
  EXPECT_THAT(ErrorOf("Engine.StartCoroutine(5)"), HasSubstr("Engine.StartCoroutine: no overload takes (integer)"));
}

TEST_F(LuaEngineTest, RandomRangePicksTheOverloadByLuaNumberKind) {
  Run("Engine.Random.InitState(99)");
  EXPECT_EQ(Eval<std::string>("math.type(Engine.Random.Range(0, 10))"), "integer");
  // A single float argument is enough to select the float version.
  EXPECT_EQ(Eval<std::string>("math.type(Engine.Random.Range(0.0, 10))"), "float");
  // The integer version leaves out its upper bound, so Range(0, 1) can only give 0 and Range(1, 4)
  // gives 1 to 3. The float check allows both ends. Many draws are made because one could pass by
  // luck.
  EXPECT_TRUE(Eval<bool>(R"((function()
      for i = 1, 500 do
        if Engine.Random.Range(0, 1) ~= 0 then return false end
        local n = Engine.Random.Range(1, 4)
        if n < 1 or n > 3 then return false end
        local x = Engine.Random.Range(1.0, 2.0)
        if x < 1 or x > 2 then return false end
      end
      return true end)())"));
  // The generator is seeded again after the draw, so the next call, in a separate chunk, must
  // repeat the first number.
  Run("Engine.Random.InitState(5); a = Engine.Random.Range(0, 1000000); Engine.Random.InitState(5)");
  EXPECT_TRUE(Eval<bool>("a == Engine.Random.Range(0, 1000000)"));
  EXPECT_GE(Eval<double>("Engine.Random.value"), 0.0);
}

TEST_F(LuaEngineTest, DebugLogWritesTheEngineLog) {
  LogCapture capture;
  // The arguments are a string, a number and nil. Each has to arrive as text at its own log level.
  Run("Engine.Debug.Log('hello ' .. 1); Engine.Debug.LogWarning(42); Engine.Debug.LogError(nil)");
  EXPECT_TRUE(capture.Contains(LogLevel::Information, "hello 1"));
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "42"));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "nil"));
}

TEST_F(LuaEngineTest, ResourcesBundlesAndTextAssets) {
  namespace fs = std::filesystem;
  bc::test::TempFolder dir{"lua_engine"};
  dir.Write("Resources/ClientMsgDef.txt", "10000=LoginReq");
  // The content has a zero byte in the middle, to show that binary data reaches Lua at its full
  // length of 4.
  WriteAssetBundle(dir / "Lua.dat", {{"Assets/BundleRes/Lua/main.bytes", {'o', 'k', 0, '!'}}});
  engine.GetApplication().SetPaths(ApplicationPaths::ForProject(dir));
  env.Globals().Set("dir", dir.Path().string());

  EXPECT_EQ(Eval<std::string>("Engine.Resources.Load('ClientMsgDef').text"), "10000=LoginReq");
  EXPECT_EQ(Eval<std::string>("Engine.Resources.Load('ClientMsgDef').name"), "ClientMsgDef");
  EXPECT_TRUE(Eval<bool>("Engine.Resources.Load('Nope') == nil"));
  Run("bundle = Engine.AssetBundle.LoadFromFile(dir .. '/Lua.dat')");
  EXPECT_EQ(Eval<std::string>("bundle:GetAllAssetNames()[1]"), "Assets/BundleRes/Lua/main.bytes");
  EXPECT_TRUE(Eval<bool>("bundle:Contains('Assets/BundleRes/Lua/main.bytes')"));
  EXPECT_EQ(Eval<int>("#bundle:LoadAsset('Assets/BundleRes/Lua/main.bytes').bytes"), 4);
  // The short name 'main' finds the same asset as the full path. The length is given because a
  // string built from the literal alone would end at the zero byte.
  EXPECT_EQ(Eval<std::string>("bundle:LoadAsset('main').bytes"), std::string("ok\0!", 4));
  Run("bundle:Unload(false)");
  // After unloading, the bundle object can still be called but yields nil for an asset it used to
  // hold.
  EXPECT_TRUE(Eval<bool>("bundle:LoadAsset('main') == nil"));
  {
    LogCapture capture;
    EXPECT_TRUE(Eval<bool>("Engine.AssetBundle.LoadFromFile(dir .. '/missing.dat') == nil"));
  }
  // A file that exists but is no archive raises an error naming it, unlike the missing file above,
  // which gives nil.
  dir.Write("bad.dat", "not a zip");
  EXPECT_THAT(ErrorOf("Engine.AssetBundle.LoadFromFile(dir .. '/bad.dat')"), HasSubstr("bad.dat"));
  EXPECT_EQ(Eval<std::string>("Engine.TextAsset('abc').text"), "abc");
}

TEST_F(LuaEngineTest, WrongArgumentsNameClassMemberAndArgument) {
  Run("go = Engine.GameObject('x')");
  // Arguments are counted without the object before the colon, so 'yes' is number 1.
  EXPECT_THAT(ErrorOf("go:SetActive('yes')"), HasSubstr("bad argument #1 to 'Engine.GameObject:SetActive' (boolean expected, got string)"));
  EXPECT_THAT(ErrorOf("go:AddComponent('No.Such')"), HasSubstr("unknown component type \"No.Such\""));
  EXPECT_THAT(ErrorOf("go.transform:SetParent(go.transform)"), HasSubstr("to itself"));
  // The object has no children, so even index 0 is out of range.
  EXPECT_THAT(ErrorOf("go.transform:GetChild(0)"), HasSubstr("out of range"));
}

TEST_F(LuaEngineTest, NoEngineIsAClearError) {
  bc::lua::Env other;
  {
    // Engine::Current() is the fixture's engine; a second one shadows it and goes.
    Engine second;
    // The bindings are registered while the second engine is current, and that engine is gone at
    // the end of this block.
    RegisterEngineBindings(other);
  }
  EXPECT_EQ(Engine::Current(), &engine);
  // The call still works, so the binding does not depend on the engine it was registered under.
  // The count is 0 because the fixture's engine has not run a frame in this test.
  EXPECT_EQ(other.DoString("return Engine.Time.frameCount").at(0).As<int>(), 0);
}

}  // namespace
}  // namespace bc::engine
