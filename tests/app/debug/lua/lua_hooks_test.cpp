// Where scripts stop, in one Lua machine without a program or a socket: the
// call hook must turn line hooks on in every function that holds a
// breakpoint, and only there, however it is reached.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "app/debug/lua/breakpoints.h"
#include "app/debug/lua/lua_evaluate.h"
#include "app/debug/lua/lua_hooks.h"
#include "app/debug/script_sources.h"
#include "platform/lua/runtime/lua_env.h"

using namespace bc::app::debug;

namespace {

// SetUp loads the script under this path behind "@", Lua's mark for a file name, and breakpoints
// are set under the same path; the two must agree for a breakpoint to be hit.
constexpr const char* kFile = "Assets/Lua/game/turns.lua";

// Functions defined when the file loads and called later by the engine, as
// scripts' handlers are: the main chunk has finished by then.
constexpr const char* kTurns = R"(local function roll() return 4 end
function Turn(n)
  local r = 0
  pcall(roll)
  r = roll() + n
  return r
end
function Play()
  local a = Turn(1)
  local b = Turn(2)
  return a + b
end
function InCoroutine()
  local co = coroutine.create(function(x)
    local y = x * 2
    coroutine.yield(y)
    return y + 1
  end)
  coroutine.resume(co, 5)
  return coroutine.resume(co)
end
)";

struct Seen {
  std::string reason;
  int line;
  std::string function;
  bool coroutine;
};

class LuaHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.DoString(kTurns, "@" + std::string(kFile));
    hooks_ = std::make_unique<LuaHooks>(
        env_, table_,
        [this](const Stop& stop) {
          lua_Debug ar;
          lua_getstack(stop.thread, stop.firstLevel, &ar);
          lua_getinfo(stop.thread, "nl", &ar);
          seen_.push_back({stop.reason, ar.currentline, ar.name ? ar.name : "?", stop.thread != env_.State()});
          // onStop_ runs while the frame is still live. Each stop then uses up one entry of
          // steps_; once they run out the answer is Step::None and the script runs on to its next
          // breakpoint.
          if (onStop_) onStop_(stop);
          const Step next = steps_.empty() ? Step::None : steps_.front();
          if (!steps_.empty()) steps_.erase(steps_.begin());
          return next;
        },
        [](const Stop& stop, const std::string& condition, std::string& error) {
          return ConditionHolds(stop.runner, stop.thread, stop.firstLevel, condition, error);
        },
        [](const Stop&, const Breakpoint&) {});
    hooks_->Arm();
  }

  // Replaces the file's whole set, with ids counted from 1. Wake comes after the table is filled,
  // since an armed LuaHooks with nothing to do leaves no hook in the Lua state.
  void Break(std::vector<int> lines) {
    std::vector<Breakpoint> set;
    int id = 1;
    for (int line : lines) set.push_back({id++, line, "", std::nullopt, "", 0});
    table_.SetFile(kFile, std::move(set), ScriptSources::ChunkSources(kFile));
    hooks_->Wake();
  }

  std::vector<int> Lines() const {
    std::vector<int> out;
    for (const auto& s : seen_) out.push_back(s.line);
    return out;
  }

  bc::lua::Env env_;
  BreakpointTable table_;
  std::unique_ptr<LuaHooks> hooks_;
  std::vector<Seen> seen_;
  std::vector<Step> steps_;
  std::function<void(const Stop&)> onStop_;
};

TEST_F(LuaHooksTest, StopsAtBreakpointsAndSteps) {
  struct Case {
    const char* name;
    std::vector<int> breakpoints;
    std::vector<Step> steps;
    std::vector<int> lines;
  } cases[] = {
      // After pcall (a native function) returns, the line hook must be back on.
      {"line after a native call", {5}, {}, {5, 5}},
      {"step over stays in the function", {9}, {Step::Over, Step::Over}, {9, 10, 11}},
      {"step in enters the callee", {9}, {Step::In}, {9, 3}},
      {"step out returns to the caller's line", {3}, {Step::Out, Step::None}, {3, 9, 3}},
      {"step over a return lands in the caller", {6}, {Step::Over, Step::Over}, {6, 9, 10, 6}},
      {"a breakpoint in a called function only", {3}, {}, {3, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen_.clear();
    Break(c.breakpoints);
    steps_ = c.steps;
    env_.DoString("Play()", "=engine");
    EXPECT_EQ(Lines(), c.lines);
  }
}

TEST_F(LuaHooksTest, CoroutinesStopInTheirOwnFrames) {
  Break({15, 17});
  env_.DoString("InCoroutine()", "=engine");
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].line, 15);
  EXPECT_TRUE(seen_[0].coroutine);
  EXPECT_EQ(seen_[1].line, 17);  // after the yield, resumed again
}

TEST_F(LuaHooksTest, ACoroutineStartedBeforeTheDebuggerStopsWhenResumed) {
  // Lua keeps hooks per thread, and a new coroutine takes over its creator's. Creating these two
  // while disarmed leaves them without one, so the stops below need a hook on threads that already
  // exist, whether entered by resume or through wrap.
  hooks_->Disarm();
  env_.DoString(R"(Loop = coroutine.create(function()
  while true do
    coroutine.yield()
  end
end)
coroutine.resume(Loop)
Wrapped = coroutine.wrap(function()
  while true do
    coroutine.yield()
  end
end)
Wrapped())", "@Assets/Lua/loops.lua");
  hooks_->Arm();
  table_.SetFile("Assets/Lua/loops.lua", {{1, 3, "", std::nullopt, "", 0}, {2, 9, "", std::nullopt, "", 0}},
                 ScriptSources::ChunkSources("Assets/Lua/loops.lua"));
  hooks_->Wake();
  env_.DoString("coroutine.resume(Loop) Wrapped()", "=engine");
  EXPECT_EQ(Lines(), (std::vector<int>{3, 9}));
}

TEST_F(LuaHooksTest, ConditionsAndClearedBreakpoints) {
  std::vector<Breakpoint> set{{1, 5, "n == 2", std::nullopt, "", 0}};
  table_.SetFile(kFile, std::move(set), ScriptSources::ChunkSources(kFile));
  hooks_->Wake();
  onStop_ = [this](const Stop&) { table_.Clear(); };  // cleared while stopped: never hit again
  // n runs through 1, 2, 1, 2, so the condition holds in the second call of Turn and would hold
  // again in the fourth; clearing the table during the first stop keeps the list at one entry.
  env_.DoString("Play() Play()", "=engine");
  EXPECT_EQ(Lines(), std::vector<int>{5});

  // A condition that fails stops and says why.
  seen_.clear();
  table_.SetFile(kFile, {{1, 3, "n.size > 1", std::nullopt, "", 0}}, ScriptSources::ChunkSources(kFile));
  hooks_->Wake();
  onStop_ = [this](const Stop& stop) {
    EXPECT_NE(stop.description.find("attempt to index"), std::string::npos) << stop.description;
    table_.Clear();
  };
  env_.DoString("Play()", "=engine");
  EXPECT_EQ(Lines(), std::vector<int>{3});
}

TEST_F(LuaHooksTest, UncaughtErrorsStopBeforeUnwindingOnlyWhenAsked) {
  env_.DoString("function Fail(x) local why = 'no ' .. x; error(why) end", "@Assets/Lua/fail.lua");
  EXPECT_THROW(env_.DoString("Fail('dice')", "=engine"), bc::lua::LuaError);
  EXPECT_TRUE(seen_.empty());

  hooks_->StopOnErrors(true);
  std::string local;
  onStop_ = [&](const Stop& stop) {
    // error puts the script's position in front of the message, so the text is searched rather
    // than compared; the local why holds the bare words.
    EXPECT_NE(stop.text.find("no dice"), std::string::npos);
    // Fail's frame is still on the stack, so its local can be read. The results land on the
    // runner's stack and are popped from there, not from the thread.
    const int n = Evaluate(stop.runner, stop.thread, stop.firstLevel + 1, "why");  // Fail, under error
    ASSERT_EQ(n, 1);
    local = lua_tostring(stop.runner, -1);
    lua_pop(stop.runner, 1);
  };
  // Stopping does not swallow the error: it still reaches the caller as a LuaError.
  EXPECT_THROW(env_.DoString("Fail('dice')", "=engine"), bc::lua::LuaError);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].reason, "exception");
  EXPECT_EQ(local, "no dice");
  // A script's own pcall catches its error: nothing stops.
  seen_.clear();
  env_.DoString("pcall(Fail, 'x')", "=engine");
  EXPECT_TRUE(seen_.empty());
}

TEST_F(LuaHooksTest, NoHookWithoutBreakpointsOrWhenDisarmed) {
  EXPECT_EQ(lua_gethook(env_.State()), nullptr);  // armed, nothing asked
  Break({3});
  EXPECT_NE(lua_gethook(env_.State()), nullptr);
  // No Wake follows this Clear, so the hook stays set until a call runs it and it finds the table
  // empty.
  table_.Clear();
  env_.DoString("Play()", "=engine");  // the first call sees nothing to do
  EXPECT_EQ(lua_gethook(env_.State()), nullptr);

  Break({3});
  // The breakpoint is still in the table here; disarming alone must keep it from stopping the
  // script.
  hooks_->Disarm();
  env_.DoString("Play()", "=engine");
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(lua_gethook(env_.State()), nullptr);
}

}  // namespace
