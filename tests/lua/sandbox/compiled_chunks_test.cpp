#include <gtest/gtest.h>

#include <string>

#include "platform/lua/lua_binding.h"
#include "platform/lua/sandbox/compiled_chunks.h"

namespace {

using bc::lua::CompiledChunks;
using bc::lua::Env;

// A chunk that reads and writes its machine's globals and fails on a known
// line, so a copy that lost its names, lines or environment shows.
const char* kCountingChunk =
    "counter = (counter or 0) + 1\n"
    "local function fail() error('stop here') end\n"
    "if counter == 3 then fail() end\n"
    "return counter, debug.getinfo(1, 'S').source\n";

// Every machine that loads a text again gets the function that compiling it
// gives: its own globals, the chunk's name and its lines.
TEST(CompiledChunks, ALoadedAgainChunkIsTheCompiledOneInEachMachine) {
  Env first, second;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    auto a = first.DoString(kCountingChunk, "counting");
    EXPECT_EQ(a.at(0).As<int>(), round);
    EXPECT_EQ(a.at(1).As<std::string>(), "counting");
    EXPECT_EQ(second.DoString(kCountingChunk, "counting").at(0).As<int>(), round) << "globals of its own";
  }
  EXPECT_TRUE(CompiledChunks::Shared().Find("counting", kCountingChunk)) << "held after its first compile";
  try {
    first.DoString(kCountingChunk, "counting");
    FAIL() << "the third run stops";
  } catch (const bc::lua::LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("[string \"counting\"]:2: stop here"), std::string::npos) << e.what();
  }
  // The same text under another name is another chunk.
  try {
    second.DoString(kCountingChunk, "renamed");
    FAIL() << "the third run stops";
  } catch (const bc::lua::LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("[string \"renamed\"]:2: stop here"), std::string::npos) << e.what();
  }
}

TEST(CompiledChunks, OnlyTextThatCompiledIsHeldAndBytecodeIsStillRefused) {
  Env env;
  const std::string broken = "return (1 +";
  EXPECT_THROW(env.DoString(broken, "broken"), bc::lua::LuaError);
  EXPECT_FALSE(CompiledChunks::Shared().Find("broken", broken));
  // Bytecode of a chunk that is held is refused like any other.
  env.DoString("return 1", "one");
  const std::string bytecode = env.DoString("return string.dump(load('return 1', '=one'))").at(0).As<std::string>();
  try {
    env.DoString(bytecode, "one");
    FAIL() << "bytecode ran";
  } catch (const bc::lua::LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("precompiled Lua bytecode is refused"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(CompiledChunks::Shared().Find("one", bytecode));
}

TEST(CompiledChunks, AFullCacheHoldsNoMoreAndLeavesTheRestToCompile) {
  CompiledChunks small(64);
  small.Add("=a", "return 1", std::string(40, 'x'));
  EXPECT_TRUE(small.Find("=a", "return 1"));
  small.Add("=b", "return 2", std::string(40, 'y'));
  EXPECT_FALSE(small.Find("=b", "return 2")) << "past the limit";
  EXPECT_FALSE(small.Find("=a", "return 2")) << "another text";
  EXPECT_FALSE(small.Find("=c", "return 1")) << "another name";
  EXPECT_LE(small.HeldBytes(), 64u);
  EXPECT_EQ(*small.Find("=a", "return 1"), std::string(40, 'x'));
}

}  // namespace
