// Plain Lua tables straight to the wire form, driven by the cached field
// information: no intermediate message and no strings built per field. The
// tests hold the output against the runtime's and protoc's bytes.
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/lua/pb/codec/field_value.h"
#include "platform/lua/pb/lua_guard.h"
#include "platform/lua/pb/pb_state.h"

namespace bc::lua::pb {
namespace {

using google::protobuf::FieldDescriptor;
using WFL = google::protobuf::internal::WireFormatLite;
using Kind = FieldInfo::Kind;

// A problem at some depth of a table; each level on the way up puts its field
// name in front, so the message ends up as "ptm.MoveReq.Pos.x: ...".
struct FieldError {
  std::string path;
  std::string problem;
};

[[noreturn]] void Fail(std::string problem) { throw FieldError{"", std::move(problem)}; }

void Prefix(FieldError& e, const std::string& part) {
  if (e.path.empty()) e.path = part;
  else if (e.path.front() == '[') e.path = part + e.path;
  else e.path = part + "." + e.path;
}

class Encoder {
 public:
  Encoder(lua_State* L, std::string& out) : L(L), out_(out) {}

  void Message(int tbl, const TypeInfo* t) {
    if (++depth_ > kMaxCodecDepth) Fail("tables nested more than 100 deep");
    int base = lua_gettop(L);
    luaL_checkstack(L, 6, "pb.encode");
    PushRef(L, t->indexRef);
    int index = base + 1;
    int slots[64];
    std::vector<int> more;
    int* slot = slots;
    if (t->fields.size() > 64) {
      more.assign(t->fields.size(), 0);
      slot = more.data();
    } else {
      std::fill(slots, slots + t->fields.size(), 0);
    }
    // Each known value stays on the stack until it is written in field order.
    lua_pushnil(L);
    while (lua_next(L, tbl)) {
      if (lua_type(L, -2) != LUA_TSTRING)
        Fail(std::string("field names are strings, got a ") + luaL_typename(L, -2) + " key");
      lua_pushvalue(L, -2);
      lua_Integer pos = lua_rawget(L, index) == LUA_TNUMBER ? lua_tointeger(L, -1) : 0;
      lua_pop(L, 1);
      if (pos == 0) Fail(t->d->full_name() + " has no field '" + lua_tostring(L, -2) + "'");
      lua_insert(L, -2);
      slot[pos - 1] = lua_gettop(L) - 1;
      luaL_checkstack(L, 4, "pb.encode");
    }
    for (int i : t->order) {
      if (!slot[i]) continue;
      const FieldInfo& fi = t->fields[i];
      try {
        Field(slot[i], fi);
      } catch (FieldError& e) {
        Prefix(e, fi.fd->name());
        throw;
      } catch (const ValueError& e) {
        throw FieldError{fi.fd->name(), e.what()};
      }
    }
    lua_settop(L, base);
    --depth_;
  }

 private:
  void Varint(uint64_t v) {
    while (v >= 0x80) {
      out_ += static_cast<char>(v | 0x80);
      v >>= 7;
    }
    out_ += static_cast<char>(v);
  }
  void Fixed32(uint32_t v) {
    char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
    out_.append(b, 4);
  }
  void Fixed64(uint64_t v) {
    char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(v >> (8 * i));
    out_.append(b, 8);
  }

  // A length-delimited part: one byte is kept for the length, more are made
  // room for when the part turns out longer.
  size_t Open() {
    out_ += '\0';
    return out_.size();
  }
  void Close(size_t start) {
    size_t len = out_.size() - start;
    if (len < 0x80) {
      out_[start - 1] = static_cast<char>(len);
      return;
    }
    char buf[10];
    int n = 0;
    uint64_t v = len;
    while (v >= 0x80) {
      buf[n++] = static_cast<char>(v | 0x80);
      v >>= 7;
    }
    buf[n++] = static_cast<char>(v);
    out_.replace(start - 1, 1, buf, n);
  }

  static bool IsDefault(const FieldDescriptor* f, const Scalar& v) {
    switch (f->cpp_type()) {
      case FieldDescriptor::CPPTYPE_STRING: return v.s.empty();
      case FieldDescriptor::CPPTYPE_BOOL: return !v.b;
      case FieldDescriptor::CPPTYPE_FLOAT: {
        uint32_t bits;
        std::memcpy(&bits, &v.f, 4);
        return bits == 0;
      }
      default: return v.u == 0;  // integers, enumerations and double bits
    }
  }

  // The value alone, without its tag.
  void Value(const FieldDescriptor* f, const Scalar& v) {
    switch (f->type()) {
      case FieldDescriptor::TYPE_INT32:
      case FieldDescriptor::TYPE_INT64:
      case FieldDescriptor::TYPE_UINT32:
      case FieldDescriptor::TYPE_UINT64:
      case FieldDescriptor::TYPE_ENUM: Varint(v.u); break;
      case FieldDescriptor::TYPE_SINT32: Varint(WFL::ZigZagEncode32(static_cast<int32_t>(v.i))); break;
      case FieldDescriptor::TYPE_SINT64: Varint(WFL::ZigZagEncode64(v.i)); break;
      case FieldDescriptor::TYPE_BOOL: Varint(v.b ? 1 : 0); break;
      case FieldDescriptor::TYPE_FIXED32:
      case FieldDescriptor::TYPE_SFIXED32: Fixed32(static_cast<uint32_t>(v.u)); break;
      case FieldDescriptor::TYPE_FLOAT: {
        uint32_t bits;
        std::memcpy(&bits, &v.f, 4);
        Fixed32(bits);
        break;
      }
      case FieldDescriptor::TYPE_FIXED64:
      case FieldDescriptor::TYPE_SFIXED64:
      case FieldDescriptor::TYPE_DOUBLE: Fixed64(v.u); break;  // the double's bits share the union
      case FieldDescriptor::TYPE_STRING:
      case FieldDescriptor::TYPE_BYTES:
        Varint(v.s.size());
        out_.append(v.s);
        break;
      default: throw ValueError(std::string("fields of type ") + f->type_name() + " are not supported");
    }
  }

  Scalar Convert(int idx, const FieldDescriptor* f) {
    Scalar v = ToScalar(L, idx, f);
    // Stored widths: int32 and enumerations are written sign-extended, uint32 as is.
    if (f->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE) {
      const double d = v.d;  // a copy: memcpy between members of one union overlaps
      std::memcpy(&v.u, &d, 8);
    }
    return v;
  }

  void CheckTable(int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) Fail(std::string("table expected, got ") + luaL_typename(L, idx));
  }

  // Length of the sequence at idx; anything but keys 1..n is refused.
  lua_Integer Sequence(int idx) {
    CheckTable(idx);
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx)), count = 0;
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      lua_pop(L, 1);
      int isInt = 0;
      lua_Integer k = lua_tointegerx(L, -1, &isInt);
      if (lua_type(L, -1) != LUA_TNUMBER || !isInt || k < 1 || k > n)
        Fail("a sequence expected (keys 1 to n), got a table with key " + KeyString(-1));
      ++count;
    }
    if (count != n) Fail("a sequence expected, got a table with holes");
    return n;
  }

  std::string KeyString(int idx) {
    if (lua_type(L, idx) == LUA_TSTRING) return std::string("\"") + lua_tostring(L, idx) + "\"";
    if (lua_isinteger(L, idx)) return std::to_string(lua_tointeger(L, idx));
    if (lua_type(L, idx) == LUA_TNUMBER) {
      lua_pushfstring(L, "%f", lua_tonumber(L, idx));
      std::string s = lua_tostring(L, -1);
      lua_pop(L, 1);
      return s;
    }
    return luaL_typename(L, idx);
  }

  void Field(int v, const FieldInfo& fi) {
    const FieldDescriptor* f = fi.fd;
    switch (fi.kind) {
      case Kind::Scalar: {
        Scalar s = Convert(v, f);
        if (!fi.presence && IsDefault(f, s)) return;
        Varint(fi.tag);
        Value(f, s);
        break;
      }
      case Kind::Message: {
        CheckTable(v);
        Varint(fi.tag);
        size_t at = Open();
        Message(v, fi.sub);
        Close(at);
        break;
      }
      case Kind::RepeatedScalar: {
        lua_Integer n = Sequence(v);
        if (n == 0) return;
        size_t at = 0;
        if (fi.packed) {
          Varint(fi.tag);
          at = Open();
        }
        for (lua_Integer i = 1; i <= n; ++i) {
          lua_rawgeti(L, v, i);
          try {
            Scalar s = Convert(-1, f);
            if (!fi.packed) Varint(fi.tag);
            Value(f, s);
          } catch (const ValueError& e) {
            throw FieldError{"[" + std::to_string(i) + "]", e.what()};
          }
          lua_pop(L, 1);
        }
        if (fi.packed) Close(at);
        break;
      }
      case Kind::RepeatedMessage: {
        lua_Integer n = Sequence(v);
        for (lua_Integer i = 1; i <= n; ++i) {
          lua_rawgeti(L, v, i);
          try {
            CheckTable(-1);
            Varint(fi.tag);
            size_t at = Open();
            Message(lua_gettop(L), fi.sub);
            Close(at);
          } catch (FieldError& e) {
            Prefix(e, "[" + std::to_string(i) + "]");
            throw;
          }
          lua_pop(L, 1);
        }
        break;
      }
      case Kind::Map: Map(v, fi); break;
    }
  }

  struct Entry {
    Scalar key;
    int keyIdx, valueIdx;
  };

  static bool KeyLess(const FieldDescriptor* k, const Scalar& a, const Scalar& b) {
    switch (k->cpp_type()) {
      case FieldDescriptor::CPPTYPE_STRING: return a.s < b.s;
      case FieldDescriptor::CPPTYPE_BOOL: return a.b < b.b;
      case FieldDescriptor::CPPTYPE_UINT32:
      case FieldDescriptor::CPPTYPE_UINT64: return a.u < b.u;
      default: return a.i < b.i;
    }
  }

  // Entries sorted by key, as the runtime writes them when deterministic.
  void Map(int v, const FieldInfo& fi) {
    CheckTable(v);
    const FieldInfo& kf = fi.sub->fields[0];
    const FieldInfo& vf = fi.sub->fields[1];
    int base = lua_gettop(L);
    std::vector<Entry> entries;
    lua_pushnil(L);
    while (lua_next(L, v)) {
      luaL_checkstack(L, 4, "pb.encode");
      lua_pushvalue(L, -2);  // value key key': the copy continues the walk
      Entry e{};
      e.keyIdx = lua_gettop(L) - 2;
      e.valueIdx = lua_gettop(L) - 1;
      try {
        e.key = Convert(e.keyIdx, kf.fd);
      } catch (const ValueError& err) {
        throw FieldError{"", std::string("bad key: ") + err.what()};
      }
      entries.push_back(e);
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) { return KeyLess(kf.fd, a.key, b.key); });
    for (const Entry& e : entries) {
      try {
        Varint(fi.tag);
        size_t at = Open();
        Varint(kf.tag);
        Value(kf.fd, e.key);
        Varint(vf.tag);
        if (vf.kind == Kind::Message) {
          CheckTable(e.valueIdx);
          size_t inner = Open();
          Message(e.valueIdx, vf.sub);
          Close(inner);
        } else {
          Value(vf.fd, Convert(e.valueIdx, vf.fd));
        }
        Close(at);
      } catch (FieldError& err) {
        Prefix(err, "[" + KeyString(e.keyIdx) + "]");
        throw;
      } catch (const ValueError& err) {
        throw FieldError{"[" + KeyString(e.keyIdx) + "]", err.what()};
      }
    }
    lua_settop(L, base);
  }

  lua_State* L;
  std::string& out_;
  int depth_ = 0;
};

}  // namespace

void PushEncoded(lua_State* L, PbState& st, TypeInfo* t, int tableIdx) {
  tableIdx = lua_absindex(L, tableIdx);
  std::string local;
  bool own = !st.scratchBusy;
  std::string& out = own ? st.scratch : local;
  out.clear();
  if (own) st.scratchBusy = true;
  struct Release {
    PbState& st;
    bool own;
    ~Release() {
      if (own) st.scratchBusy = false;
    }
  } release{st, own};
  try {
    Encoder(L, out).Message(tableIdx, t);
  } catch (FieldError& e) {
    throw std::runtime_error(t->d->full_name() + (e.path.empty() ? "" : (e.path.front() == '[' ? "" : ".") + e.path) +
                             ": " + e.problem);
  }
  if (out.size() > static_cast<size_t>(INT32_MAX)) throw std::runtime_error(t->d->full_name() + ": message too large");
  lua_pushlstring(L, out.data(), out.size());
  if (out.capacity() > (1u << 20)) std::string().swap(out);  // do not keep a huge buffer
}

}  // namespace bc::lua::pb