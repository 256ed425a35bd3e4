// Native-to-Lua calls through function handles, and Lua-to-native calls through
// registered classes, each beside a hand-written raw C API version.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/bench_ratio.h"
#include "platform/lua/lua_binding.h"

namespace {

// Calls made per benchmark iteration. SetItemsProcessed multiplies by the same constant, so the
// reported rate is per call while the ratios compare whole iterations of equal size.
constexpr int kObjects = 10000;

// 10,000 script objects, each with an update function taking (self, dt) and a
// message function taking (self, payload).
struct Objects {
  bc::lua::Env env;
  std::vector<bc::lua::Table> tables;
  std::vector<bc::lua::Function> updates, messages;
  // Registry keys for the same tables and functions the handles hold, so index i names one object
  // on both the handle path and the raw path.
  std::vector<int> tableRefs, fnRefs;

  Objects() {
    env.DoString(R"(
      function make()
        local t = {n = 0}
        function t.OnUpdate(self, dt) self.n = self.n + dt end
        function t.OnMessage(self, payload) self.n = self.n + #payload end
        return t
      end)");
    bc::lua::Function make(env.Globals().Get<bc::lua::Ref>("make"));
    lua_State* L = env.State();
    for (int i = 0; i < kObjects; ++i) {
      bc::lua::Table t(make.Call<bc::lua::Ref>());
      tables.push_back(t);
      updates.push_back(t.GetFunction("OnUpdate"));
      messages.push_back(t.GetFunction("OnMessage"));
      t.Push(L);
      tableRefs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
      updates.back().Push(L);
      fnRefs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
  }
};

void HandleCalls(benchmark::State& state) {
  Objects o;
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) o.updates[i].Call(o.tables[i], 0.016);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
// Times are recorded in the benchmark's own unit, so both sides of a ratio need the same one: 1 ms
// over 1000 us would come out as 0.001, not 1.
BENCHMARK(HandleCalls)->Unit(benchmark::kMicrosecond);

// A string argument, as a received message is passed: pushing it allocates,
// so it is pushed inside the protected call.
void HandleCallsWithString(benchmark::State& state) {
  Objects o;
  const std::string payload(64, 'x');
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) o.messages[i].Call(o.tables[i], std::string_view(payload));
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(HandleCallsWithString)->Unit(benchmark::kMicrosecond);

void RawPcallLoop(benchmark::State& state) {
  Objects o;
  lua_State* L = o.env.State();
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, o.fnRefs[i]);
      lua_rawgeti(L, LUA_REGISTRYINDEX, o.tableRefs[i]);
      lua_pushnumber(L, 0.016);
      // A successful call consumes the function and both arguments and leaves nothing, but a
      // failed one leaves an error value that must be popped to keep the stack level.
      if (lua_pcall(L, 2, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(RawPcallLoop)->Unit(benchmark::kMicrosecond);

// The floor of a handle call: the same loop with the traceback message
// handler that every native-to-Lua call carries, so errors reach native code
// with their traceback. Kept at one stack slot for the whole loop, as the
// handle calls of the frame loop have it.
int RawTraceback(lua_State* L) {
  // Level 1 starts the trace at the function that raised the error, leaving out this handler. An
  // error value that is neither string nor number gives a null message, which luaL_traceback
  // accepts.
  luaL_traceback(L, L, lua_tostring(L, 1), 1);
  return 1;
}

void RawPcallTracebackLoop(benchmark::State& state) {
  Objects o;
  lua_State* L = o.env.State();
  lua_pushcfunction(L, &RawTraceback);
  // An absolute index keeps naming the handler while the function and its arguments are pushed
  // above it; a relative one would shift with each push.
  const int handler = lua_gettop(L);
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, o.fnRefs[i]);
      lua_rawgeti(L, LUA_REGISTRYINDEX, o.tableRefs[i]);
      lua_pushnumber(L, 0.016);
      if (lua_pcall(L, 2, 0, handler) != LUA_OK) lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(RawPcallTracebackLoop)->Unit(benchmark::kMicrosecond);

void RawCallLoop(benchmark::State& state) {
  Objects o;
  lua_State* L = o.env.State();
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, o.fnRefs[i]);
      lua_rawgeti(L, LUA_REGISTRYINDEX, o.tableRefs[i]);
      lua_pushnumber(L, 0.016);
      // Nothing catches an error here, so this loop relies on OnUpdate only adding numbers.
      lua_call(L, 2, 0);
    }
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(RawCallLoop)->Unit(benchmark::kMicrosecond);

struct Adder {
  int total = 0;
  int Add(int a, int b) { return total += a + b; }
  int Total() const { return total; }
};
// Reaches Add and Total through its base, as most bound classes reach most members.
struct SubAdder : Adder {};

// The hand-written binding in the usual form: a full userdata whose metatable's
// __index is a table of lua_CFunctions (as Lua's own io library does it).
Adder* CheckAdder(lua_State* L) { return *static_cast<Adder**>(luaL_checkudata(L, 1, "Bench.RawAdder")); }

int RawAdd(lua_State* L) {
  Adder* a = CheckAdder(L);
  // The colon call puts the object in argument 1, so the operands start at 2.
  lua_Integer x = luaL_checkinteger(L, 2), y = luaL_checkinteger(L, 3);
  lua_pushinteger(L, a->Add(static_cast<int>(x), static_cast<int>(y)));
  return 1;
}

int RawTotal(lua_State* L) {
  Adder* a = CheckAdder(L);
  lua_pushinteger(L, a->Total());
  return 1;
}

// The loop runs inside Lua, so one native entry is spread over ten million calls back and hardly
// shows in the time.
constexpr int kLuaLoop = 10'000'000;

struct Scripted {
  bc::lua::Env env;
  Adder raw;
  Scripted() {
    bc::lua::Class<Adder>(env, "Bench.Adder").Constructor<>().Method("Add", &Adder::Add).Property("Total", &Adder::Total);
    bc::lua::Class<SubAdder>(env, "Bench.SubAdder").Constructor<>().Base<Adder>();
    env.DoString("bound = Bench.Adder(); sub = Bench.SubAdder()");
    lua_State* L = env.State();
    *static_cast<Adder**>(lua_newuserdatauv(L, sizeof(Adder*), 0)) = &raw;
    luaL_newmetatable(L, "Bench.RawAdder");
    const luaL_Reg methods[] = {{"Add", &RawAdd}, {"Total", &RawTotal}, {nullptr, nullptr}};
    luaL_newlib(L, methods);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "raw");
    // The cheapest call Lua has: a global function on a light userdata.
    lua_pushlightuserdata(L, &raw);
    lua_setglobal(L, "rawlight");
    lua_pushcfunction(L, +[](lua_State* S) -> int {
      auto* a = static_cast<Adder*>(lua_touserdata(S, 1));
      lua_pushinteger(S, a->Add(static_cast<int>(luaL_checkinteger(S, 2)), static_cast<int>(luaL_checkinteger(S, 3))));
      return 1;
    });
    lua_setglobal(L, "rawadd");
  }
  void Run(benchmark::State& state, const char* loop) {
    bc::lua::Function f(env.DoString(std::string("return function(n) local s = 0 for i = 1, n do ") + loop +
                                     " end return s end")
                            .at(0));
    for (auto _ : state) benchmark::DoNotOptimize(f.Call<lua_Integer>(kLuaLoop));
    state.SetItemsProcessed(state.iterations() * kLuaLoop);
  }
};

void BoundMethod(benchmark::State& state) { Scripted().Run(state, "s = bound:Add(i, 1)"); }
BENCHMARK(BoundMethod)->Unit(benchmark::kMillisecond);
void RawMethod(benchmark::State& state) { Scripted().Run(state, "s = raw:Add(i, 1)"); }
BENCHMARK(RawMethod)->Unit(benchmark::kMillisecond);
void RawGlobalFunction(benchmark::State& state) { Scripted().Run(state, "s = rawadd(rawlight, i, 1)"); }
BENCHMARK(RawGlobalFunction)->Unit(benchmark::kMillisecond);
void BoundProperty(benchmark::State& state) { Scripted().Run(state, "s = bound.Total"); }
BENCHMARK(BoundProperty)->Unit(benchmark::kMillisecond);
void RawProperty(benchmark::State& state) { Scripted().Run(state, "s = raw:Total()"); }
BENCHMARK(RawProperty)->Unit(benchmark::kMillisecond);
void InheritedMethod(benchmark::State& state) { Scripted().Run(state, "s = sub:Add(i, 1)"); }
BENCHMARK(InheritedMethod)->Unit(benchmark::kMillisecond);
void InheritedProperty(benchmark::State& state) { Scripted().Run(state, "s = sub.Total"); }
BENCHMARK(InheritedProperty)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {
                                  {"handle call / raw lua_pcall loop", {"HandleCalls"}, {"RawPcallLoop"}, 1.2},
                                  // The floor: every handle call is protected and carries the traceback handler.
                                  {"handle call / raw lua_pcall loop with traceback handler", {"HandleCalls"}, {"RawPcallTracebackLoop"}, 1.1},
                                  // Protection alone costs more than a goal could leave: shown for reference.
                                  {"handle call / raw lua_call loop", {"HandleCalls"}, {"RawCallLoop"}, 0},
                                  // What protection alone costs: the part of the line above no handle can avoid.
                                  {"raw lua_pcall loop / raw lua_call loop", {"RawPcallLoop"}, {"RawCallLoop"}, 0},
                                  {"bound method / hand-written lua_CFunction", {"BoundMethod"}, {"RawMethod"}, 1.5},
                                  {"bound property / hand-written lua_CFunction", {"BoundProperty"}, {"RawProperty"}, 1.5},
                                  {"bound method / global function on a light userdata", {"BoundMethod"}, {"RawGlobalFunction"}, 0},
                              });
}
