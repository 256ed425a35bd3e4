// The code lines read from a compiled chunk must be exactly the lines Lua
// itself reports for the chunk's functions, nested ones included: a line
// too many leaves a breakpoint that never stops, one too few moves it away
// from code that runs.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <set>
#include <string>

#include "app/debug/lua/code_lines.h"

using namespace bc::app::debug;

namespace {

constexpr const char* kScript = R"(-- rules of the board
local M = {}

--[[ a long
comment ]]
function M.add(a, b)
  if a > b then
    return a
  end
  local s = [[
text]]
  return a + b + #s
end
function M.many(...)
  local t = {...}
  return #t
end
M.inner = function()
  return function() return 1 end
end
local big = {}
for i = 1, 300 do big[i] = i end
return M
)";

// Lua's own answer: the active lines of the main chunk and of every function it makes.
std::set<int> LinesLuaReports(const char* text) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  std::set<int> lines;
  auto collect = [&](int idx) {
    lua_pushvalue(L, idx);
    lua_Debug ar;
    lua_getinfo(L, ">L", &ar);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      lines.insert(static_cast<int>(lua_tointeger(L, -2)));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  };
  EXPECT_EQ(luaL_loadstring(L, text), LUA_OK);
  collect(-1);
  EXPECT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
  for (const char* name : {"add", "many", "inner"}) {
    lua_getfield(L, -1, name);
    collect(-1);
    lua_pop(L, 1);
  }
  lua_getfield(L, -1, "inner");
  lua_call(L, 0, 1);
  collect(-1);
  lua_close(L);
  return lines;
}

TEST(CodeLines, AreTheLinesLuaReportsForEveryFunctionOfTheChunk) {
  std::string error;
  const auto lines = CodeLines(kScript, error);
  ASSERT_TRUE(lines) << error;
  EXPECT_EQ(*lines, LinesLuaReports(kScript));
  // What the editor shows as no code: a comment, a blank line, a long comment, an if's end.
  for (int none : {1, 3, 4, 5, 9}) EXPECT_EQ(lines->count(none), 0u) << "line " << none;
  for (int code : {2, 6, 7, 8, 12, 15, 19, 23}) EXPECT_EQ(lines->count(code), 1u) << "line " << code;
}

TEST(CodeLines, ALineWithoutCodeGoesToTheNextLineWithSome) {
  std::string error;
  const auto lines = CodeLines(kScript, error);
  ASSERT_TRUE(lines) << error;
  EXPECT_EQ(CodeLineFrom(*lines, 3), 6);
  EXPECT_EQ(CodeLineFrom(*lines, 9), CodeLineFrom(*lines, 10));
  EXPECT_EQ(CodeLineFrom(*lines, 12), 12);
  EXPECT_EQ(CodeLineFrom(*lines, 24), 0);  // past the last line
}

TEST(CodeLines, LongFilesWhoseLinesNeedTheAbsoluteTable) {
  // Lua stores an absolute line every 128 instructions and after large jumps.
  std::string text = "local t = {}\n";
  for (int i = 0; i < 400; ++i) text += "t[" + std::to_string(i) + "] = " + std::to_string(i) + "\n" + std::string(i % 3, '\n');
  text += "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
          "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
          "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
          "return t\n";
  std::string error;
  const auto lines = CodeLines(text, error);
  ASSERT_TRUE(lines) << error;
  lua_State* L = luaL_newstate();
  ASSERT_EQ(luaL_loadstring(L, text.c_str()), LUA_OK);
  lua_Debug ar;
  lua_getinfo(L, ">L", &ar);
  std::set<int> reported;
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    reported.insert(static_cast<int>(lua_tointeger(L, -2)));
    lua_pop(L, 1);
  }
  lua_close(L);
  EXPECT_EQ(*lines, reported);
}

TEST(CodeLines, TextThatDoesNotCompileSaysWhy) {
  std::string error;
  EXPECT_FALSE(CodeLines("local x = = 1", error));
  EXPECT_NE(error.find("1:"), std::string::npos) << error;
}

}  // namespace
