// Plain Lua tables to and from messages, through the runtime's reflection.
#include <google/protobuf/arena.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/unknown_field_set.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/lua/pb/field_value.h"
#include "platform/lua/pb/lua_guard.h"
#include "platform/lua/pb/payload.h"
#include "platform/lua/pb/pb_state.h"

namespace bc::lua::pb {
namespace {

using google::protobuf::Arena;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using Kind = FieldInfo::Kind;

// A problem at some depth of a table; each level on the way up puts its field
// name in front, so the message ends up as "ptm.MoveReq.Pos.x: ...".
struct FieldError {
  std::string path;
  std::string problem;
};

// Leaves the path empty; the callers that know the field name or index add it as the exception
// unwinds. FieldError has no std::exception base, so PushEncoded turns it into a runtime_error
// before it leaves this code.
[[noreturn]] void Fail(std::string problem) { throw FieldError{"", std::move(problem)}; }

// Puts one more outer part in front of the path. An index joins without a dot: "x" prefixed with
// "[2]" gives "[2].x", and then "Items" gives "Items[2].x".
void Prefix(FieldError& e, const std::string& part) {
  if (e.path.empty()) e.path = part;
  else if (e.path.front() == '[') e.path = part + e.path;
  else e.path = part + "." + e.path;
}

// Arenas over the state's scratch block when it is free (a finaliser run by
// the collector may call back into pb while a call is under way).
class ScratchArena {
 public:
  // The first arena alive takes the block and marks it busy. One created meanwhile finds the mark
  // and allocates its own memory, so two arenas never write to the same block.
  explicit ScratchArena(PbState& st) : st_(st) {
    if (!st.scratchBusy) {
      st.scratchBusy = true;
      owned_ = true;
      google::protobuf::ArenaOptions o;
      o.initial_block = st.Scratch();
      o.initial_block_size = PbState::kScratchSize;
      arena_.emplace(o);
    } else {
      arena_.emplace();
    }
  }
  ~ScratchArena() {
    // The arena must be gone before the mark is cleared, as its messages may still sit in the
    // block. Messages made from get() end here too.
    arena_.reset();
    if (owned_) st_.scratchBusy = false;
  }
  Arena* get() { return &*arena_; }

 private:
  PbState& st_;
  // Set just for the arena that took the block, so a nested one going away does not release it
  // under the outer one.
  bool owned_ = false;
  std::optional<Arena> arena_;
};

// ---- decoding ----

class Decoder {
 public:
  explicit Decoder(lua_State* L) : L(L) {}
  bool misplaced = false;  // a known field number came with the wrong wire type

  // Leaves one new table on the stack, recursing for sub-messages. It pushes straight away even
  // when a misplaced field is found; the caller reads the flag afterwards and drops the table.
  void Push(const Message& m, const TypeInfo* t) {
    // Six slots cover one level at its deepest, in a map field: the table, the keys, the field's
    // key, the map table, an entry key and its value. Each nested level reserves its own.
    luaL_checkstack(L, 6, "pb.decode: message nested too deeply");
    const auto* r = m.GetReflection();
    if (!r->GetUnknownFields(m).empty()) CheckUnknown(m, t);
    lua_createtable(L, 0, static_cast<int>(t->fields.size()));
    PushRef(L, t->keysRef);
    int tbl = lua_absindex(L, -2), keys = tbl + 1;
    int i = 0;
    for (const FieldInfo& fi : t->fields) {
      // Counts skipped fields too, since keys holds the field names in the order of t->fields,
      // starting at 1.
      ++i;
      const FieldDescriptor* f = fi.fd;
      switch (fi.kind) {
        case Kind::Scalar:
          lua_rawgeti(L, keys, i);
          PushScalar(L, m, f);
          lua_rawset(L, tbl);
          break;
        case Kind::Message:
          // An unset sub-message gets no entry, so it reads as nil. The test comes before the key
          // is pushed, which keeps the stack level on the early break.
          if (!r->HasField(m, f)) break;
          lua_rawgeti(L, keys, i);
          Push(r->GetMessage(m, f), fi.sub);
          lua_rawset(L, tbl);
          break;
        case Kind::RepeatedScalar: {
          lua_rawgeti(L, keys, i);
          int n = r->FieldSize(m, f);
          lua_createtable(L, n, 0);
          for (int j = 0; j < n; ++j) {
            PushScalarAt(L, m, f, j);
            lua_rawseti(L, -2, j + 1);
          }
          lua_rawset(L, tbl);
          break;
        }
        case Kind::RepeatedMessage: {
          lua_rawgeti(L, keys, i);
          int n = r->FieldSize(m, f);
          lua_createtable(L, n, 0);
          for (int j = 0; j < n; ++j) {
            Push(r->GetRepeatedMessage(m, f, j), fi.sub);
            lua_rawseti(L, -2, j + 1);
          }
          lua_rawset(L, tbl);
          break;
        }
        case Kind::Map: {
          lua_rawgeti(L, keys, i);
          int n = r->FieldSize(m, f);
          lua_createtable(L, 0, n);
          // Through reflection a map field is a list of entry messages; the code relies on the key
          // being the entry's first field and the value its second.
          const FieldInfo& kf = fi.sub->fields[0];
          const FieldInfo& vf = fi.sub->fields[1];
          for (int j = 0; j < n; ++j) {
            const Message& e = r->GetRepeatedMessage(m, f, j);
            PushScalar(L, e, kf.fd);
            if (vf.kind == Kind::Message) Push(e.GetReflection()->GetMessage(e, vf.fd), vf.sub);
            else PushScalar(L, e, vf.fd);
            lua_rawset(L, -3);
          }
          lua_rawset(L, tbl);
          break;
        }
      }
    }
    lua_pop(L, 1);
  }

 private:
  // The parser keeps a field it cannot match to its declared wire type as unknown. If field 3 is
  // declared a string and arrives as a varint, number 3 turns up here and sets the flag; a number
  // the type does not declare is let through.
  void CheckUnknown(const Message& m, const TypeInfo* t) {
    const auto& u = m.GetReflection()->GetUnknownFields(m);
    for (int i = 0; i < u.field_count(); ++i)
      if (t->d->FindFieldByNumber(u.field(i).number())) misplaced = true;
  }
  lua_State* L;
};

// ---- encoding ----

class Encoder {
 public:
  explicit Encoder(lua_State* L) : L(L) {}

  // Fills m from the table at idx.
  void Fill(int idx, Message* m, const TypeInfo* t) {
    luaL_checkstack(L, 8, "pb.encode: table nested too deeply");
    // The outermost table counts as 1, so 100 levels pass and the 101st fails. This also ends the
    // recursion for a table that contains itself.
    if (++depth_ > 100) Fail("tables nested more than 100 deep");
    PushRef(L, t->indexRef);
    int index = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      if (lua_type(L, -2) != LUA_TSTRING) Fail(std::string("field names are strings, got a ") + luaL_typename(L, -2) + " key");
      // Looks up a copy, because lua_rawget replaces the key it is given and lua_next needs the
      // original to go on.
      lua_pushvalue(L, -2);
      lua_rawget(L, index);
      // The index table gives positions from 1, so a name it lacks, read as nil, becomes 0 and
      // cannot be mistaken for the first field.
      lua_Integer pos = lua_tointeger(L, -1);
      lua_pop(L, 1);
      if (pos == 0) Fail(t->d->full_name() + " has no field '" + lua_tostring(L, -2) + "'");
      const FieldInfo& fi = t->fields[pos - 1];
      try {
        SetField(lua_gettop(L), m, fi);
      } catch (FieldError& e) {
        // A deeper level already made a FieldError, so it gains this field's name; a ValueError
        // from a scalar starts a new path here.
        Prefix(e, fi.fd->name());
        throw;
      } catch (const ValueError& e) {
        throw FieldError{fi.fd->name(), e.what()};
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    --depth_;
  }

 private:
  void CheckTable(int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) Fail(std::string("table expected, got ") + luaL_typename(L, idx));
  }

  // Length of the sequence at idx; anything but keys 1..n is refused.
  lua_Integer Sequence(int idx) {
    CheckTable(idx);
    // With holes, lua_rawlen may return any border, so both checks below are needed. For {1, nil,
    // 3}, a length of 3 fails on the count of 2, and a length of 1 fails on key 3.
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx)), count = 0;
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      lua_pop(L, 1);
      int isInt = 0;
      lua_Integer k = lua_tointegerx(L, -1, &isInt);
      // The type test comes on top of isInt because lua_tointegerx also accepts strings such as
      // "1".
      if (lua_type(L, -1) != LUA_TNUMBER || !isInt || k < 1 || k > n)
        Fail("a sequence expected (keys 1 to n), got a table with key " + KeyString(-1));
      ++count;
    }
    if (count != n) Fail("a sequence expected, got a table with holes");
    return n;
  }

  void SetField(int v, Message* m, const FieldInfo& fi) {
    const auto* r = m->GetReflection();
    const FieldDescriptor* f = fi.fd;
    switch (fi.kind) {
      case Kind::Scalar: SetScalar(m, f, ToScalar(L, v, f)); break;
      case Kind::Message:
        CheckTable(v);
        // MutableMessage marks the field as set, so an empty table still encodes a present, empty
        // sub-message.
        Fill(v, r->MutableMessage(m, f), fi.sub);
        break;
      case Kind::RepeatedScalar: {
        lua_Integer n = Sequence(v);
        for (lua_Integer i = 1; i <= n; ++i) {
          lua_rawgeti(L, v, i);
          try {
            AddScalar(m, f, ToScalar(L, -1, f));
          } catch (const ValueError& e) {
            throw FieldError{"[" + std::to_string(i) + "]", e.what()};
          }
          lua_pop(L, 1);
        }
        break;
      }
      case Kind::RepeatedMessage: {
        lua_Integer n = Sequence(v);
        for (lua_Integer i = 1; i <= n; ++i) {
          lua_rawgeti(L, v, i);
          try {
            CheckTable(-1);
            // Fill pushes values of its own, so it needs an absolute index; -1 would soon point
            // elsewhere.
            Fill(lua_gettop(L), r->AddMessage(m, f), fi.sub);
          } catch (FieldError& e) {
            Prefix(e, "[" + std::to_string(i) + "]");
            throw;
          }
          lua_pop(L, 1);
        }
        break;
      }
      case Kind::Map: {
        CheckTable(v);
        const FieldInfo& kf = fi.sub->fields[0];
        const FieldInfo& vf = fi.sub->fields[1];
        lua_pushnil(L);
        while (lua_next(L, v)) {
          // The entry is added before its key and value are checked. That is harmless, since a
          // failure abandons the whole message.
          Message* e = r->AddMessage(m, f);
          int val = lua_gettop(L);
          try {
            SetScalar(e, kf.fd, ToScalar(L, val - 1, kf.fd));
          } catch (const ValueError& err) {
            // The empty path lets Fill put the map field's name right before "bad key", as there
            // is no usable key to show in brackets.
            throw FieldError{"", std::string("bad key: ") + err.what()};
          }
          try {
            if (vf.kind == Kind::Message) {
              CheckTable(val);
              Fill(val, e->GetReflection()->MutableMessage(e, vf.fd), vf.sub);
            } else {
              SetScalar(e, vf.fd, ToScalar(L, val, vf.fd));
            }
          } catch (FieldError& err) {
            // Shows the entry by its key, so a bad x under key "a" reads ["a"].x before the map's
            // own name is added.
            Prefix(err, "[" + KeyString(val - 1) + "]");
            throw;
          } catch (const ValueError& err) {
            throw FieldError{"[" + KeyString(val - 1) + "]", err.what()};
          }
          lua_pop(L, 1);
        }
        break;
      }
    }
  }

  std::string KeyString(int idx) {
    if (lua_type(L, idx) == LUA_TSTRING) return std::string("\"") + lua_tostring(L, idx) + "\"";
    if (lua_isinteger(L, idx)) return std::to_string(lua_tointeger(L, idx));
    // Formats a copy, because lua_tostring would turn the number on the stack into a string in
    // place.
    if (lua_type(L, idx) == LUA_TNUMBER) return lua_pushfstring(L, "%f", lua_tonumber(L, idx)), Pop();
    return luaL_typename(L, idx);
  }

  std::string Pop() {
    // Copied before the pop, after which Lua may collect the string.
    std::string s = lua_tostring(L, -1);
    lua_pop(L, 1);
    return s;
  }

  lua_State* L;
  int depth_ = 0;
};

}  // namespace

void PushDecoded(lua_State* L, PbState& st, TypeInfo* t, std::string_view bytes) {
  const std::string& name = t->d->full_name();
  // The parser takes the length as an int, so a larger size must be refused before the cast below.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) throw PayloadError(name + ": payload too large");
  ScratchArena arena(st);
  Message* m = t->prototype->New(arena.get());
  // Partial parsing does not fail on missing required fields; malformed bytes still give false.
  bool ok = m->ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()));
  if (ok) {
    Decoder dec(L);
    dec.Push(*m, t);
    if (!dec.misplaced) return;
    // Drops the finished table, so both kinds of failure reach the throw with nothing added to the
    // stack. The bytes are scanned for a reason only on this path.
    lua_pop(L, 1);
  }
  std::string why = ExplainBadPayload(t->d, bytes);
  throw PayloadError(name + ": " + (why.empty() ? "the payload does not parse as this message" : why));
}

void PushEncoded(lua_State* L, PbState& st, TypeInfo* t, int tableIdx) {
  // Fixed before anything is pushed, since Fill would otherwise lose track of a relative index.
  tableIdx = lua_absindex(L, tableIdx);
  ScratchArena arena(st);
  Message* m = t->prototype->New(arena.get());
  try {
    Encoder(L).Fill(tableIdx, m, t);
  } catch (FieldError& e) {
    throw std::runtime_error(t->d->full_name() + (e.path.empty() ? "" : (e.path.front() == '[' ? "" : ".") + e.path) +
                             ": " + e.problem);
  }
  // Also stores the sizes of the nested messages, which SerializeWithCachedSizes relies on; m must
  // not change between the two calls.
  size_t size = m->ByteSizeLong();
  if (size > static_cast<size_t>(INT32_MAX)) throw std::runtime_error(t->d->full_name() + ": message too large");
  luaL_Buffer b;
  char* out = luaL_buffinitsize(L, &b, size);
  {
    google::protobuf::io::ArrayOutputStream aos(out, static_cast<int>(size));
    google::protobuf::io::CodedOutputStream cos(&aos);
    // Has to be set before the write, or map entries come out in no fixed order and equal tables
    // could give different bytes.
    cos.SetSerializationDeterministic(true);
    m->SerializeWithCachedSizes(&cos);
  }
  // Comes after the block above, whose end destroys the streams and so flushes what they still
  // hold into the buffer.
  luaL_pushresultsize(&b, size);
}

}  // namespace bc::lua::pb
