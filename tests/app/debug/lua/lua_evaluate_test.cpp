// Code typed in the debugger sees a stopped frame's names, and what it
// assigns lands in that frame.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "app/debug/lua/lua_evaluate.h"
#include "app/debug/lua/lua_variables.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/runtime/lua_env.h"

using namespace bc::app::debug;

namespace {

// Runs `probe` inside `Frame` (at the call of Inspect), with the frame's locals live.
struct FrameProbe {
  bc::lua::Env env;
  std::function<void(lua_State*)> probe;

  // Frame looks Inspect up when it runs, so a test may set probe after construction, but must do
  // so before calling Frame: invoking an empty std::function throws.
  FrameProbe() {
    lua_State* L = env.State();
    // The closure keeps the bare address of this object, so a FrameProbe must stay where it was
    // built for as long as scripts may call Inspect.
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, [](lua_State* S) {
      auto* self = static_cast<FrameProbe*>(lua_touserdata(S, lua_upvalueindex(1)));
      self->probe(S);
      return 0;
    }, 1);
    lua_setglobal(L, "Inspect");
    // up is an upvalue of Frame because the return line uses it; a Lua function does not capture
    // an outer local it never mentions. Returning all five names after Inspect also shows what the
    // probe assigned to them.
    env.DoString(R"(
      shared = 'global'
      local up = 10
      local hidden = 'upvalue'
      function Frame(a)
        local hidden = 'local'
        local nothing = nil
        Inspect()
        return a, up, hidden, nothing, shared
      end)", "@Assets/Lua/probe.lua");
  }

  // Evaluates in Frame (level 1: level 0 is Inspect) and gives the text of its results.
  std::string At(lua_State* L, const std::string& code) {
    try {
      const int n = Evaluate(L, L, 1, code);
      std::string out;
      // The n results lie on top of the stack, the first one deepest: with a top of 4 and n of 2
      // they are at 3 and 4. The top is read afresh for each, so ValueText has to leave the stack
      // as it found it.
      for (int i = 0; i < n; ++i) out += (i ? ", " : "") + ValueText(L, lua_gettop(L) - n + 1 + i);
      lua_pop(L, n);
      return out;
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
  }
};

TEST(LuaEvaluate, NamesResolveLocalsFirstThenUpvaluesThenGlobals) {
  FrameProbe p;
  std::vector<std::pair<std::string, std::string>> results;
  p.probe = [&](lua_State* L) {
    for (const char* code : {"a", "hidden", "up + a", "nothing", "shared", "a, up", "local t = {a} return #t",
                             "a +", "undefined_name.x", "1, nil"})
      results.emplace_back(code, p.At(L, code));
  };
  p.env.DoString("Frame(5)");
  // With a as 5 and up as 10, up + a gives 15. The last row checks that a trailing nil counts as a
  // result and is not dropped.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a", "5"},
      {"hidden", "\"local\""},  // the local hides the upvalue of the same name
      {"up + a", "15"},
      {"nothing", "nil"},
      {"shared", "\"global\""},
      {"a, up", "5, 10"},
      {"local t = {a} return #t", "1"},
      {"a +", "error: (debugger):1: syntax error near '+'"},
      {"undefined_name.x", "error: (debugger):1: attempt to index a nil value (global 'undefined_name')"},
      {"1, nil", "1, nil"},
  };
  EXPECT_EQ(results, expected);
}

TEST(LuaEvaluate, AssignmentsChangeTheFrameItsUpvaluesAndGlobals) {
  FrameProbe p;
  p.probe = [&](lua_State* L) {
    // Statements leave no results, hence the empty text. nothing is a local that holds nil: it
    // must still be found as a local, or 'set' would end up in a global and Frame would return
    // nil.
    EXPECT_EQ(p.At(L, "a = a * 2; up = 11; hidden = 'changed'; nothing = 'set'; shared = 'new'"), "");
  };
  auto results = p.env.DoString("return Frame(5)");
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(results[0].As<int>(), 10);
  EXPECT_EQ(results[1].As<int>(), 11);
  EXPECT_EQ(results[2].As<std::string>(), "changed");
  EXPECT_EQ(results[3].As<std::string>(), "set");
  EXPECT_EQ(results[4].As<std::string>(), "new");
}

TEST(LuaEvaluate, LogMessagesInterpolateExpressions) {
  FrameProbe p;
  std::string text;
  // Doubled braces stand for single ones, a string goes in without quotes, a failing expression
  // leaves its message between angle brackets, and the last brace, which is never closed, stays as
  // it is.
  p.probe = [&](lua_State* L) { text = Interpolate(L, L, 1, "a={a} {{up}} {hidden} {nope.x} {"); };
  p.env.DoString("Frame(3)");
  EXPECT_EQ(text,
            "a=3 {up} local <(debugger):1: attempt to index a nil value (global 'nope')> {");
}

// The console's printer with the debugger's limits: one short line per value.
TEST(LuaVariables, ValueTextsStayOnOneShortLine) {
  bc::lua::Env env;
  lua_State* L = env.State();
  // A table shows six items and counts the rest, so seven leave 1 more; a string shows 2000 bytes,
  // so 5000 leave 3000 more.
  struct Case {
    const char* code;
    std::string text;
  } cases[] = {
      {"return nil", "nil"},
      {"return 1.5", "1.5"},
      {"return 'two\\nlines'", "\"two\\nlines\""},
      {"return {{1}, ['a b'] = 1}", "{{...}, [\"a b\"] = 1}"},  // nested tables open in the editor
      {"return {1, 2, 3, 4, 5, 6, 7}", "{1, 2, 3, 4, 5, 6, ... (1 more)}"},
      {"return setmetatable({}, {__tostring = function() error('broken') end})", "<error: [string \"chunk\"]:1: broken>"},
      {"return string.rep('x', 5000)", "\"" + std::string(2000, 'x') + "\"... (3000 more bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto results = env.DoString(c.code);
    results.empty() ? lua_pushnil(L) : results[0].Push(L);
    EXPECT_EQ(ValueText(L, -1), c.text);
    lua_pop(L, 1);
  }
}

struct Seat {
  int row = 4;
  std::string holder = "ada";
};

// Properties of every kind of accessor: one shared by all machines (a field),
// one of this machine only (a capturing getter).
TEST(LuaVariables, ANativeObjectShowsEachOfItsProperties) {
  bc::lua::Env env;
  lua_State* L = env.State();
  const int offset = 10;
  // label is "ada" followed by 4 + 10. It comes before row in the result although it is registered
  // after it, as children are sorted by name.
  bc::lua::Class<Seat>(env, "T.Seat")
      .Constructor<>()
      .Field("row", &Seat::row)
      .Property("label", [offset](const Seat& s) { return s.holder + std::to_string(s.row + offset); });
  Variables vars(L);
  env.DoString("return T.Seat()")[0].Push(L);
  const int ref = vars.Describe(L, -1, "seat")["variablesReference"];
  lua_pop(L, 1);
  ASSERT_GT(ref, 0);
  std::vector<std::string> shown;
  for (const auto& c : vars.Children(L, ref)) shown.push_back(c["name"].get<std::string>() + "=" + c["value"].get<std::string>());
  EXPECT_EQ(shown, (std::vector<std::string>{"label=\"ada14\"", "row=4"}));
}

TEST(LuaVariables, ChildrenAreSortedOpenLazilyAndCanBeSet) {
  bc::lua::Env env;
  lua_State* L = env.State();
  Variables vars(L);
  auto t = env.DoString("return {zeta = 1, alpha = {inner = true}, [2] = 'b', [1] = 'a', ['with space'] = 0}")[0];
  t.Push(L);
  const auto described = vars.Describe(L, -1, "t");
  lua_pop(L, 1);
  const int ref = described["variablesReference"];
  ASSERT_GT(ref, 0);
  auto children = vars.Children(L, ref);
  std::vector<std::string> names;
  for (const auto& c : children) names.push_back(c["name"]);
  // Lua walks a table in no fixed order, so the sorting is what makes this list, and the index 3
  // for alpha below, dependable.
  EXPECT_EQ(names, (std::vector<std::string>{"[1]", "[2]", "[\"with space\"]", "alpha", "zeta"}));
  const int inner = children[3]["variablesReference"];
  ASSERT_GT(inner, 0);
  EXPECT_EQ(vars.Children(L, inner)[0]["value"], "true");

  // The new value is passed on top of the stack and nothing here pops it: the count of one at the
  // end shows that Set takes it off, even when it throws.
  lua_pushinteger(L, 7);
  EXPECT_EQ(vars.Set(L, ref, "zeta")["value"], "7");
  lua_pushliteral(L, "A");
  EXPECT_EQ(vars.Set(L, ref, "[1]")["value"], "\"A\"");
  EXPECT_EQ(t.As<bc::lua::Table>().Get<int>("zeta"), 7);
  EXPECT_EQ(t.As<bc::lua::Table>().Get<std::string>(1), "A");
  lua_pushinteger(L, 1);
  EXPECT_THROW(vars.Set(L, ref, "[\"absent key\"]"), std::runtime_error);

  vars.Clear();
  EXPECT_THROW(vars.Children(L, ref), std::runtime_error);  // references end with the stop
  EXPECT_EQ(lua_gettop(L), 1);  // the handler Env keeps at the bottom, nothing more
}

}  // namespace
