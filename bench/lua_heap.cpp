// The Lua heap of one client's machine once every binding is registered, as a
// swarm client starts it (no reference texts), and how long registering takes.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/lua_bindings.h"
#include "platform/lua/lua_binding.h"

namespace {

double HeapKiB(lua_State* L) {
  lua_gc(L, LUA_GCCOLLECT);
  return lua_gc(L, LUA_GCCOUNT) + lua_gc(L, LUA_GCCOUNTB) / 1024.0;
}

void RegisteredHeap(benchmark::State& state) {
  double kib = 0;
  for (auto _ : state) {
    bc::lua::Env env(bc::lua::Env::Documentation::Skip);
    bc::app::RegisterAllBindings(env);
    state.PauseTiming();
    kib = HeapKiB(env.State());
    state.ResumeTiming();
  }
  state.counters["lua_heap_KiB"] = kib;
}
BENCHMARK(RegisteredHeap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
