// pb.encode / pb.decode beside lua-cjson on a Lua table of the same content,
// and beside the generated C++ classes, for MoveUpdate and a RankBoardResp of
// 50 items. Each Lua measurement runs 100 operations inside one Lua loop, so
// the native-to-Lua call costs nothing that differs between the two.
#include <benchmark/benchmark.h>

#include <string>

#include "support/bench_ratio.h"
#include "game.pb.h"
#include "platform/lua/lua_binding.h"
#include "proto/lua_proto.h"

using bc::proto::RegisterProtoBindings;

namespace {

// Must equal the 100 spelled out in the Lua text below. Lua loops by that number while C++
// computes items per second from this one, so changing just one would falsify the rates.
constexpr int kOpsPerCall = 100;

// Builds the tables, then encodes each once so the decode loops have input. loop returns a closure
// with its data already looked up, leaving only the library call and its lookup in the loop, the
// same for both libraries. When cjson is found neither on the cpath nor at the listed places it is
// nil, and no JSON is prepared.
const char* kSetup = R"(
  pb = require 'pb'
  local path = package.searchpath('cjson', package.cpath)
  for _, p in ipairs{'/usr/lib/x86_64-linux-gnu/lua/5.4/cjson.so', '/usr/lib/aarch64-linux-gnu/lua/5.4/cjson.so',
                     '/usr/local/lib/lua/5.4/cjson.so'} do
    if path then break end
    local f = io.open(p) if f then f:close() path = p end
  end
  cjson = path and assert(package.loadlib(path, 'luaopen_cjson'))() or nil

  data = {
    MoveUpdate = {EntityID = 123456789, Pos = {x = 1.5, y = 2.25, z = -3.75}, Rota = {x = 0, y = 90.5, z = 0},
                  Stoped = true, Timestamp = 12.5, Velocity = {x = 0.5, y = 0, z = -0.25}},
    RankBoardResp = {Items = {}},
  }
  for i = 1, 50 do
    data.RankBoardResp.Items[i] = {Index = i, Money = 1000 * i, UserName = 'player' .. i, EntityID = 1000000000 + i}
  end
  wire, json = {}, {}
  for name, t in pairs(data) do
    wire[name] = pb.encode(name, t)
    if cjson then json[name] = cjson.encode(t) end
  end

  function loop(op, name)
    local t, w, j = data[name], wire[name], json[name]
    local n = )" "100" R"(
    if op == 'pb.encode' then return function() for _ = 1, n do pb.encode(name, t) end end end
    if op == 'pb.decode' then return function() for _ = 1, n do pb.decode(name, w) end end end
    if op == 'cjson.encode' then return function() for _ = 1, n do cjson.encode(t) end end end
    if op == 'cjson.decode' then return function() for _ = 1, n do cjson.decode(j) end end end
  end
)";

struct Lua {
  bc::lua::Env env;
  Lua() {
    // The bindings come first, because the script begins with require 'pb' and encodes with it
    // straight away.
    RegisterProtoBindings(env);
    env.DoString(kSetup, "proto_codec_setup");
  }
  bool HasCjson() { return !env.Globals().Get<bc::lua::Ref>("cjson").IsNil(); }
  // Runs the Lua function loop once and keeps the closure it returns, so choosing the operation is
  // not part of the measured calls.
  bc::lua::Function Loop(const std::string& op, const std::string& name) {
    return bc::lua::Function(env.Globals().GetFunction("loop").Call<bc::lua::Ref>(op, name));
  }
};

// Built on first use and shared by all Lua measurements, so the setup script runs once, and not at
// all when only C++ ones are selected.
Lua& Shared() {
  static Lua lua;
  return lua;
}

void LuaOp(benchmark::State& state, const std::string& op, const std::string& name) {
  Lua& lua = Shared();
  // Only the cjson cases depend on the optional library; the pb cases run without it.
  if (op.rfind("cjson", 0) == 0 && !lua.HasCjson()) {
    state.SkipWithError("lua-cjson not found in the Lua 5.4 cpath");
    return;
  }
  // Fetched before the timed loop starts, which keeps the setup and this lookup out of the
  // figures.
  bc::lua::Function f = lua.Loop(op, name);
  for (auto _ : state) f.Call();
  // One iteration is one call of the closure, that is 100 operations.
  state.SetItemsProcessed(state.iterations() * kOpsPerCall);
  // Outside the timed loop, so its cost doesn't show in the result.
  lua.env.Step();
}

// Mirrors the Lua table. Rota.x, Rota.z and Velocity.y are zero there and left unset here. The
// fractions are exact in binary, so float and Lua's double hold the same values.
ptm::MoveUpdate CppMoveUpdate() {
  ptm::MoveUpdate m;
  m.set_entityid(123456789);
  m.mutable_pos()->set_x(1.5f), m.mutable_pos()->set_y(2.25f), m.mutable_pos()->set_z(-3.75f);
  m.mutable_rota()->set_y(90.5f);
  m.set_stoped(true);
  m.set_timestamp(12.5f);
  m.mutable_velocity()->set_x(0.5f), m.mutable_velocity()->set_z(-0.25f);
  return m;
}

// Uses the same formulas as the Lua loop and must change with it: item 50 has money 50000, name
// player50 and entity 1000000050.
ptm::RankBoardResp CppRankBoard() {
  ptm::RankBoardResp r;
  for (int i = 1; i <= 50; ++i) {
    auto* it = r.add_items();
    it->set_index(i);
    it->set_money(1000 * i);
    it->set_username("player" + std::to_string(i));
    it->set_entityid(1000000000ull + i);
  }
  return r;
}

template <class M>
void CppEncode(benchmark::State& state, M m) {
  std::string out;
  for (auto _ : state) {
    for (int i = 0; i < kOpsPerCall; ++i) {
      // clear keeps the string's capacity, so after the first pass the buffer need not grow and
      // encoding is what gets timed.
      out.clear();
      m.SerializeToString(&out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kOpsPerCall);
}

template <class M>
void CppDecode(benchmark::State& state, M m) {
  std::string bytes = m.SerializeAsString();
  for (auto _ : state) {
    for (int i = 0; i < kOpsPerCall; ++i) {
      // A new message per operation, so building and destroying it is part of the decode time.
      M back;
      back.ParseFromString(bytes);
      benchmark::DoNotOptimize(back);
    }
  }
  state.SetItemsProcessed(state.iterations() * kOpsPerCall);
}


}  // namespace

// The registered name is the function and the case joined by a slash, here
// LuaOp/PbEncode_MoveUpdate. The ratio list in main refers to these names, so renaming a case
// means changing it there as well.
BENCHMARK_CAPTURE(LuaOp, PbEncode_MoveUpdate, "pb.encode", "MoveUpdate");
BENCHMARK_CAPTURE(LuaOp, CjsonEncode_MoveUpdate, "cjson.encode", "MoveUpdate");
// The C++ cases take part in no ratio; they show how far both Lua libraries are from the generated
// classes.
BENCHMARK_CAPTURE(CppEncode, Cpp_MoveUpdate, CppMoveUpdate());
BENCHMARK_CAPTURE(LuaOp, PbDecode_MoveUpdate, "pb.decode", "MoveUpdate");
BENCHMARK_CAPTURE(LuaOp, CjsonDecode_MoveUpdate, "cjson.decode", "MoveUpdate");
BENCHMARK_CAPTURE(CppDecode, Cpp_MoveUpdate, CppMoveUpdate());
BENCHMARK_CAPTURE(LuaOp, PbEncode_RankBoard50, "pb.encode", "RankBoardResp");
BENCHMARK_CAPTURE(LuaOp, CjsonEncode_RankBoard50, "cjson.encode", "RankBoardResp");
BENCHMARK_CAPTURE(CppEncode, Cpp_RankBoard50, CppRankBoard());
BENCHMARK_CAPTURE(LuaOp, PbDecode_RankBoard50, "pb.decode", "RankBoardResp");
BENCHMARK_CAPTURE(LuaOp, CjsonDecode_RankBoard50, "cjson.decode", "RankBoardResp");
BENCHMARK_CAPTURE(CppDecode, Cpp_RankBoard50, CppRankBoard());

// Each entry pairs a measured case with its yardstick and the highest quotient wanted: 400 ns
// against 1000 ns gives 0.4, within 0.5.
int main(int argc, char** argv) {
  // pb must take at most half of cjson's time on the same table.
  return bench::RunWithRatios(
      argc, argv,
      {
          {"pb.encode / cjson.encode, MoveUpdate", {"LuaOp/PbEncode_MoveUpdate"}, {"LuaOp/CjsonEncode_MoveUpdate"}, 0.5},
          {"pb.decode / cjson.decode, MoveUpdate", {"LuaOp/PbDecode_MoveUpdate"}, {"LuaOp/CjsonDecode_MoveUpdate"}, 0.5},
          {"pb.encode / cjson.encode, RankBoardResp 50", {"LuaOp/PbEncode_RankBoard50"}, {"LuaOp/CjsonEncode_RankBoard50"}, 0.5},
          {"pb.decode / cjson.decode, RankBoardResp 50", {"LuaOp/PbDecode_RankBoard50"}, {"LuaOp/CjsonDecode_RankBoard50"}, 0.5},
      });
}
