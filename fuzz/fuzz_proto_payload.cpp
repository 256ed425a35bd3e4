// Server payloads into the two script paths: pb.decode(name, bytes) and
// Ptm.<Name>.Parser:ParseFrom(bytes). The first input byte picks the message
// type, the rest is the payload. Both paths must agree on what is a valid
// message, bad payloads must come back as Lua errors naming the type, and
// whatever decodes must encode and decode again to the same content on
// either side.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <google/protobuf/stubs/logging.h>

#include "platform/lua/lua_binding.h"
#include "proto/lua_proto.h"

using bc::proto::RegisterProtoBindings;

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

// One type of every field shape: nested and repeated messages, packed
// integers and floats, maps with integer keys and bytes or float values,
// enumerations, 64-bit integers, doubles, strings.
constexpr const char* kCheck = R"lua(
pb = require 'pb'
local names = {
  'MoveUpdate', 'RankBoardResp', 'ThrowDiceResp', 'EnterCellOk', 'AOISyncUserState', 'EntityAOIS',
  'StockPriceResp', 'ReportCellLoad', 'StockDayHistroyResp', 'DealStockResp', 'IntoNodeResp',
  'RectInfo', 'ServerError', 'PlayerLogin', 'SyncFriendApplyList', 'EnterAOI',
}

-- Equal contents: NaN equals NaN, the sign of a zero and integer versus float count.
local function same(a, b, path)
  if type(a) ~= type(b) then error(path .. ': ' .. type(a) .. ' vs ' .. type(b), 0) end
  if type(a) == 'table' then
    for k, v in pairs(a) do same(v, b[k], path .. '.' .. tostring(k)) end
    for k in pairs(b) do
      if a[k] == nil then error(path .. ': extra key ' .. tostring(k), 0) end
    end
  elseif type(a) == 'number' then
    local equal = math.type(a) == math.type(b) and
      ((a ~= a and b ~= b) or (a == b and (a ~= 0 or math.type(a) == 'integer' or 1 / a == 1 / b)))
    if not equal then error(path .. ': ' .. string.format('%q', a) .. ' vs ' .. string.format('%q', b), 0) end
  elseif a ~= b then
    error(path .. ': ' .. tostring(a) .. ' vs ' .. tostring(b), 0)
  end
end

local function refusal(path, name, err)
  if type(err) ~= 'string' or not err:find('ptm.' .. name .. ': ', 1, true) then
    error(path .. ' refused without naming ptm.' .. name .. ': ' .. tostring(err), 0)
  end
end

function names_count() return #names end

function check(index, bytes)
  local name = names[index]
  local cls = Ptm[name]
  local okT, t = pcall(pb.decode, name, bytes)
  local okM, m = pcall(cls.Parser.ParseFrom, cls.Parser, bytes)
  local merged = cls()
  local okG, g = pcall(merged.MergeFrom, merged, bytes)
  if okT ~= okM or okM ~= okG then
    error(name .. ': pb.decode ' .. (okT and 'accepts' or 'refuses (' .. tostring(t) .. ')') ..
          ', ParseFrom ' .. (okM and 'accepts' or 'refuses (' .. tostring(m) .. ')') ..
          ', MergeFrom ' .. (okG and 'accepts' or 'refuses (' .. tostring(g) .. ')'), 0)
  end
  if not okT then
    refusal('pb.decode', name, t)
    refusal('ParseFrom', name, m)
    refusal('MergeFrom', name, g)
    if merged:CalculateSize() ~= 0 then error(name .. ': a refused MergeFrom left content behind', 0) end
    return false
  end
  if merged ~= m then error(name .. ': MergeFrom into an empty message differs from ParseFrom', 0) end

  -- The pb table encodes and decodes to itself.
  local encoded = pb.encode(name, t)
  same(t, pb.decode(name, encoded), name .. ' (pb round trip)')
  -- Each side reads the other's bytes to the same content.
  same(pb.decode(name, m:ToByteArray()), t, name .. ' (pb reading the runtime)')
  local fromPb = cls.Parser:ParseFrom(encoded)
  same(pb.decode(name, fromPb:ToByteArray()), t, name .. ' (runtime reading pb)')
  -- The message keeps what it read, unknown fields too.
  if cls.Parser:ParseFrom(m:ToByteArray()) ~= m then error(name .. ': message round trip differs', 0) end
  if m:CalculateSize() ~= #m:ToByteArray() then error(name .. ': CalculateSize is not the written size', 0) end
  return true
end
)lua";

struct Harness {
  bc::lua::Env env;
  bc::lua::Function check;
  long count = 0;

  Harness() {
    // The runtime logs every refused UTF-8 string itself; not wanted per input.
    google::protobuf::SetLogHandler(nullptr);
    RegisterProtoBindings(env);
    env.DoString(kCheck, "fuzz_proto_payload");
    check = env.Globals().GetFunction("check");
    count = env.Globals().GetFunction("names_count").Call<long>();
  }
};

Harness& TheHarness() {
  static Harness h;
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Harness& h = TheHarness();
  const long index = data[0] % h.count + 1;
  try {
    h.check.Call<bool>(index, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "payload check failed: %s\n", e.what());
    std::abort();
  }
  h.env.Step();
  return 0;
}
