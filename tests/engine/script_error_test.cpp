// Errors a script author meets on engine objects: they name the member, the
// script line and carry a traceback, instead of reading as nil.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/core/engine.h"
#include "platform/engine/lua_engine.h"

namespace bc::engine {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Both types are registered below under names ending in Marker, which makes that short name
// ambiguous. They need no behaviour of their own.
class Marker : public Component {};
class OtherMarker : public Component {};

class ScriptErrorTest : public ::testing::Test {
 protected:
  Engine engine;
  // Declared after engine and so destroyed before it: the Lua state and what its scripts still
  // hold go while the engine exists.
  bc::lua::Env env;

  ScriptErrorTest() {
    engine.GetTime().SetCaptureDeltaTime(0.1);
    // Each marker is registered twice. This call lets AddComponent and GetComponent find the type
    // by name, while the Class calls below give scripts its members, with Base<Component>
    // supplying inherited ones such as transform.
    engine.ComponentTypes().Register<Marker>("Test.Marker");
    engine.ComponentTypes().Register<OtherMarker>("Other.Marker");
    RegisterEngineBindings(env);
    bc::lua::Class<Marker>(env, "Test.Marker").Base<Component>();
    bc::lua::Class<OtherMarker>(env, "Other.Marker").Base<Component>();
  }

  // The leading = makes Lua use the rest as the chunk name just as it stands, so messages begin
  // with script.lua and the line number.
  void Run(const std::string& code) { env.DoString(code, "=script.lua"); }
  std::string ErrorOf(const std::string& code) {
    try {
      env.DoString(code, "=script.lua");
    } catch (const bc::lua::LuaError& e) {
      return e.what();
    }
    return "(no error)";
  }
  // A coroutine's error surfaces from RunFrame, not from the script that started the coroutine, so
  // it needs its own catcher.
  std::string FrameError() {
    try {
      engine.RunFrame();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no error)";
  }
};

TEST_F(ScriptErrorTest, ReadingAMemberAnObjectLacksIsAnErrorNamingClassAndMember) {
  // go is a global, so the separate chunks run later in this test can still reach it.
  Run("go = Engine.GameObject('Pawn')");
  // The cases cover reading, writing, calling a method and a value type. The method call fails
  // when its name is looked up, before there is anything to call.
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"local p = go.transform.postion", "script.lua:1: 'Engine.Transform' has no member 'postion'"},
      {"go.transform.postion = Engine.Vector3()", "'Engine.Transform' has no member 'postion' to set"},
      {"local a = go.activeself", "'Engine.GameObject' has no member 'activeself'"},
      {"go:Setactive(false)", "'Engine.GameObject' has no member 'Setactive'"},
      {"local x = Engine.Vector3(1, 2, 3).w", "'Engine.Vector3' has no member 'w'"},
  };
  for (const auto& c : cases) EXPECT_THAT(ErrorOf(c.code), HasSubstr(c.message)) << c.code;
  // What exists still reads, inherited members and IsNull included.
  Run(R"(assert(go.transform.position.x == 0)
         assert(go.transform.gameObject == go)
         assert(go.transform:IsNull() == false)
         Engine.Object.DestroyImmediate(go)
         assert(go:IsNull()))");
}

TEST_F(ScriptErrorTest, ConstructorAndYieldErrorsPointAtTheScriptLine) {
  // Raised inside a constructor (the wait's condition is missing), three lines down.
  EXPECT_THAT(ErrorOf("local a = 1\nlocal b = 2\nlocal w = Engine.WaitUntil(nil)\n"),
              StartsWith("script.lua:3: Engine.WaitUntil: a condition function is required"));
  // The message lists the argument types as they arrived: 'x' is a string, 2 and 3 are integers.
  EXPECT_THAT(ErrorOf("local a = 1\nlocal v = Engine.Vector3('x', 2, 3)\n"),
              StartsWith("script.lua:2: no constructor of 'Engine.Vector3' takes (string, integer, integer)"));
  EXPECT_THAT(ErrorOf("local a = 1\nlocal v = Engine.Vector3('x', 2, 3)\n"), HasSubstr("stack traceback"));

  // A coroutine yielding what the engine cannot wait for: the yield's line, with the coroutine's traceback.
  Run("Engine.StartCoroutine(function()\n  coroutine.yield()\n  local wait = {}\n  coroutine.yield(wait)\nend)\n");
  std::string error = FrameError();
  EXPECT_THAT(error, StartsWith("script.lua:4: a coroutine may yield nil"));
  EXPECT_THAT(error, HasSubstr("it yielded a table"));
  EXPECT_THAT(error, HasSubstr("stack traceback"));
  EXPECT_THAT(error, HasSubstr("script.lua:4: in function <script.lua:1>"));
}

TEST_F(ScriptErrorTest, ComponentsAreFoundByFullOrShortNameAndUnknownNamesAreErrors) {
  Run(R"(go = Engine.GameObject('Pawn')
         added = go:AddComponent('Test.Marker'))");
  // Pawn has no parent, so GetComponentInParent can only succeed by starting the search at the
  // object itself.
  Run(R"(assert(go:GetComponent('Transform') == go.transform)
         assert(go:GetComponent('Engine.Transform') == go.transform)
         assert(added.transform:GetComponent('Transform') == go.transform)
         assert(#go:GetComponents('Transform') == 1)
         assert(go:GetComponentInParent('Transform') == go.transform))");
  // Raising an error keeps a misspelt type apart from a component the object merely lacks. The
  // ambiguity message names Other.Marker first, although Test.Marker was registered before it.
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"go:GetComponent('Trasnform')", "unknown component type \"Trasnform\""},
      {"go:AddComponent('Nope')", "unknown component type \"Nope\""},
      {"go.transform:GetComponent('Nope')", "unknown component type \"Nope\""},
      {"go:GetComponentInChildren('Nope')", "unknown component type \"Nope\""},
      // Two registered types end in "Marker": the short name must not pick one silently.
      {"go:GetComponent('Marker')", "component type \"Marker\" is ambiguous: Other.Marker, Test.Marker"},
  };
  for (const auto& c : cases) EXPECT_THAT(ErrorOf(c.code), HasSubstr(c.message)) << c.code;
}

TEST_F(ScriptErrorTest, QuitTakesOnlyExitCodesAProcessCanReturn) {
  // 256 and -1 lie just outside the range. POSIX systems pass on only the low 8 bits of an exit
  // status, so 256 would reach the parent process as 0, which means success.
  for (const char* bad : {"256", "-1", "1000"})
    EXPECT_THAT(ErrorOf(std::string("Engine.Application.Quit(") + bad + ")"), HasSubstr("is outside 0-255")) << bad;
  // A refused call leaves no quit request behind.
  EXPECT_FALSE(engine.GetApplication().QuitRequested());
  // 255 is the highest code allowed. The call records the request and the code and then returns,
  // so the test can go on to read both.
  Run("Engine.Application.Quit(255)");
  EXPECT_TRUE(engine.GetApplication().QuitRequested());
  EXPECT_EQ(engine.GetApplication().ExitCode(), 255);
}

}  // namespace
}  // namespace bc::engine
