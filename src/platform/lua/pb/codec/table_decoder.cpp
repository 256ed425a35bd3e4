// The wire form straight to plain Lua tables, driven by the cached field
// information. What the runtime accepts is the reference: a payload this
// decoder refuses is explained by the same scanner as everywhere else.
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/lua/pb/codec/field_value.h"
#include "platform/lua/pb/codec/payload.h"
#include "platform/lua/pb/lua_guard.h"
#include "platform/lua/pb/pb_state.h"

namespace bc::lua::pb {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::io::CodedInputStream;
using WFL = google::protobuf::internal::WireFormatLite;
using Kind = FieldInfo::Kind;

// Builds nested Lua tables by recursion, keeping its working values on the Lua stack. A method
// that returns false may leave extra slots behind; PushDecoded resets the stack after a failure.
// Positions such as tbl and keys are absolute indexes, so they stay correct while values are
// pushed above them.
class Decoder {
 public:
  explicit Decoder(lua_State* L) : L(L) {}

  // Decodes into the table on top of the stack; false when the bytes are not
  // a valid message (the caller explains why).
  bool Message(const uint8_t* p, int size, const TypeInfo* t, bool fresh, int depth) {
    if (depth > kMaxCodecDepth) return false;
    // Lua does not grow the stack for C code by itself, so each nesting level asks for its own
    // slots.
    luaL_checkstack(L, 8, "pb.decode");
    int tbl = lua_gettop(L);
    // This table holds, at fi.index + 1, the key under which a field is stored in the result.
    PushRef(L, t->keysRef);
    int keys = tbl + 1;
    // The list being filled stays in this slot while its elements come in a row.
    lua_pushnil(L);
    // Position -1 matches no field, so the first list element always opens its list.
    int open = tbl + 2, openPos = -1;
    lua_Integer openCount = 0;
    // In a fresh table the fields that do not arrive get their defaults at
    // the end; a table merged into already has them.
    bool small[64];
    std::vector<char> large;
    bool* seen = small;
    // Up to 64 fields the flags fit in the local array. When merging they stay uninitialized,
    // which is fine because firstTime tests fresh first and Defaults is not called.
    if (fresh && t->fields.size() > 64) {
      large.assign(t->fields.size(), 0);
      // The flags live in large, so it must not be resized or destroyed while seen is in use.
      seen = reinterpret_cast<bool*>(large.data());
    } else if (fresh) {
      std::fill(small, small + t->fields.size(), false);
    }
    // True once per field in a fresh table, meaning its table has yet to be created. It is false
    // throughout a merge, where the earlier pass has already created the lists and maps.
    auto firstTime = [&](int pos) {
      if (!fresh || seen[pos]) return false;
      seen[pos] = true;
      return true;
    };
    // Makes the list of field pos the open one. For elements arriving as A A B A, the second A
    // costs no lookup, while the last one fetches A's list again and continues after its two
    // elements.
    auto openList = [&](int pos, const FieldInfo& fi) {
      if (openPos == pos) return;
      PushList(tbl, keys, fi, firstTime(pos));
      lua_replace(L, open);
      openPos = pos;
      // The length can serve as the count because elements are stored from 1 without gaps.
      openCount = static_cast<lua_Integer>(lua_rawlen(L, open));
    };
    CodedInputStream in(p, size);
    while (true) {
      if (in.CurrentPosition() == size) break;
      uint32_t tag;
      // A non-null result is an error text; it is dropped here because PushDecoded has the scanner
      // find the reason.
      if (ReadFieldTag(in, tag)) return false;
      int pos = t->FieldFor(static_cast<int>(tag >> 3));
      if (pos < 0) {
        // Unknown fields are checked for form but leave no trace in the table.
        if (!SkipFieldValue(in, tag)) return false;
        continue;
      }
      const FieldInfo& fi = t->fields[pos];
      int wt = static_cast<int>(tag & 7);
      // The last condition keeps repeated strings and bytes out: for them wire type 2 is one
      // element, not a run.
      bool packedRun = wt == 2 && fi.kind == Kind::RepeatedScalar && fi.wireType != 2;
      if (wt != fi.wireType && !packedRun) return false;
      switch (fi.kind) {
        case Kind::Scalar:
          if (fresh) seen[pos] = true;
          lua_rawgeti(L, keys, fi.index + 1);
          if (!Value(in, fi)) return false;
          if (lua_isnil(L, -1)) lua_pop(L, 2);  // an unknown closed-enum number: not a value
          else lua_rawset(L, tbl);
          break;
        case Kind::Message: {
          const uint8_t* body;
          int len;
          if (!Delimited(in, body, len)) return false;
          // The key goes below the value on the stack, the order lua_rawset expects after the
          // nested call.
          lua_rawgeti(L, keys, fi.index + 1);
          bool merge = false;
          if (!firstTime(pos)) {
            lua_pushvalue(L, -1);
            merge = lua_rawget(L, tbl) == LUA_TTABLE;  // a second occurrence merges into the first
            if (!merge) lua_pop(L, 1);
          }
          if (!merge) lua_createtable(L, 0, static_cast<int>(fi.sub->fields.size()));
          // A merged table is not fresh, so fields missing from the second occurrence keep what
          // the first one gave them.
          if (!Message(body, len, fi.sub, !merge, depth + 1)) return false;
          lua_rawset(L, tbl);
          break;
        }
        case Kind::RepeatedScalar: {
          openList(pos, fi);
          int list = open;
          lua_Integer& n = openCount;
          if (packedRun) {
            const uint8_t* body;
            int len;
            if (!Delimited(in, body, len)) return false;
            // A separate stream over the run makes a value that crosses its end fail instead of
            // eating into the next field.
            CodedInputStream run(body, len);
            while (run.CurrentPosition() < len) {
              if (!Value(run, fi)) return false;
              // A dropped value does not advance the count, so the list gets no holes.
              if (lua_isnil(L, -1)) lua_pop(L, 1);
              else lua_rawseti(L, list, ++n);
            }
          } else {
            if (!Value(in, fi)) return false;
            if (lua_isnil(L, -1)) lua_pop(L, 1);
            else lua_rawseti(L, list, ++n);
          }
          break;
        }
        case Kind::RepeatedMessage: {
          const uint8_t* body;
          int len;
          if (!Delimited(in, body, len)) return false;
          openList(pos, fi);
          lua_createtable(L, 0, static_cast<int>(fi.sub->fields.size()));
          // Each element is a message of its own and starts fresh; only singular message fields
          // merge.
          if (!Message(body, len, fi.sub, true, depth + 1)) return false;
          lua_rawseti(L, open, ++openCount);
          break;
        }
        case Kind::Map: {
          const uint8_t* body;
          int len;
          if (!Delimited(in, body, len)) return false;
          // The map goes on top of the stack for Entry and is popped afterwards. The open slot is
          // not used, so a list being filled remains open.
          PushList(tbl, keys, fi, firstTime(pos));
          if (!Entry(body, len, fi, depth)) return false;
          lua_pop(L, 1);
          break;
        }
      }
    }
    // Must come before the stack is cut back, because the defaults still need the keys table.
    if (fresh) Defaults(tbl, keys, t, seen);
    // Drops the keys table and the open list, leaving the finished table on top as the caller had
    // it.
    lua_settop(L, tbl);
    return true;
  }

 private:
  // Pushes the table of a repeated or map field, creating it on first use.
  void PushList(int tbl, int keys, const FieldInfo& fi, bool create) {
    // Both branches leave the field's table on top. On creation a copy goes into tbl, since
    // lua_rawset pops the value it stores.
    if (create) {
      lua_newtable(L);
      lua_rawgeti(L, keys, fi.index + 1);
      lua_pushvalue(L, -2);
      lua_rawset(L, tbl);
    } else {
      lua_rawgeti(L, keys, fi.index + 1);
      lua_rawget(L, tbl);
    }
  }

  // Fills in the fields that did not arrive, or all of them when seen is null. The flags are
  // written by position and read by fi.index, so index must equal the field's place in t->fields.
  void Defaults(int tbl, int keys, const TypeInfo* t, const bool* seen = nullptr) {
    for (const FieldInfo& fi : t->fields) {
      if (seen && seen[fi.index]) continue;
      const FieldDescriptor* f = fi.fd;
      switch (fi.kind) {
        // The continue skips the store below as well, for which nothing has been pushed.
        case Kind::Message: continue;  // unset stays nil
        case Kind::RepeatedScalar:
        case Kind::RepeatedMessage:
        case Kind::Map:
          lua_rawgeti(L, keys, fi.index + 1);
          lua_newtable(L);
          break;
        case Kind::Scalar:
          lua_rawgeti(L, keys, fi.index + 1);
          PushDefault(f);
          break;
      }
      lua_rawset(L, tbl);
    }
  }

  // Pushes the default declared in the schema: a proto2 field with default 5 gives 5, a number
  // without one gives 0.
  void PushDefault(const FieldDescriptor* f) {
    switch (f->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32: lua_pushinteger(L, f->default_value_int32()); break;
      case FieldDescriptor::CPPTYPE_INT64: lua_pushinteger(L, f->default_value_int64()); break;
      case FieldDescriptor::CPPTYPE_UINT32: lua_pushinteger(L, f->default_value_uint32()); break;
      case FieldDescriptor::CPPTYPE_UINT64: lua_pushinteger(L, static_cast<lua_Integer>(f->default_value_uint64())); break;
      case FieldDescriptor::CPPTYPE_DOUBLE: lua_pushnumber(L, f->default_value_double()); break;
      case FieldDescriptor::CPPTYPE_FLOAT: lua_pushnumber(L, f->default_value_float()); break;
      case FieldDescriptor::CPPTYPE_BOOL: lua_pushboolean(L, f->default_value_bool()); break;
      case FieldDescriptor::CPPTYPE_ENUM: lua_pushinteger(L, f->default_value_enum()->number()); break;
      case FieldDescriptor::CPPTYPE_STRING: {
        const std::string& s = f->default_value_string();
        lua_pushlstring(L, s.data(), s.size());
        break;
      }
      case FieldDescriptor::CPPTYPE_MESSAGE: lua_pushnil(L); break;
    }
  }

  // Reads a length and hands out a pointer to the bytes without copying. This works because the
  // streams here lie over one flat array, so the direct buffer holds everything that is left. The
  // pointer is good only as long as the payload.
  static bool Delimited(CodedInputStream& in, const uint8_t*& body, int& len) {
    uint32_t n;
    const void* data = nullptr;
    int avail;
    if (ReadFieldLength(in, n)) return false;
    // With nothing left there is no buffer. Zero available bytes still let an empty body at the
    // very end pass, with a null pointer and length 0.
    if (!in.GetDirectBufferPointer(&data, &avail)) avail = 0;
    if (n > static_cast<uint32_t>(avail)) return false;
    body = static_cast<const uint8_t*>(data);
    len = static_cast<int>(n);
    // GetDirectBufferPointer does not move the stream, so the body has to be skipped by hand.
    in.Skip(len);
    return true;
  }

  // Pushes one value (nil for a closed enumeration's unknown number).
  bool Value(CodedInputStream& in, const FieldInfo& fi) {
    const FieldDescriptor* f = fi.fd;
    uint64_t v = 0;
    uint32_t v32 = 0;
    switch (f->type()) {
      case FieldDescriptor::TYPE_INT32:
        if (!in.ReadVarint64(&v)) return false;
        // A negative int32 is sent as a 64-bit varint; keeping the low 32 bits turns the ten-byte
        // form of -1 back into -1.
        lua_pushinteger(L, static_cast<int32_t>(v));
        return true;
      case FieldDescriptor::TYPE_ENUM:
        if (!in.ReadVarint64(&v)) return false;
        if (fi.closedEnum && !f->enum_type()->FindValueByNumber(static_cast<int32_t>(v))) lua_pushnil(L);
        else lua_pushinteger(L, static_cast<int32_t>(v));
        return true;
      case FieldDescriptor::TYPE_UINT32:
        if (!in.ReadVarint64(&v)) return false;
        // Only the low 32 bits count: 2^32 + 5 reads as 5.
        lua_pushinteger(L, static_cast<uint32_t>(v));
        return true;
      case FieldDescriptor::TYPE_INT64:
      case FieldDescriptor::TYPE_UINT64:
        if (!in.ReadVarint64(&v)) return false;
        lua_pushinteger(L, static_cast<lua_Integer>(v));
        return true;
      case FieldDescriptor::TYPE_SINT32:
        if (!in.ReadVarint64(&v)) return false;
        // Zigzag alternates the signs, so 1 is -1, 2 is 1 and 3 is -2.
        lua_pushinteger(L, WFL::ZigZagDecode32(static_cast<uint32_t>(v)));
        return true;
      case FieldDescriptor::TYPE_SINT64:
        if (!in.ReadVarint64(&v)) return false;
        lua_pushinteger(L, WFL::ZigZagDecode64(v));
        return true;
      case FieldDescriptor::TYPE_BOOL:
        if (!in.ReadVarint64(&v)) return false;
        // Compares all 64 bits; a cast to a narrower integer would read 2^32 as false.
        lua_pushboolean(L, v != 0);
        return true;
      case FieldDescriptor::TYPE_FIXED32:
        if (!in.ReadLittleEndian32(&v32)) return false;
        lua_pushinteger(L, v32);
        return true;
      case FieldDescriptor::TYPE_SFIXED32:
        if (!in.ReadLittleEndian32(&v32)) return false;
        // The same four bytes FF FF FF FF give -1 here and 4294967295 for fixed32 above.
        lua_pushinteger(L, static_cast<int32_t>(v32));
        return true;
      case FieldDescriptor::TYPE_FLOAT: {
        if (!in.ReadLittleEndian32(&v32)) return false;
        float fl;
        // Reinterprets the bits; a plain conversion would turn the bit pattern into a number.
        std::memcpy(&fl, &v32, 4);
        lua_pushnumber(L, fl);
        return true;
      }
      case FieldDescriptor::TYPE_FIXED64:
      case FieldDescriptor::TYPE_SFIXED64:
        if (!in.ReadLittleEndian64(&v)) return false;
        lua_pushinteger(L, static_cast<lua_Integer>(v));
        return true;
      case FieldDescriptor::TYPE_DOUBLE: {
        if (!in.ReadLittleEndian64(&v)) return false;
        double d;
        std::memcpy(&d, &v, 8);
        lua_pushnumber(L, d);
        return true;
      }
      case FieldDescriptor::TYPE_STRING:
      case FieldDescriptor::TYPE_BYTES: {
        const uint8_t* body;
        int len;
        if (!Delimited(in, body, len)) return false;
        std::string_view s(reinterpret_cast<const char*>(body), static_cast<size_t>(len));
        if (fi.utf8 && !IsValidUtf8(s)) return false;
        lua_pushlstring(L, s.data(), s.size());
        return true;
      }
      default: return false;  // groups
    }
  }

  // One map entry into the map table on top; a missing key or value is its default.
  bool Entry(const uint8_t* p, int size, const FieldInfo& fi, int depth) {
    // Relies on the entry type listing its key first and its value second.
    const FieldInfo& kf = fi.sub->fields[0];
    const FieldInfo& vf = fi.sub->fields[1];
    int map = lua_gettop(L);
    // The key sits at map + 1 and the value at map + 2, so a field number of 1 or 2 is also its
    // slot offset. Starting from defaults covers entries that leave one out.
    PushDefault(kf.fd);
    // Nil marks a message value that has not arrived, which the check after the loop looks for.
    if (vf.kind == Kind::Message) lua_pushnil(L);
    else PushDefault(vf.fd);
    CodedInputStream in(p, size);
    while (true) {
      if (in.CurrentPosition() == size) break;
      uint32_t tag;
      if (ReadFieldTag(in, tag)) return false;
      int number = static_cast<int>(tag >> 3), wt = static_cast<int>(tag & 7);
      if (number != 1 && number != 2) {
        if (!SkipFieldValue(in, tag)) return false;
        continue;
      }
      const FieldInfo& ef = number == 1 ? kf : vf;
      if (wt != ef.wireType) return false;
      if (ef.kind == Kind::Message) {
        const uint8_t* body;
        int len;
        if (!Delimited(in, body, len)) return false;
        // A table in the slot means the value came earlier in this entry, so the second occurrence
        // merges into it.
        bool merge = lua_type(L, map + 2) == LUA_TTABLE;
        if (!merge) lua_createtable(L, 0, static_cast<int>(ef.sub->fields.size()));
        else lua_pushvalue(L, map + 2);
        if (!Message(body, len, ef.sub, !merge, depth + 1)) return false;
        lua_replace(L, map + 2);
      } else {
        // A key or value that comes twice replaces the earlier one.
        if (!Value(in, ef)) return false;
        if (lua_isnil(L, -1)) lua_pop(L, 1);
        else lua_replace(L, map + number);
      }
    }
    if (lua_isnil(L, map + 2)) {  // an entry without its message value holds an empty one
      lua_createtable(L, 0, 0);
      PushRef(L, vf.sub->keysRef);
      // The new table and its keys table are the top two slots, in the order Defaults takes them;
      // no flags are passed, so it fills in each field that has a default.
      Defaults(lua_gettop(L) - 1, lua_gettop(L), vf.sub);
      lua_pop(L, 1);
      lua_replace(L, map + 2);
    }
    // Pops key and value and leaves the map on top. A later entry with the same key overwrites
    // this one.
    lua_rawset(L, map);
    return true;
  }

  lua_State* L;
};

}  // namespace

// Leaves one new table on the stack on success. On failure it restores the stack and throws
// PayloadError.
void PushDecoded(lua_State* L, PbState& st, TypeInfo* t, std::string_view bytes) {
  const std::string& name = t->d->full_name();
  // Has to come before the casts to int below and in ExplainBadPayload.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) throw PayloadError(name + ": payload too large");
  int top = lua_gettop(L);
  lua_createtable(L, 0, static_cast<int>(t->fields.size()));
  if (Decoder(L).Message(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), t, true, 0)) return;
  // The decoder may stop halfway with partly built tables on the stack; cutting back to top
  // discards them.
  lua_settop(L, top);
  // The bytes are walked a second time only after a failure, so valid payloads do not pay for the
  // error text. If the scan finds nothing wrong, a general message is used.
  std::string why = ExplainBadPayload(t->d, bytes);
  throw PayloadError(name + ": " + (why.empty() ? "the payload does not parse as this message" : why));
}

}  // namespace bc::lua::pb
