/*
 * Checks the Lua machine itself, apart from class binding: how require finds modules, how chunks
 * and functions are run, how errors carry a traceback, and how references, metatables and
 * coroutines behave. Errors raised in Lua reach C++ as LuaError, and exceptions thrown by a C++
 * loader reach Lua as the error of require. Several tests compare the height of the Lua stack
 * before and after, since a call that left values behind would make it grow with each use. Handles
 * may be dropped on another thread, but what they refer to is released only when the machine takes
 * its next step.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/lua/lua_binding.h"

namespace {

using bc::lua::Env;
using bc::lua::LuaError;

// An opener in the usual form of a Lua C module: it leaves the module table on top of the stack
// and returns 1, the number of results.
int OpenAnswer(lua_State* L) {
  lua_newtable(L);
  lua_pushinteger(L, 42);
  lua_setfield(L, -2, "answer");
  return 1;
}

TEST(Env, RequireAsksPreloadThenBuiltinsThenLoadersThenTheRest) {
  Env env;
  std::vector<std::string> asked;
  env.AddBuiltin("answer", &OpenAnswer);
  // The name comes by reference so that the loader may rewrite it. Returning source text ends the
  // search; nullopt passes the request on to the searchers that follow.
  env.AddLoader([&](std::string& name) -> std::optional<std::string> {
    asked.push_back(name);
    // A decoy. If loaders were asked before the built-ins, answer would be 0 instead of 42.
    if (name == "answer") return "return {answer = 0}";
    if (name == "a.b") {
      name = "a/b";
      return "return ...";
    }
    return std::nullopt;
  });
  env.DoString("package.preload.pre = function() return 'preloaded' end");
  EXPECT_EQ(env.DoString("return require 'pre'").at(0).As<std::string>(), "preloaded");
  EXPECT_EQ(env.DoString("return require('answer').answer").at(0).As<int>(), 42);
  // The loader may rename; the chunk receives the module name and the name as left.
  auto r = env.DoString("return require 'a.b'");
  EXPECT_EQ(r.at(0).As<std::string>(), "a.b");
  EXPECT_EQ(r.at(1).As<std::string>(), "a/b");
  // The loader was asked for "a.b" only, so 'pre' and 'answer' were settled by the earlier
  // searchers. This has to stand before the request for 'missing', which does reach the loader.
  EXPECT_EQ(asked, (std::vector<std::string>{"a.b"}));
  // Nothing from the loader: require goes on and reports every searcher.
  try {
    env.DoString("require 'missing'");
    FAIL();
  } catch (const LuaError& e) {
    std::string msg = e.what();
    EXPECT_NE(msg.find("no field package.preload['missing']"), std::string::npos);
    EXPECT_NE(msg.find("no module 'missing' from the custom loaders"), std::string::npos);
    // Lua's own file searchers write the "no file" lines, so finding one shows that they still run
    // after the custom loaders.
    EXPECT_NE(msg.find("no file"), std::string::npos) << msg;
  }
}

// Two ways for a loader to fail: it returns text that does not compile, or it throws a C++
// exception. Both must come out of require as a Lua error that still holds the reason.
TEST(Env, LoaderFailuresBecomeTheRequireError) {
  Env env;
  env.AddLoader([](std::string& name) -> std::optional<std::string> {
    if (name == "broken") return "return (";
    throw std::runtime_error("bundle is not open");
  });
  auto error = [&](const char* code) {
    try {
      env.DoString(code);
    } catch (const LuaError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_NE(error("require 'broken'").find("error loading module 'broken'"), std::string::npos);
  EXPECT_NE(error("require 'other'").find("bundle is not open"), std::string::npos);
}

TEST(Env, DoStringReturnsAllResultsAndErrorsCarryTraceback) {
  Env env;
  const int top = lua_gettop(env.State());
  auto r = env.DoString("return 1, 'two', nil, {}", "mychunk");
  // The nil in the third place counts as a result, so there are four values and the table after it
  // is not lost.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[1].As<std::string>(), "two");
  EXPECT_TRUE(r[2].IsNil());
  EXPECT_TRUE(r[3].IsTable());
  try {
    env.DoString("local function f() error('boom') end\nf()", "mychunk");
    FAIL();
  } catch (const LuaError& e) {
    std::string msg = e.what();
    EXPECT_NE(msg.find("[string \"mychunk\"]:1: boom"), std::string::npos) << msg;
    EXPECT_NE(msg.find("stack traceback"), std::string::npos) << msg;
  }
  EXPECT_THROW(env.DoString("return +"), LuaError);
  // Covers all the runs above: the one with four results, the one that failed while running and
  // the one that did not compile. None may leave anything on the stack.
  EXPECT_EQ(lua_gettop(env.State()), top);
}

TEST(Env, FunctionCallsPassArgumentsAndReadResults) {
  Env env;
  const int top = lua_gettop(env.State());
  bc::lua::Function f(env.DoString("return function(a, b) return a + b, a .. b end").at(0));
  // A tuple takes one Lua result for each element, in order: 2 + 3 is 5, and 2 .. 3 joins the
  // digits to "23". A vector of Ref, used below, takes however many results there are.
  auto [sum, text] = f.Call<std::tuple<int, std::string>>(2, 3);
  EXPECT_EQ(sum, 5);
  EXPECT_EQ(text, "23");
  EXPECT_EQ(f.Call<std::vector<bc::lua::Ref>>(1, 1).size(), 2u);
  EXPECT_THROW(f.Call<int>("x", std::vector<int>{}), LuaError);
  // Calling an empty Function has to raise LuaError, so callers can treat it like any other failed
  // call.
  EXPECT_THROW(bc::lua::Function().Call(), LuaError);
  EXPECT_EQ(lua_gettop(env.State()), top);
}

// A call made from the frame loop names the handler kept at the bottom of the
// stack; one made inside a C function that Lua called pushes its own. Both
// report the traceback and leave the stack as they found it, also when the
// kept handler is gone.
TEST(Env, CallsFromNativeCodeAndFromInsideLuaBothCarryTheTraceback) {
  Env env;
  lua_State* L = env.State();
  bc::lua::Function fail(env.DoString("return function(x) if x then error('inner ' .. x) end return 7 end").at(0));
  // A Lua C function is a plain function pointer, so the lambda cannot capture fail and reaches it
  // through this static. It is cleared at the end of the test because fail is a local variable.
  static bc::lua::Function* target = nullptr;
  target = &fail;
  lua_pushcfunction(L, +[](lua_State* S) -> int {
    const int before = lua_gettop(S);
    int answer = 0;
    std::string message;
    try {
      // Without an argument x is nil, so the function returns 7. The next call passes "nested" and
      // fails; the exception is caught here, inside the C function, and its text is returned to
      // Lua as the second result.
      answer = target->Call<int>();
      target->Call(std::string("nested"));
    } catch (const LuaError& e) {
      message = e.what();
    }
    // Compares the stack height after one good and one failed call. The arguments 1 and 2 are on
    // the stack at this point, so the calls must leave them alone as well.
    if (lua_gettop(S) != before) return luaL_error(S, "stack moved from %d to %d", before, lua_gettop(S));
    lua_pushinteger(S, answer);
    lua_pushstring(S, message.c_str());
    return 2;
  });
  lua_setglobal(L, "native");
  auto results = env.DoString("return native(1, 2)");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].As<int>(), 7);
  const auto nested = results[1].As<std::string>();
  EXPECT_NE(nested.find("inner nested"), std::string::npos) << nested;
  EXPECT_NE(nested.find("stack traceback"), std::string::npos) << nested;

  for (bool keptHandler : {true, false}) {
    // Empties the stack and with it the handler kept at the bottom. In this second round a call
    // has to manage without it and still give a traceback.
    if (!keptHandler) lua_settop(L, 0);
    const int top = lua_gettop(L);
    EXPECT_EQ(fail.Call<int>(), 7);
    try {
      fail.Call(std::string("outer"));
      ADD_FAILURE() << "no error raised";
    } catch (const LuaError& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find("inner outer"), std::string::npos) << msg;
      EXPECT_NE(msg.find("stack traceback"), std::string::npos) << msg;
    }
    EXPECT_EQ(lua_gettop(L), top) << "kept handler: " << keptHandler;
  }
  target = nullptr;
}

TEST(Env, HandlesDroppedOnAnyThreadAreFreedAtTheNextStep) {
  Env env;
  env.DoString("setmetatable(_G, nil); collected = 0");
  auto make = bc::lua::Function(env.DoString(R"(
    return function()
      return setmetatable({}, {__gc = function() collected = collected + 1 end})
    end)").at(0));
  std::vector<bc::lua::Ref> refs;
  for (int i = 0; i < 10; ++i) refs.push_back(make.Call<bc::lua::Ref>());
  // The handles are moved into the thread and dropped there. That thread must not touch the Lua
  // state, so dropping them can do no more than note that they are to be freed.
  std::thread([moved = std::move(refs)]() mutable { moved.clear(); }).join();
  env.FullGc();
  EXPECT_EQ(env.Globals().Get<int>("collected"), 0);  // still referenced until the step
  // Step frees the noted references on the thread that runs the machine. The second full
  // collection then finds the ten tables unreachable, and each finalizer adds one to collected.
  env.Step();
  env.FullGc();
  EXPECT_EQ(env.Globals().Get<int>("collected"), 10);
}

TEST(Env, RefsOutlivingTheirEnvAreHarmless) {
  bc::lua::Ref kept;
  {
    Env env;
    // The handle outlives the machine that made it. It has to learn that the state is closed, so
    // that State gives null and its destructor does not reach into a dead machine.
    kept = env.NewTable();
  }
  EXPECT_EQ(kept.State(), nullptr);
}

TEST(Env, NewTableAndMetatables) {
  Env env;
  bc::lua::Table t = env.NewTable();
  bc::lua::Table mt = env.NewTable();
  // With the globals as __index, a name missing from t is looked up there: print is found that
  // way, while x lies in t itself. The name "missing" is in neither, so GetFunction gives an empty
  // Function that tests false.
  mt.Set("__index", env.Globals());
  t.SetMetatable(mt);
  t.Set("x", 1);
  EXPECT_EQ(t.Get<int>("x"), 1);
  EXPECT_TRUE(t.Get<bc::lua::Ref>("print").IsFunction());
  EXPECT_FALSE(t.GetFunction("missing"));
}

TEST(Env, CoroutinesYieldAndFinish) {
  Env env;
  bc::lua::Function body(env.DoString("return function(a) local b = coroutine.yield(a + 1); return b * 2 end").at(0));
  auto co = bc::lua::Coroutine::Create(body);
  // The first Resume passes 1 as the argument a, and the body yields 1 + 1 = 2. The second passes
  // 10, which becomes the result of the yield and is stored in b, so the body returns 20 and is
  // finished.
  auto first = co.Resume(1);
  EXPECT_FALSE(first.finished);
  EXPECT_EQ(first.values.at(0).As<int>(), 2);
  auto second = co.Resume(10);
  EXPECT_TRUE(second.finished);
  EXPECT_EQ(second.values.at(0).As<int>(), 20);
  EXPECT_TRUE(co.IsDead());
  auto failing = bc::lua::Coroutine::Create(bc::lua::Function(env.DoString("return function() error('inside') end").at(0)));
  EXPECT_THROW(failing.Resume(), LuaError);
}

}  // namespace
