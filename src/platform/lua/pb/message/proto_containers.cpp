// List and map objects: views of a repeated or map field that keep the
// message holding it alive. Maps are read and changed through the runtime's
// entry view of the field, which the runtime keeps in step with its map.
#include <google/protobuf/message.h>

#include <new>
#include <stdexcept>
#include <string>

#include "platform/lua/pb/binding_internal.h"
#include "platform/lua/pb/codec/field_value.h"
#include "platform/lua/pb/lua_guard.h"
#include "platform/lua/strict/nearest_name.h"
#include "platform/lua/strict/strict_tables.h"

namespace bc::lua::pb {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

constexpr const char* kListMeta = "bc.pb.List";
constexpr const char* kMapMeta = "bc.pb.Map";

bool IsMessageField(const FieldDescriptor* f) { return f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE; }
const FieldDescriptor* KeyField(const FieldDescriptor* f) { return f->message_type()->map_key(); }
const FieldDescriptor* ValueField(const FieldDescriptor* f) { return f->message_type()->map_value(); }
int Size(const Handle& h) { return h.msg->GetReflection()->FieldSize(*h.msg, h.field); }

Handle& Self(lua_State* L, Kind kind, const char* method) {
  Handle* h = TestHandle(L, 1, kind);
  if (!h) RaiseAtScript(L, "%s: %s expected as self, got %s (call it with ':')", method, kind == Kind::List ? "list" : "map", luaL_typename(L, 1));
  CheckLive(L, *h, method);
  return *h;
}

std::string Label(lua_State* L, const Handle& h) { return FieldLabel(L, h.field); }

// Checks that the value at idx can be copied into an element of message type
// d, before anything is added.
void CheckMessageValue(lua_State* L, int idx, const google::protobuf::Descriptor* d) {
  Handle* src = TestHandle(L, idx, Kind::Message);
  std::string want = ScriptName(L, d);
  if (!src) throw std::runtime_error(want + " expected, got " + luaL_typename(L, idx));
  CheckLive(L, *src, want.c_str());
  if (src->msg->GetDescriptor() != d)
    throw std::runtime_error(want + " expected, got " + ScriptName(L, src->msg->GetDescriptor()));
}

// ---- list operations ----

void PushElement(lua_State* L, Handle& h, int i) {
  if (IsMessageField(h.field))
    PushMessage(L, h.tree, h.msg->GetReflection()->MutableRepeatedMessage(h.msg, h.field, i), h.tree->version);
  else
    PushScalarAt(L, *h.msg, h.field, i);
}

// Appends the value at idx; for messages pushes the new element.
void Append(lua_State* L, Handle& h, int idx, bool pushElement) {
  const auto* r = h.msg->GetReflection();
  if (!IsMessageField(h.field)) {
    AddScalar(h.msg, h.field, ToScalar(L, idx, h.field));
    return;
  }
  bool empty = lua_isnoneornil(L, idx);
  if (!empty) CheckMessageValue(L, idx, h.field->message_type());
  Message* e = r->AddMessage(h.msg, h.field);
  if (!empty) CopyMessageInto(L, idx, e, &h);
  if (pushElement) PushMessage(L, h.tree, e, h.tree->version);
}

void SetElement(lua_State* L, Handle& h, int i, int idx) {
  if (!IsMessageField(h.field)) {
    SetScalarAt(h.msg, h.field, i, ToScalar(L, idx, h.field));
    return;
  }
  CheckMessageValue(L, idx, h.field->message_type());
  Message* e = h.msg->GetReflection()->MutableRepeatedMessage(h.msg, h.field, i);
  h.Bump();
  CopyMessageInto(L, idx, e, &h);
}

lua_Integer CheckIndex(lua_State* L, int idx, lua_Integer lo, lua_Integer hi, const std::string& what) {
  int ok = 0;
  lua_Integer i = lua_tointegerx(L, idx, &ok);
  if (!ok || lua_type(L, idx) != LUA_TNUMBER) throw std::runtime_error(what + ": index must be an integer, got " + luaL_typename(L, idx));
  if (i < lo || i > hi)
    throw std::runtime_error(what + ": index " + std::to_string(i) + " out of range " + std::to_string(lo) + ".." + std::to_string(hi));
  return i;
}

int ListAdd(lua_State* L) {
  Handle& h = Self(L, Kind::List, "Add");
  try {
    Append(L, h, 2, true);
  } catch (const std::exception& e) {
    throw std::runtime_error(Label(L, h) + ":Add: " + e.what());
  }
  return IsMessageField(h.field) ? 1 : 0;
}

// Appends each value of a sequence (table or list) at idx.
void AppendAll(lua_State* L, Handle& h, int idx, const std::string& what) {
  idx = lua_absindex(L, idx);
  if (!lua_istable(L, idx) && !TestHandle(L, idx, Kind::List))
    throw std::runtime_error(what + ": table or list expected, got " + luaL_typename(L, idx));
  lua_Integer n = luaL_len(L, idx);
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_geti(L, idx, i);
    try {
      Append(L, h, lua_gettop(L), false);
    } catch (const std::exception& e) {
      throw std::runtime_error(what + ": item " + std::to_string(i) + ": " + e.what());
    }
    lua_pop(L, 1);
  }
}

int ListAddRange(lua_State* L) {
  Handle& h = Self(L, Kind::List, "AddRange");
  AppendAll(L, h, 2, Label(L, h) + ":AddRange");
  return 0;
}

int ListClear(lua_State* L) {
  Handle& h = Self(L, Kind::List, "Clear");
  if (IsMessageField(h.field)) h.Bump();
  h.msg->GetReflection()->ClearField(h.msg, h.field);
  return 0;
}

int ListRemoveAt(lua_State* L) {
  Handle& h = Self(L, Kind::List, "RemoveAt");
  int n = Size(h);
  int i = static_cast<int>(CheckIndex(L, 2, 1, n, Label(L, h) + ":RemoveAt"));
  const auto* r = h.msg->GetReflection();
  for (int j = i - 1; j < n - 1; ++j) r->SwapElements(h.msg, h.field, j, j + 1);
  if (IsMessageField(h.field)) h.Bump();
  r->RemoveLast(h.msg, h.field);
  return 0;
}

int ListInsert(lua_State* L) {
  Handle& h = Self(L, Kind::List, "Insert");
  int n = Size(h);
  std::string what = Label(L, h) + ":Insert";
  int i = static_cast<int>(CheckIndex(L, 2, 1, n + 1, what));
  try {
    Append(L, h, 3, false);
  } catch (const std::exception& e) {
    throw std::runtime_error(what + ": " + e.what());
  }
  const auto* r = h.msg->GetReflection();
  for (int j = n; j > i - 1; --j) r->SwapElements(h.msg, h.field, j, j - 1);
  return 0;
}

// Index of the first element equal (==) to the value at 2, or 0.
int Find(lua_State* L, Handle& h) {
  int n = Size(h);
  for (int i = 0; i < n; ++i) {
    PushElement(L, h, i);
    bool eq = lua_compare(L, -1, 2, LUA_OPEQ);
    lua_pop(L, 1);
    if (eq) return i + 1;
  }
  return 0;
}

int ListIndexOf(lua_State* L) {
  Handle& h = Self(L, Kind::List, "IndexOf");
  int i = Find(L, h);
  if (i) lua_pushinteger(L, i);
  else lua_pushnil(L);
  return 1;
}

int ListContains(lua_State* L) {
  Handle& h = Self(L, Kind::List, "Contains");
  lua_pushboolean(L, Find(L, h) != 0);
  return 1;
}

int ListToTable(lua_State* L) {
  Handle& h = Self(L, Kind::List, "ToTable");
  int n = Size(h);
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    PushElement(L, h, i);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int ListIndex(lua_State* L) {
  auto* h = static_cast<Handle*>(lua_touserdata(L, 1));
  if (lua_type(L, 2) == LUA_TNUMBER) {
    CheckLive(L, *h, "list");
    int ok = 0;
    lua_Integer i = lua_tointegerx(L, 2, &ok);
    if (ok && i >= 1 && i <= Size(*h)) PushElement(L, *h, static_cast<int>(i - 1));
    else lua_pushnil(L);
    return 1;
  }
  if (lua_type(L, 2) == LUA_TSTRING && std::string_view(lua_tostring(L, 2)) == "Count") {
    CheckLive(L, *h, "list");
    lua_pushinteger(L, Size(*h));
    return 1;
  }
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TNIL) {
    std::vector<std::string> known{"Count"};
    AppendStringKeys(L, lua_upvalueindex(1), known);
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    const std::string hint = key ? DidYouMean(key, known) : "";
    return RaiseAtScript(L, "list has no member '%s'%s", luaL_tolstring(L, 2, nullptr), hint.c_str());
  }
  return 1;
}

int ListNewIndex(lua_State* L) {
  auto* h = static_cast<Handle*>(lua_touserdata(L, 1));
  CheckLive(L, *h, "list");
  std::string what = Label(L, *h);
  int n = Size(*h);
  int i = static_cast<int>(CheckIndex(L, 2, 1, n + 1, what));
  try {
    if (i == n + 1) Append(L, *h, 3, false);
    else SetElement(L, *h, i - 1, 3);
  } catch (const std::exception& e) {
    throw std::runtime_error(what + "[" + std::to_string(i) + "]: " + e.what());
  }
  return 0;
}

int ListLen(lua_State* L) {
  auto* h = static_cast<Handle*>(lua_touserdata(L, 1));
  CheckLive(L, *h, "list");
  lua_pushinteger(L, Size(*h));
  return 1;
}

int ListPairsNext(lua_State* L) {
  auto* h = static_cast<Handle*>(lua_touserdata(L, 1));
  CheckLive(L, *h, "list");
  lua_Integer i = lua_isnil(L, 2) ? 1 : lua_tointeger(L, 2) + 1;
  if (i > Size(*h)) return 0;
  lua_pushinteger(L, i);
  PushElement(L, *h, static_cast<int>(i - 1));
  return 2;
}

int ContainerPairs(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

int ContainerGc(lua_State* L) {
  static_cast<Handle*>(lua_touserdata(L, 1))->~Handle();
  return 0;
}

int ListToString(lua_State* L) {
  auto* h = static_cast<Handle*>(lua_touserdata(L, 1));
  std::string s = (h->Live() ? Label(L, *h) : std::string("stale list")) + " (list, " +
                  (h->Live() ? std::to_string(Size(*h)) : std::string("?")) + " items)";
  lua_pushlstring(L, s.data(), s.size());
  return 1;
}

// ---- map operations ----

// Position of the entry whose key equals the Lua value at idx, or -1.
int FindKey(lua_State* L, Handle& h, int idx) {
  const FieldDescriptor* kf = KeyField(h.field);
  Scalar k = ToScalar(L, idx, kf);
  const auto* r = h.msg->GetReflection();
  int n = Size(h);
  for (int i = 0; i < n; ++i)
    if (ScalarEquals(r->GetRepeatedMessage(*h.msg, h.field, i), kf, k)) return i;
  return -1;
}

void PushMapValue(lua_State* L, Handle& h, int i) {
  Message* e = h.msg->GetReflection()->MutableRepeatedMessage(h.msg, h.field, i);
  const FieldDescriptor* vf = ValueField(h.field);
  if (IsMessageField(vf)) PushMessage(L, h.tree, e->GetReflection()->MutableMessage(e, vf), h.tree->version);
  else PushScalar(L, *e, vf);
}

void RemoveEntry(Handle& h, int i) {
  const auto* r = h.msg->GetReflection();
  int last = Size(h) - 1;
  if (i != last) r->SwapElements(h.msg, h.field, i, last);
  if (IsMessageField(ValueField(h.field))) h.Bump();
  r->RemoveLast(h.msg, h.field);
}

void SetEntry(lua_State* L, Handle& h, int keyIdx, int valueIdx) {
  const FieldDescriptor* kf = KeyField(h.field);
  const FieldDescriptor* vf = ValueField(h.field);
  Scalar key;
  try {
    key = ToScalar(L, keyIdx, kf);
  } catch (const ValueError& e) {
    throw std::runtime_error(std::string("bad key: ") + e.what());
  }
  int i = FindKey(L, h, keyIdx);
  if (lua_isnil(L, valueIdx)) {
    if (i >= 0) RemoveEntry(h, i);
    return;
  }
  // Everything is checked before the entry is touched.
  Scalar value{};
  if (IsMessageField(vf)) CheckMessageValue(L, valueIdx, vf->message_type());
  else value = ToScalar(L, valueIdx, vf);
  const auto* r = h.msg->GetReflection();
  Message* e = i >= 0 ? r->MutableRepeatedMessage(h.msg, h.field, i) : r->AddMessage(h.msg, h.field);
  if (i < 0) SetScalar(e, kf, key);
  if (IsMessageField(vf)) {
    h.Bump();
    CopyMessageInto(L, valueIdx, e->GetReflection()->MutableMessage(e, vf), &h);
  } else {
    SetScalar(e, vf, value);
  }
}

int MapGet(lua_State* L) {
  Handle& h = Self(L, Kind::Map, "Get");
  int i;
  try {
    i = FindKey(L, h, 2);
  } catch (const ValueError& e) {
    throw std::runtime_error(Label(L, h) + ":Get: bad key: " + e.what());
  }
  if (i < 0) lua_pushnil(L);
  else PushMapValue(L, h, i);
  return 1;
}

int MapSet(lua_State* L) {
  Handle& h = Self(L, Kind::Map, "Set");
  lua_settop(L, 3);
  try {
    SetEntry(L, h, 2, 3);
  } catch (const std::exception& e) {
    throw std::runtime_error(Label(L, h) + ":Set: " + e.what());
  }
  return 0;
}

int MapContains(lua_State* L) {
  Handle& h = Self(L, Kind::Map, "ContainsKey");
  try {
    lua_pushboolean(L, FindKey(L, h, 2) >= 0);
  } catch (const ValueError& e) {
    throw std::runtime_error(Label(L, h) + ":ContainsKey: bad key: " + e.what());
  }
  return 1;
}

int MapRemove(lua_State* L) {
  Handle& h = Self(L, Kind::Map, "Remove");
  int i;
  try {
    i = FindKey(L, h, 2);
  } catch (const ValueError& e) {
    throw std::runtime_error(Label(L, h) + ":Remove: bad key: " + e.what());
  }
  if (i >= 0) RemoveEntry(h, i);
  lua_pushboolean(L, i >= 0);
  return 1;
}

int MapClear(lua_State* L) {
  Handle& h = Self(L, Kind::Map, "Clear");
  if (IsMessageField(ValueField(h.field))) h.Bump();
  h.msg->GetReflection()->ClearField(h.msg, h.field);
  return 0;
}

int MapToTable(lua_State* L) {
  Handle& h = Self(L, Kind::Map, "ToTable");
  int n = Size(h);
  lua_createtable(L, 0, n);
  const auto* r = h.msg->GetReflection();
  for (int i = 0; i < n; ++i) {
    PushScalar(L, r->GetRepeatedMessage(*h.msg, h.field, i), KeyField(h.field));
    PushMapValue(L, h, i);
    lua_rawset(L, -3);
  }
  return 1;
}

int MapIndex(lua_State* L) {
  auto* h = static_cast<Handle*>(lua_touserdata(L, 1));
  if (lua_type(L, 2) == LUA_TSTRING) {
    if (std::string_view(lua_tostring(L, 2)) == "Count") {
      CheckLive(L, *h, "map");
      lua_pushinteger(L, Size(*h));
      return 1;
    }
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
    lua_pop(L, 1);
  }
  lua_settop(L, 2);
  lua_pushcfunction(L, Guarded<MapGet>);
  lua_insert(L, 1);
  lua_call(L, 2, 1);
  return 1;
}

int MapNewIndex(lua_State* L) {
  lua_settop(L, 3);
  lua_pushcfunction(L, Guarded<MapSet>);
  lua_insert(L, 1);
  lua_call(L, 3, 0);
  return 0;
}

int MapPairsNext(lua_State* L) {
  auto* h = static_cast<Handle*>(lua_touserdata(L, 1));
  CheckLive(L, *h, "map");
  // The position travels in an upvalue; the key is only handed back.
  lua_Integer i = lua_isnil(L, 2) ? 0 : lua_tointeger(L, lua_upvalueindex(1));
  if (i >= Size(*h)) return 0;
  lua_pushinteger(L, i + 1);
  lua_replace(L, lua_upvalueindex(1));
  const auto* r = h->msg->GetReflection();
  PushScalar(L, r->GetRepeatedMessage(*h->msg, h->field, static_cast<int>(i)), KeyField(h->field));
  PushMapValue(L, *h, static_cast<int>(i));
  return 2;
}

int MapPairs(lua_State* L) {
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, Guarded<MapPairsNext>, 1);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

int MapToString(lua_State* L) {
  auto* h = static_cast<Handle*>(lua_touserdata(L, 1));
  std::string s = (h->Live() ? Label(L, *h) : std::string("stale map")) + " (map, " +
                  (h->Live() ? std::to_string(Size(*h)) : std::string("?")) + " entries)";
  lua_pushlstring(L, s.data(), s.size());
  return 1;
}

const luaL_Reg kListMethods[] = {
    {"Add", Guarded<ListAdd>},         {"AddRange", Guarded<ListAddRange>}, {"Clear", Guarded<ListClear>},
    {"RemoveAt", Guarded<ListRemoveAt>}, {"Insert", Guarded<ListInsert>},   {"IndexOf", Guarded<ListIndexOf>},
    {"Contains", Guarded<ListContains>}, {"ToTable", Guarded<ListToTable>}, {nullptr, nullptr},
};

const luaL_Reg kMapMethods[] = {
    {"Get", Guarded<MapGet>},           {"Set", Guarded<MapSet>},         {"ContainsKey", Guarded<MapContains>},
    {"Contains", Guarded<MapContains>}, {"Remove", Guarded<MapRemove>},   {"Clear", Guarded<MapClear>},
    {"ToTable", Guarded<MapToTable>},   {nullptr, nullptr},
};

void PushMetatable(lua_State* L, bool map) {
  const char* key = map ? kMapMeta : kListMeta;
  if (lua_getfield(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 10);
  int mt = lua_gettop(L);
  MarkKind(L, mt, map ? Kind::Map : Kind::List);
  lua_pushstring(L, map ? "Protobuf.Map" : "Protobuf.List");
  lua_setfield(L, mt, "__name");
  lua_pushstring(L, map ? "Protobuf.Map" : "Protobuf.List");
  lua_setfield(L, mt, "__metatable");
  lua_newtable(L);
  luaL_setfuncs(L, map ? kMapMethods : kListMethods, 0);
  lua_pushcclosure(L, map ? Guarded<MapIndex> : Guarded<ListIndex>, 1);
  lua_setfield(L, mt, "__index");
  lua_pushcfunction(L, map ? Guarded<MapNewIndex> : Guarded<ListNewIndex>);
  lua_setfield(L, mt, "__newindex");
  lua_pushcfunction(L, Guarded<ListLen>);
  lua_setfield(L, mt, "__len");
  if (map) {
    lua_pushcfunction(L, Guarded<MapPairs>);
  } else {
    lua_pushcfunction(L, Guarded<ListPairsNext>);
    lua_pushcclosure(L, ContainerPairs, 1);
  }
  lua_setfield(L, mt, "__pairs");
  lua_pushcfunction(L, map ? Guarded<MapToString> : Guarded<ListToString>);
  lua_setfield(L, mt, "__tostring");
  lua_pushcfunction(L, ContainerGc);
  lua_setfield(L, mt, "__gc");
  lua_pushvalue(L, mt);
  lua_setfield(L, LUA_REGISTRYINDEX, key);
}

}  // namespace

void PushContainer(lua_State* L, const Handle& owner, const FieldDescriptor* f) {
  auto* h = new (lua_newuserdatauv(L, sizeof(Handle), 0)) Handle();
  h->tree = owner.tree;
  h->msg = owner.msg;
  h->field = f;
  h->version = owner.tree->version;
  PushMetatable(L, f->is_map());
  lua_setmetatable(L, -2);
}

void AssignContainer(lua_State* L, Handle& owner, const FieldDescriptor* f, int idx) {
  idx = lua_absindex(L, idx);
  // Built aside and swapped in, so a bad value leaves the field as it was.
  Handle temp;
  temp.tree = std::make_shared<Tree>();
  temp.tree->root.reset(owner.msg->New());
  temp.msg = temp.tree->root.get();
  temp.field = f;
  if (!f->is_map()) {
    AppendAll(L, temp, idx, "list");
  } else if (Handle* src = TestHandle(L, idx, Kind::Map); src && src->field->message_type() == f->message_type()) {
    CheckLive(L, *src, "map");
    const auto* r = src->msg->GetReflection();
    for (int i = 0, n = Size(*src); i < n; ++i)
      r->AddMessage(temp.msg, f)->CopyFrom(r->GetRepeatedMessage(*src->msg, f, i));
  } else {
    if (!lua_istable(L, idx)) throw std::runtime_error(std::string("table or map expected, got ") + luaL_typename(L, idx));
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      SetEntry(L, temp, lua_gettop(L) - 1, lua_gettop(L));
      lua_pop(L, 1);
    }
  }
  if (IsMessageField(f)) owner.Bump();
  owner.msg->GetReflection()->SwapFields(owner.msg, temp.msg, {f});
}

}  // namespace bc::lua::pb
