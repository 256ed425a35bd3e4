// Descriptor objects: read-only views of the runtime's descriptors, one Lua
// value per descriptor (so == compares identity).
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include <string>
#include <string_view>

#include "platform/lua/pb/binding_internal.h"
#include "platform/lua/pb/lua_guard.h"

namespace bc::lua::pb {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::EnumValueDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

// The numeric value indexes kMetaNames, so both lists must keep the same order. A new kind also
// needs a Push overload and a case in each switch on kind.
enum class DKind { File, Message, Field, Enum, EnumValue };

// What the Lua userdata holds. The pointer is borrowed and the metatable has no __gc, so the
// descriptor has to outlive every Lua value that refers to it.
struct DescBox {
  const void* ptr;
  DKind kind;
};

// Registry key of the table that maps a descriptor's address to the one Lua object made for it.
constexpr const char* kCacheKey = "bc.pb.descriptors";
// Indexed by DKind. Each name is a registry metatable name, the value scripts see from
// getmetatable, and the label in errors and tostring.
const char* const kMetaNames[] = {"Protobuf.FileDescriptor", "Protobuf.MessageDescriptor", "Protobuf.FieldDescriptor",
                                  "Protobuf.EnumDescriptor", "Protobuf.EnumValueDescriptor"};

// Declared ahead because the calls are circular: reading a property can push another descriptor,
// whose own properties are read the same way.
void PushAny(lua_State* L, const void* ptr, DKind kind);

// These overloads take the kind from the static type, so the void pointer and its tag always
// agree. Going straight to PushAny would lose that guarantee.
void Push(lua_State* L, const FileDescriptor* f) { PushAny(L, f, DKind::File); }
void Push(lua_State* L, const Descriptor* d) { PushAny(L, d, DKind::Message); }
void Push(lua_State* L, const FieldDescriptor* f) { PushAny(L, f, DKind::Field); }
void Push(lua_State* L, const EnumDescriptor* e) { PushAny(L, e, DKind::Enum); }
void Push(lua_State* L, const EnumValueDescriptor* v) { PushAny(L, v, DKind::EnumValue); }

// Builds a fresh table on every read, so a script that edits the list changes only its own copy.
// The elements still come from the cache and compare equal between reads. What get returns selects
// the Push overload.
template <class Get>
void PushList(lua_State* L, int n, Get get) {
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    Push(L, get(i));
    // Protobuf counts from 0 and Lua from 1: element 0 lands in slot 1.
    lua_rawseti(L, -2, i + 1);
  }
}

void PushStr(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }

// Raises a Lua error unless argument 1 carries exactly this kind's metatable. The static_cast in
// each caller depends on that, because a script can take a method from one descriptor and call it
// on another value.
DescBox& Box(lua_State* L, DKind kind) {
  auto* b = static_cast<DescBox*>(luaL_checkudata(L, 1, kMetaNames[static_cast<int>(kind)]));
  return *b;
}

// Methods take the descriptor as self.
int FileFindType(lua_State* L) {
  auto* f = static_cast<const FileDescriptor*>(Box(L, DKind::File).ptr);
  // Finds only top-level messages of the file, by short name. Nested types are reached through
  // NestedTypes.
  const Descriptor* d = f->FindMessageTypeByName(luaL_checkstring(L, 2));
  if (d) Push(L, d);
  else lua_pushnil(L);
  return 1;
}

// Serves both FindFieldByName and FindFieldByNumber; the argument's type decides, not the name it
// was called by. The number 3 looks up field number 3, while the string "3" looks for a field of
// that name. A miss gives nil, but a number with a fraction raises an error.
int FindField(lua_State* L) {
  auto* d = static_cast<const Descriptor*>(Box(L, DKind::Message).ptr);
  const FieldDescriptor* f = lua_type(L, 2) == LUA_TNUMBER ? d->FindFieldByNumber(static_cast<int>(luaL_checkinteger(L, 2)))
                                                          : d->FindFieldByName(luaL_checkstring(L, 2));
  if (f) Push(L, f);
  else lua_pushnil(L);
  return 1;
}

// Chooses by argument type just as FindField does. Where aliased values share a number, protobuf
// returns the one defined first.
int FindValue(lua_State* L) {
  auto* e = static_cast<const EnumDescriptor*>(Box(L, DKind::Enum).ptr);
  const EnumValueDescriptor* v = lua_type(L, 2) == LUA_TNUMBER ? e->FindValueByNumber(static_cast<int>(luaL_checkinteger(L, 2)))
                                                              : e->FindValueByName(luaL_checkstring(L, 2));
  if (v) Push(L, v);
  else lua_pushnil(L);
  return 1;
}

// Gives the whole definition as .proto-like text, unlike the one-line label from tostring().
int DebugText(lua_State* L) {
  auto* b = static_cast<DescBox*>(lua_touserdata(L, 1));
  switch (b->kind) {
    case DKind::File: PushStr(L, static_cast<const FileDescriptor*>(b->ptr)->DebugString()); break;
    case DKind::Message: PushStr(L, static_cast<const Descriptor*>(b->ptr)->DebugString()); break;
    case DKind::Field: PushStr(L, static_cast<const FieldDescriptor*>(b->ptr)->DebugString()); break;
    case DKind::Enum: PushStr(L, static_cast<const EnumDescriptor*>(b->ptr)->DebugString()); break;
    case DKind::EnumValue: PushStr(L, static_cast<const EnumValueDescriptor*>(b->ptr)->DebugString()); break;
  }
  return 1;
}

// The contract of all five property functions: push exactly one value and return true, or push
// nothing and return false. DescriptorIndex returns the top of the stack on true and raises on
// false.
bool FileProperty(lua_State* L, const FileDescriptor* f, std::string_view k) {
  if (k == "Name") PushStr(L, f->name());
  else if (k == "Package") PushStr(L, f->package());
  else if (k == "MessageTypes") PushList(L, f->message_type_count(), [&](int i) { return f->message_type(i); });
  else if (k == "EnumTypes") PushList(L, f->enum_type_count(), [&](int i) { return f->enum_type(i); });
  else if (k == "Dependencies") PushList(L, f->dependency_count(), [&](int i) { return f->dependency(i); });
  else if (k == "SerializedData") {
    // Rebuilds the file's proto from the descriptor and returns its binary form. The push carries
    // a length, so zero bytes inside survive.
    google::protobuf::FileDescriptorProto p;
    f->CopyTo(&p);
    PushStr(L, p.SerializeAsString());
  } else if (k == "FindTypeByName") lua_pushcfunction(L, FileFindType);
  else return false;
  return true;
}

// ContainingType is nil for a top-level message. NestedTypes also lists the entry types protobuf
// makes for map fields; IsMapEntry tells them apart.
bool MessageProperty(lua_State* L, const Descriptor* d, std::string_view k) {
  if (k == "Name") PushStr(L, d->name());
  else if (k == "FullName") PushStr(L, d->full_name());
  else if (k == "Index") lua_pushinteger(L, d->index());
  else if (k == "File") Push(L, d->file());
  else if (k == "ContainingType") d->containing_type() ? Push(L, d->containing_type()) : lua_pushnil(L);
  else if (k == "Fields") PushList(L, d->field_count(), [&](int i) { return d->field(i); });
  else if (k == "NestedTypes") PushList(L, d->nested_type_count(), [&](int i) { return d->nested_type(i); });
  else if (k == "EnumTypes") PushList(L, d->enum_type_count(), [&](int i) { return d->enum_type(i); });
  else if (k == "IsMapEntry") lua_pushboolean(L, d->options().map_entry());
  else if (k == "FindFieldByName" || k == "FindFieldByNumber") lua_pushcfunction(L, FindField);
  else return false;
  return true;
}

// MessageType and EnumType are nil unless the field has that type. IsRepeated is also true for a
// map, which protobuf treats as a repeated field of entries, so test IsMap first.
bool FieldProperty(lua_State* L, const FieldDescriptor* f, std::string_view k) {
  if (k == "Name") PushStr(L, f->name());
  else if (k == "FullName") PushStr(L, f->full_name());
  else if (k == "PropertyName") PushStr(L, PropertyName(f));
  else if (k == "JsonName") PushStr(L, f->json_name());
  else if (k == "FieldNumber") lua_pushinteger(L, f->number());
  else if (k == "Index") lua_pushinteger(L, f->index());
  else if (k == "FieldType") lua_pushstring(L, f->type_name());
  else if (k == "IsRepeated") lua_pushboolean(L, f->is_repeated());
  else if (k == "IsMap") lua_pushboolean(L, f->is_map());
  else if (k == "IsPacked") lua_pushboolean(L, f->is_packed());
  else if (k == "ContainingType") Push(L, f->containing_type());
  else if (k == "MessageType") f->message_type() ? Push(L, f->message_type()) : lua_pushnil(L);
  else if (k == "EnumType") f->enum_type() ? Push(L, f->enum_type()) : lua_pushnil(L);
  else return false;
  return true;
}

bool EnumProperty(lua_State* L, const EnumDescriptor* e, std::string_view k) {
  if (k == "Name") PushStr(L, e->name());
  else if (k == "FullName") PushStr(L, e->full_name());
  else if (k == "File") Push(L, e->file());
  else if (k == "Values") PushList(L, e->value_count(), [&](int i) { return e->value(i); });
  else if (k == "FindValueByName" || k == "FindValueByNumber") lua_pushcfunction(L, FindValue);
  else return false;
  return true;
}

bool EnumValueProperty(lua_State* L, const EnumValueDescriptor* v, std::string_view k) {
  if (k == "Name") PushStr(L, v->name());
  else if (k == "FullName") PushStr(L, v->full_name());
  else if (k == "Number") lua_pushinteger(L, v->number());
  else if (k == "Index") lua_pushinteger(L, v->index());
  else if (k == "EnumType") Push(L, v->type());
  else return false;
  return true;
}

// __index of every descriptor kind: turns the key into a view, then lets the kind's property
// function answer.
int DescriptorIndex(lua_State* L) {
  auto* b = static_cast<DescBox*>(lua_touserdata(L, 1));
  size_t n = 0;
  const char* s = lua_tolstring(L, 2, &n);
  // lua_tolstring gives null for keys such as tables or booleans, and a string_view must not be
  // built from null. An empty view matches no property, so such keys end in the error below.
  std::string_view k = s ? std::string_view(s, n) : std::string_view();
  // Common to all kinds, so it is answered before the switch. The script gets a function and still
  // has to call it, as in d:ToString().
  if (k == "ToString") {
    lua_pushcfunction(L, DebugText);
    return 1;
  }
  bool found = false;
  switch (b->kind) {
    case DKind::File: found = FileProperty(L, static_cast<const FileDescriptor*>(b->ptr), k); break;
    case DKind::Message: found = MessageProperty(L, static_cast<const Descriptor*>(b->ptr), k); break;
    case DKind::Field: found = FieldProperty(L, static_cast<const FieldDescriptor*>(b->ptr), k); break;
    case DKind::Enum: found = EnumProperty(L, static_cast<const EnumDescriptor*>(b->ptr), k); break;
    case DKind::EnumValue: found = EnumValueProperty(L, static_cast<const EnumValueDescriptor*>(b->ptr), k); break;
  }
  // luaL_tolstring can render any key, including those that lua_tolstring refused above.
  if (!found) return RaiseAtScript(L, "%s has no member '%s'", kMetaNames[static_cast<int>(b->kind)], luaL_tolstring(L, 2, nullptr));
  return 1;
}

// Gives the kind and the full name, such as "Protobuf.FieldDescriptor pkg.Msg.id". A file has no
// full name, so its own name is used.
int ToString(lua_State* L) {
  auto* b = static_cast<DescBox*>(lua_touserdata(L, 1));
  std::string name;
  switch (b->kind) {
    case DKind::File: name = static_cast<const FileDescriptor*>(b->ptr)->name(); break;
    case DKind::Message: name = static_cast<const Descriptor*>(b->ptr)->full_name(); break;
    case DKind::Field: name = static_cast<const FieldDescriptor*>(b->ptr)->full_name(); break;
    case DKind::Enum: name = static_cast<const EnumDescriptor*>(b->ptr)->full_name(); break;
    case DKind::EnumValue: name = static_cast<const EnumValueDescriptor*>(b->ptr)->full_name(); break;
  }
  lua_pushfstring(L, "%s %s", kMetaNames[static_cast<int>(b->kind)], name.c_str());
  return 1;
}

// Leaves exactly one value on the stack: the cached object for ptr, or a new one that it caches.
void PushAny(lua_State* L, const void* ptr, DKind kind) {
  luaL_checkstack(L, 6, "descriptor");
  if (lua_getfield(L, LUA_REGISTRYINDEX, kCacheKey) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    // Weak values let an object be collected once no script holds it, and its entry goes with it.
    // The next push simply makes another.
    lua_pushstring(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kCacheKey);
  }
  lua_pushlightuserdata(L, const_cast<void*>(ptr));
  // On a hit the cache table still lies under the object and has to be removed, or each push would
  // leave an extra slot.
  if (lua_rawget(L, -2) != LUA_TNIL) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  auto* b = static_cast<DescBox*>(lua_newuserdatauv(L, sizeof(DescBox), 0));
  b->ptr = ptr;
  b->kind = kind;
  // Pushes the metatable either way but returns true only when it was just created, so the fields
  // are set once per kind and Lua state.
  if (luaL_newmetatable(L, kMetaNames[static_cast<int>(kind)])) {
    lua_pushcfunction(L, Guarded<DescriptorIndex>);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, Guarded<ToString>);
    lua_setfield(L, -2, "__tostring");
    // With __metatable set, getmetatable returns this name and setmetatable fails, so scripts
    // cannot reach or replace the real one.
    lua_pushstring(L, kMetaNames[static_cast<int>(kind)]);
    lua_setfield(L, -2, "__metatable");
  }
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, const_cast<void*>(ptr));
  lua_pushvalue(L, -2);
  // The stack is cache, object, key, object copy, which puts the cache at -4.
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

}  // namespace

void PushDescriptor(lua_State* L, const Descriptor* d) { Push(L, d); }
void PushFileDescriptor(lua_State* L, const FileDescriptor* f) { Push(L, f); }

}  // namespace bc::lua::pb
