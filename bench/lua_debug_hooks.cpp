// What a debugger with breakpoints costs scripts that never reach them: the
// same script run with no debugger, and with one attached whose breakpoint
// sits in a function of the same file that is never called.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/debug/lua/breakpoints.h"
#include "app/debug/lua/lua_hooks.h"
#include "app/debug/script_sources.h"
#include "platform/lua/lua_binding.h"
#include "support/bench_ratio.h"

namespace {

using namespace bc::app::debug;

// The script is loaded under this path and its breakpoint is registered under the same path, so
// both uses have to stay on this one constant.
constexpr const char* kFile = "Assets/Lua/game/rules.lua";

// Game-script shaped work: handlers called from native code, each calling a
// few small functions, reading and writing tables and building a string.
constexpr const char* kScript = R"(local rules = {}
local function clamp(v, lo, hi) if v < lo then return lo elseif v > hi then return hi end return v end
local function neighbour(board, x, y) return board[(y - 1) * 8 + x] end
function rules.Never(board)
  local unused = #board
  return unused
end
function rules.Score(board, piece)
  local s = 0
  for d = 1, 4 do
    local x, y = clamp(piece.x + d, 1, 8), clamp(piece.y - d, 1, 8)
    local cell = neighbour(board, x, y)
    if cell then s = s + cell.value end
  end
  piece.label = piece.name .. ':' .. s
  return s
end
function rules.Make()
  local t = {n = 0}
  function t.OnUpdate(self, dt) self.n = self.n + dt end
  return t
end
function rules.Labels(pieces)
  local n = 0
  for i = 1, #pieces do
    local p = pieces[i]
    n = n + math.max(p.x, p.y) + #string.sub(p.name, 1, 5) + math.abs(p.x - p.y)
  end
  return n
end
function rules.Fib(n) if n < 2 then return n end return rules.Fib(n - 1) + rules.Fib(n - 2) end
Rules = rules
Board = {}
for i = 1, 64 do Board[i] = {value = i % 7} end
Pieces = {}
for i = 1, 100 do Pieces[i] = {x = i % 8 + 1, y = i % 5 + 1, name = 'piece' .. i} end
)";

constexpr int kNeverLine = 5;  // inside rules.Never

// One script environment per benchmark run, with or without a debugger attached. Members are
// destroyed in reverse order, so the handles go first, then the hooks, then the breakpoint table,
// and env last; keep env at the top, since everything below is built on it.
struct Machine {
  bc::lua::Env env;
  BreakpointTable breakpoints;
  // Stays null when the machine is built without a debugger.
  std::unique_ptr<LuaHooks> hooks;
  bc::lua::Function score, fib, make, labels;
  bc::lua::Table board, pieces;

  // With debugger false the constructor returns before any hooks exist, and the breakpoint
  // argument has no effect.
  explicit Machine(bool debugger, bool breakpoint = true) {
    // The leading "@" is Lua's mark for a chunk name that is a file name; what follows it is
    // kFile.
    env.DoString(kScript, std::string("@") + kFile);
    bc::lua::Table rules = env.Globals().Get<bc::lua::Table>("Rules");
    score = rules.GetFunction("Score");
    fib = rules.GetFunction("Fib");
    make = rules.GetFunction("Make");
    labels = rules.GetFunction("Labels");
    board = env.Globals().Get<bc::lua::Table>("Board");
    pieces = env.Globals().Get<bc::lua::Table>("Pieces");
    if (!debugger) return;
    hooks = std::make_unique<LuaHooks>(
        env, breakpoints,
        [](const Stop&) -> Step {
          // No benchmark calls rules.Never, so a stop here means the measured setup is wrong, and
          // the program ends instead of reporting figures. Since abort does not return, the lambda
          // needs no Step to hand back.
          std::fprintf(stderr, "the uncalled function was called\n");
          std::abort();
        },
        [](const Stop&, const std::string&, std::string&) { return true; }, [](const Stop&, const Breakpoint&) {});
    // When this is skipped, the hooks are still armed, but over a table with no entries.
    if (breakpoint)
      breakpoints.SetFile(kFile, {{1, kNeverLine, "", std::nullopt, "", 0}}, ScriptSources::ChunkSources(kFile));
    // Comes after the breakpoint is entered, so arming already finds the table as the timed loop
    // will use it.
    hooks->Arm();
  }
};

// What any debugger built on a call hook pays before deciding anything: Lua
// calling a hook that does nothing, and one that only asks which function is
// being called (the cheapest question the debug interface answers).
void BareHook(lua_State*, lua_Debug*) {}
// The pointer itself is volatile, so the compiler has to keep the store in AskingHook although
// nothing reads it.
const void* volatile g_called = nullptr;
void AskingHook(lua_State* L, lua_Debug* ar) {
  // The "f" option pushes the running function onto the stack; the pop below takes it off again,
  // so the hook leaves the stack as it found it.
  lua_getinfo(L, "f", ar);
  g_called = lua_topointer(L, -1);
  lua_pop(L, 1);
}

// Times Score on each of the 100 pieces. One call makes four rounds of two clamps and one
// neighbour, so a call hook fires for 12 helpers plus Score itself, 13 Lua functions per item.
void Handlers(benchmark::State& state, bool debugger, lua_Hook floor = nullptr) {
  Machine m(debugger);
  // A Lua thread holds a single hook, so a floor hook would replace one set by a debugger; the
  // callers that pass a floor therefore leave the debugger out.
  if (floor) lua_sethook(m.env.State(), floor, LUA_MASKCALL, 0);
  std::vector<bc::lua::Table> pieces;
  // Fetched before timing, so the loop below pays for the calls and not for table lookups. Lua
  // arrays start at 1.
  for (int i = 1; i <= 100; ++i) pieces.push_back(m.pieces.Get<bc::lua::Table>(i));
  for (auto _ : state)
    for (const auto& piece : pieces) benchmark::DoNotOptimize(m.score.Call<int>(m.board, piece));
  state.SetItemsProcessed(state.iterations() * 100);
}
void HandlersWithoutDebugger(benchmark::State& state) { Handlers(state, false); }
void HandlersWithBreakpointElsewhere(benchmark::State& state) { Handlers(state, true); }
void HandlersWithBareCallHook(benchmark::State& state) { Handlers(state, false, &BareHook); }
void HandlersWithCallHookAskingTheFunction(benchmark::State& state) { Handlers(state, false, &AskingHook); }
BENCHMARK(HandlersWithoutDebugger)->Unit(benchmark::kMicrosecond);
BENCHMARK(HandlersWithBreakpointElsewhere)->Unit(benchmark::kMicrosecond);
BENCHMARK(HandlersWithBareCallHook)->Unit(benchmark::kMicrosecond);
BENCHMARK(HandlersWithCallHookAskingTheFunction)->Unit(benchmark::kMicrosecond);

// The engine's per-frame calls, as bench_lua_calls makes them: one small
// update function per script object.
void Updates(benchmark::State& state, bool debugger, bool breakpoint = true, lua_Hook floor = nullptr) {
  Machine m(debugger, breakpoint);
  if (floor) lua_sethook(m.env.State(), floor, LUA_MASKCALL, 0);
  std::vector<bc::lua::Table> objects;
  std::vector<bc::lua::Function> updates;
  // Each object gets its own table, and its OnUpdate handle is looked up here, outside the timed
  // loop.
  for (int i = 0; i < 1000; ++i) {
    objects.push_back(m.make.Call<bc::lua::Table>());
    updates.push_back(objects.back().GetFunction("OnUpdate"));
  }
  for (auto _ : state)
    for (size_t i = 0; i < objects.size(); ++i) updates[i].Call(objects[i], 0.016);
  state.SetItemsProcessed(state.iterations() * 1000);
}
void UpdatesWithoutDebugger(benchmark::State& state) { Updates(state, false); }
void UpdatesWithBreakpointElsewhere(benchmark::State& state) { Updates(state, true); }
void UpdatesWithDebuggerNoBreakpoint(benchmark::State& state) { Updates(state, true, false); }
// The second false only fills the place before the floor argument; without a debugger it changes
// nothing.
void UpdatesWithBareCallHook(benchmark::State& state) { Updates(state, false, false, &BareHook); }
void UpdatesWithCallHookAskingTheFunction(benchmark::State& state) { Updates(state, false, false, &AskingHook); }
BENCHMARK(UpdatesWithDebuggerNoBreakpoint)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdatesWithoutDebugger)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdatesWithBreakpointElsewhere)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdatesWithBareCallHook)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdatesWithCallHookAskingTheFunction)->Unit(benchmark::kMicrosecond);

// Script code leaning on the standard library: native functions called from Lua.
void Library(benchmark::State& state, bool debugger) {
  Machine m(debugger);
  for (auto _ : state) benchmark::DoNotOptimize(m.labels.Call<int>(m.pieces));
  // Labels makes three library calls for each of the 100 pieces (math.max, string.sub, math.abs),
  // so an item here is one library call, not one call of Labels.
  state.SetItemsProcessed(state.iterations() * 300);
}
void LibraryWithoutDebugger(benchmark::State& state) { Library(state, false); }
void LibraryWithBreakpointElsewhere(benchmark::State& state) { Library(state, true); }
BENCHMARK(LibraryWithoutDebugger)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibraryWithBreakpointElsewhere)->Unit(benchmark::kMicrosecond);

// The worst case for a call hook: nothing but Lua-to-Lua calls.
void Recursion(benchmark::State& state, bool debugger) {
  Machine m(debugger);
  // Fib(20) makes 21,891 calls in all, counting the first. No item count is set, so the result is
  // the time of the whole recursion.
  for (auto _ : state) benchmark::DoNotOptimize(m.fib.Call<int>(20));
}
void RecursionWithoutDebugger(benchmark::State& state) { Recursion(state, false); }
void RecursionWithBreakpointElsewhere(benchmark::State& state) { Recursion(state, true); }
BENCHMARK(RecursionWithoutDebugger)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecursionWithBreakpointElsewhere)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Each row names its benchmarks as they were registered. Giving one Iterations or UseRealTime
  // would add a suffix to its name, and the row would have to carry it too. Rows ending in 0 are
  // for reference and have no goal.
  return bench::RunWithRatios(
      argc, argv,
      {
          {"engine update calls, debugger attached without breakpoints / none", {"UpdatesWithDebuggerNoBreakpoint"},
           {"UpdatesWithoutDebugger"}, 1.05},
          {"engine update calls, debugger with a breakpoint elsewhere / none", {"UpdatesWithBreakpointElsewhere"},
           {"UpdatesWithoutDebugger"}, 1.5},
          {"handlers calling small helpers, debugger with a breakpoint elsewhere / none",
           {"HandlersWithBreakpointElsewhere"}, {"HandlersWithoutDebugger"}, 1.5},
          {"engine update calls, a call hook doing nothing / none", {"UpdatesWithBareCallHook"},
           {"UpdatesWithoutDebugger"}, 0},
          {"engine update calls, a call hook asking only which function / none",
           {"UpdatesWithCallHookAskingTheFunction"}, {"UpdatesWithoutDebugger"}, 0},
          {"handlers calling small helpers, a call hook doing nothing / none", {"HandlersWithBareCallHook"},
           {"HandlersWithoutDebugger"}, 0},
          {"handlers calling small helpers, a call hook asking only which function / none",
           {"HandlersWithCallHookAskingTheFunction"}, {"HandlersWithoutDebugger"}, 0},
          {"library calls from a script, debugger with a breakpoint elsewhere / none",
           {"LibraryWithBreakpointElsewhere"}, {"LibraryWithoutDebugger"}, 1.5},
          {"recursive calls only, debugger with a breakpoint elsewhere / none", {"RecursionWithBreakpointElsewhere"},
           {"RecursionWithoutDebugger"}, 0},
      });
}
