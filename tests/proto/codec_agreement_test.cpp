// The pb module writes and reads the wire form itself; here it is held
// against the runtime (through the message binding) on every message type
// with every field set.
#include "proto_lua_fixture.h"

// For each message type in the four schema files, build() makes a plain table and a Ptm message
// with the same content. pb.encode must then give the same bytes as the message, the runtime must
// read those bytes back to an equal message, and pb.decode must return the table.
TEST_F(ProtoLua, PbAgreesWithTheRuntimeOnEveryMessageType) {
  // Table keys are the schema's field names while messages take the property names, hence f.Name
  // beside f.PropertyName. Message fields are left out at depth 2, which ends the recursion for
  // types that contain themselves. Maps of scalars get two keys, so entry order counts in the byte
  // comparison too. In samples, uint64 = -2 is the Lua integer with the bits of 2^64 - 2. same()
  // walks both tables, so a key found on one side only is an error as well. The final count pins
  // the number of types visited: adding a message to these files means raising 115.
  EXPECT_EQ(Eval<int>(R"(
    local samples = {
      int32 = -7, sint32 = -7, sfixed32 = -7, int64 = -9000000000, sint64 = -5, sfixed64 = -6,
      uint32 = 4000000000, fixed32 = 4000000000, uint64 = -2, fixed64 = 77,
      float = 1.5, double = -2.25, bool = true, string = 'h\u{e9}llo', bytes = '\0\255\1', enum = 3,
    }
    -- A plain table and the same content as a Ptm message, every field set.
    local function build(d, depth)
      local t, m = {}, Ptm[d.Name]()
      for _, f in ipairs(d.Fields) do
        local value, msgValue
        if f.IsMap then
          local kf, vf = f.MessageType:FindFieldByNumber(1), f.MessageType:FindFieldByNumber(2)
          local k1, k2 = samples[kf.FieldType], kf.FieldType == 'string' and 'a' or 1
          value = {[k1] = samples[vf.FieldType], [k2] = samples[vf.FieldType]}
          msgValue = value
        elseif f.FieldType == 'message' then
          if depth < 2 then
            local st, sm = build(f.MessageType, depth + 1)
            if f.IsRepeated then value, msgValue = {st, st}, {sm, sm} else value, msgValue = st, sm end
          end
        elseif f.IsRepeated then
          value = {samples[f.FieldType], samples[f.FieldType]}
          msgValue = value
        else
          value = samples[f.FieldType]
          msgValue = value
        end
        if value ~= nil then
          t[f.Name] = value
          m[f.PropertyName] = msgValue
        end
      end
      return t, m
    end
    local function same(a, b, path)
      if type(a) ~= type(b) then error(path .. ': ' .. tostring(a) .. ' vs ' .. tostring(b)) end
      if type(a) ~= 'table' then
        if a ~= b then error(path .. ': ' .. tostring(a) .. ' vs ' .. tostring(b)) end
        return
      end
      for k, v in pairs(a) do same(v, b[k], path .. '.' .. tostring(k)) end
      for k in pairs(b) do if a[k] == nil then error(path .. ': extra ' .. tostring(k)) end end
    end
    local n = 0
    for _, r in ipairs{Ptm.BaseMsgReflection, Ptm.CommonReflection, Ptm.GameReflection, Ptm.RpcMsgReflection} do
      for _, d in ipairs(r.Descriptor.MessageTypes) do
        local t, m = build(d, 0)
        local bytes = pb.encode(d.FullName, t)
        assert(bytes == m:ToByteArray(), d.Name .. ': pb.encode differs from the runtime')
        assert(Ptm[d.Name].Parser:ParseFrom(bytes) == m, d.Name .. ': runtime reads pb bytes differently')
        local back = pb.decode(d.FullName, m:ToByteArray())
        same(back, t, d.Name)
        n = n + 1
      end
    end
    return n)"),
            115);
}
