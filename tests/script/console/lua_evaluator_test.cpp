// Lines typed at the console: expressions, statements, chunks over several
// lines, errors, and the machine's limits.
#include "script/console/lua_evaluator.h"

#include <gmock/gmock.h>
#include <lua.hpp>

#include <chrono>
#include <string>

#include "console/console_lua_fixture.h"
#include "platform/lua/runtime/lua_memory.h"

namespace {

using bc::script::Evaluation;
using bc::script::Evaluator;
using Status = Evaluation::Status;
using testing::HasSubstr;

// Feeds typed lines to an evaluator on the fixture's Lua machine and checks the status, shown
// text, error and captured output that come back. The evaluator member lives for a whole test, so
// an unfinished chunk carries over from one Feed to the next until it completes, fails or is
// discarded. Globals stay in the machine between lines, which is why many checks depend on the
// lines before them. The later tests go around the helper to set limits, pass an environment table
// or use an evaluator with other options.
class LuaEvaluator : public bc::test::ConsoleLua {
 protected:
  // The Lua stack must be as high after a line as before it, also when the line fails or is
  // incomplete; a leak is reported with the line that caused it.
  Evaluation Feed(const std::string& line) {
    const int top = lua_gettop(env.State());
    Evaluation e = evaluator.Feed(env.State(), line);
    EXPECT_EQ(lua_gettop(env.State()), top) << line;
    return e;
  }
  Evaluator evaluator;
};

TEST_F(LuaEvaluator, ExpressionsFirstThenStatements) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {"1 + 1", "2"},
      {"x = 5", ""},
      {"x * 2", "10"},
      {"return x, 'a', nil", "5\t\"a\"\tnil"},
      {"(function() return 1, {2} end)()", "1\t{2}"},
      {"local y = 3", ""},
      {"y", "nil"},  // a line is a chunk: its locals end with it
      {"function twice(n) return 2 * n end", ""},
      {"twice(21)", "42"},
      {"twice", "function <console:1>"},
      {"piece", R"(Board.Piece{file = 3, name = "rook", weight = 5})"},
      {"", ""},
  };
  // The cases share one machine and must keep their order: x = 5 sets the global that x * 2 reads
  // as 10, and twice is defined before it is called with 21.
  for (const auto& c : cases) {
    Evaluation e = Feed(c.line);
    EXPECT_EQ(e.status, Status::Done) << c.line << ": " << e.error;
    EXPECT_EQ(e.Text(), c.shown) << c.line;
  }
  EXPECT_EQ(Feed("return 1, 2").values.size(), 2u);
  // maxEntries limits the list of results as well as table entries: of five values three are shown
  // and the other 2 are counted.
  Evaluator few({.print = {.depth = 2, .maxEntries = 3, .maxString = 160}, .capturePrint = false});
  EXPECT_EQ(few.Feed(env.State(), "table.unpack({1, 2, 3, 4, 5})").Text(), "1\t2\t3\t... (2 more)");
}

TEST_F(LuaEvaluator, AnUnfinishedChunkWaitsForItsNextLines) {
  EXPECT_EQ(Feed("function add(a, b)").status, Status::Incomplete);
  EXPECT_TRUE(evaluator.Pending());
  EXPECT_EQ(Feed("  return a + b").status, Status::Incomplete);
  EXPECT_EQ(Feed("end").status, Status::Done);
  EXPECT_FALSE(evaluator.Pending());
  EXPECT_EQ(Feed("add(2, 3)").Text(), "5");
  // An open long string also keeps the chunk waiting, and the break between the two fed lines
  // becomes part of the string.
  EXPECT_EQ(Feed("s = [[one").status, Status::Incomplete);
  EXPECT_EQ(Feed("two]]").status, Status::Done);
  EXPECT_EQ(Feed("s").Text(), "\"one\\ntwo\"");
  // A chunk that goes wrong after its first line is an error, and is forgotten.
  EXPECT_EQ(Feed("local t = {").status, Status::Incomplete);
  Evaluation wrong = Feed("1 2}");
  EXPECT_EQ(wrong.status, Status::Error);
  EXPECT_THAT(wrong.error, HasSubstr("console:2:"));
  EXPECT_FALSE(evaluator.Pending());
  EXPECT_EQ(Feed("1").Text(), "1");
  EXPECT_EQ(Feed("for i = 1, 2 do").status, Status::Incomplete);
  // Without this the next line would be added to the open loop instead of being evaluated alone.
  evaluator.Discard();
  EXPECT_EQ(Feed("3").Text(), "3");
  // Handed over whole, an unfinished chunk is an error at once.
  Evaluation whole = evaluator.Run(env.State(), "function f(");
  EXPECT_EQ(whole.status, Status::Error);
  // Lua names <eof> when the source ends too early. Feed takes such a chunk as Incomplete, while
  // Run reports it and leaves nothing pending.
  EXPECT_THAT(whole.error, HasSubstr("<eof>"));
  EXPECT_FALSE(evaluator.Pending());
}

TEST_F(LuaEvaluator, ErrorsComeBackWithTheirTracebackAndTheMachineGoesOn) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"error('boom')", "console:1: boom"},
      {"local function inner() return nil + 1 end; inner()", "attempt to perform arithmetic on a nil value"},
      {"piece.nmae", "'Board.Piece' has no member 'nmae'"},
      {"piece:Move('far')", "bad argument #1 to 'Board.Piece:Move'"},
      {"error({})", "error object is a table value"},
  };
  for (const auto& c : cases) {
    Evaluation e = Feed(c.line);
    EXPECT_EQ(e.status, Status::Error) << c.line;
    EXPECT_THAT(e.error, HasSubstr(c.message)) << c.line;
    EXPECT_EQ(e.Text(), e.error);
  }
  // The function's name comes from the traceback, not from the message 'deep', so this shows that
  // the traceback is attached.
  EXPECT_THAT(Feed("local function inner() error('deep') end; inner()").error, HasSubstr("in local 'inner'"));
  // The fault is in the middle of the line, so more input could not mend it and it is an error
  // rather than an unfinished chunk.
  Evaluation syntax = Feed("1 +* 2");
  EXPECT_EQ(syntax.status, Status::Error);
  EXPECT_THAT(syntax.error, HasSubstr("console:1: unexpected symbol"));
  EXPECT_EQ(Feed("'still here'").Text(), "\"still here\"");
}

TEST_F(LuaEvaluator, RunsUnderTheWatchdogAndTheMemoryLimit) {
  std::string warned;
  bc::lua::WatchdogOptions w;
  // The deadline is far off, so the 1 ms budget is what the 20 ms busy loop below overruns. That
  // gives a warning but lets the line finish and return its value.
  w.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  w.callBudget = std::chrono::milliseconds(1);
  w.report = [&](const std::string& warning) { warned = warning; };
  env.SetWatchdog(w);
  EXPECT_EQ(Feed("local t = os.clock() while os.clock() - t < 0.02 do end return 'slow'").Text(), "\"slow\"");
  EXPECT_THAT(warned, HasSubstr("console:1"));

  // A deadline that has already passed ends the endless loop with an error; the budget is cleared
  // so that it plays no part.
  w.deadline = std::chrono::steady_clock::now();
  w.callBudget.reset();
  env.SetWatchdog(w);
  Evaluation stuck = Feed("while true do end");
  EXPECT_EQ(stuck.status, Status::Error);
  EXPECT_THAT(stuck.error, HasSubstr("never returned to the engine"));
  // Clears the watchdog, or the passed deadline would still apply to the lines below.
  env.SetWatchdog({});

  lua_State* L = env.State();
  // Garbage is collected first so that the limit leaves 2 MiB above what is really in use. Each
  // string below takes over 64 bytes, so the limit is hit within about 32,768 rounds, long before
  // 1e8.
  lua_gc(L, LUA_GCCOLLECT);
  bc::lua::SetMemoryLimit(L, bc::lua::MemoryInUse(L) + (2u << 20));
  Evaluation full = Feed("t = {} for i = 1, 1e8 do t[i] = string.rep('x', 64) .. i end");
  EXPECT_EQ(full.status, Status::Error);
  EXPECT_THAT(full.error, HasSubstr("not enough memory"));
  // The global t still holds the strings after the error; dropping it and collecting makes room
  // under the same limit.
  EXPECT_EQ(Feed("t = nil collectgarbage() return 'room again'").Text(), "\"room again\"");
}

TEST_F(LuaEvaluator, RunsAChunkOverAnEnvironmentOfItsOwnWhenGiven) {
  lua_State* L = env.State();
  env.DoString("shared = 'global'");
  // The view holds n itself and finds shared through __index, so one expression reads from both.
  env.DoString("view = setmetatable({n = 41}, {__index = _G})");
  lua_getglobal(L, "view");
  EXPECT_EQ(evaluator.Run(L, "n + 1, shared", -1).Text(), "42\t\"global\"");
  // __index serves reads only, so the assignment creates made in the view and leaves the globals
  // alone, as the next Feed confirms.
  EXPECT_EQ(evaluator.Run(L, "made = true", -1).status, Status::Done);
  lua_pop(L, 1);
  EXPECT_EQ(Feed("made, view.made").Text(), "nil\ttrue");
  lua_pushinteger(L, 3);
  EXPECT_THAT(evaluator.Run(L, "1", -1).error, HasSubstr("not a table"));
  lua_pop(L, 1);
}

TEST_F(LuaEvaluator, CapturesPrintWhileALineRunsWhenAsked) {
  Evaluator capturing({.print = {}, .capturePrint = true});
  env.DoString("original = print");
  lua_State* L = env.State();
  Evaluation e = capturing.Feed(L, "print('a', 1, nil) print(piece.name) return 2");
  // Captured output follows print's own form, tabs between arguments and a newline after each
  // call, and is kept apart from the returned values.
  EXPECT_EQ(e.printed, "a\t1\tnil\nrook\n");
  EXPECT_EQ(e.Text(), "2");
  // Output printed before the error is kept with the failed result.
  Evaluation failed = capturing.Feed(L, "print('before') error('after')");
  EXPECT_EQ(failed.printed, "before\n");
  EXPECT_EQ(failed.status, Status::Error);
  // Put back after each line, read by an evaluator that does not capture.
  EXPECT_EQ(Feed("print == original").Text(), "true");
  // A line that sets print keeps it.
  capturing.Feed(L, "print = function() end");
  // Restoring print after the line must not undo an assignment made by the line itself.
  EXPECT_EQ(Feed("print ~= original").Text(), "true");
  EXPECT_EQ(Feed("print('x')").printed, "");  // not asked: nothing is taken from the output
}

}  // namespace
