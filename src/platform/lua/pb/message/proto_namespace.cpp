#include "platform/lua/pb/message/proto_namespace.h"

#include "platform/lua/pb/binding_internal.h"
#include "platform/lua/pb/lua_guard.h"
#include "platform/lua/strict/strict_tables.h"

namespace bc::lua::pb {

using google::protobuf::Descriptor;
using google::protobuf::FileDescriptor;

const Descriptor* FindTopLevel(const Namespace& ns, const std::string& name) {
  // The file registered last wins, as when each registration set its types in turn.
  for (auto f = ns.files.rbegin(); f != ns.files.rend(); ++f)
    if (const Descriptor* d = (*f)->FindMessageTypeByName(name)) return d;
  return nullptr;
}

namespace {

constexpr const char* kNamespaceKey = "__bc_pb_namespace";  // in the metatable of a namespace table

std::string NamespaceName(const Namespace& ns) {
  return ns.prefix.empty() ? std::string("_G") : ns.prefix.substr(0, ns.prefix.size() - 1);
}

// Every type of the namespace, built or not, and what else it holds.
std::vector<std::string> KnownNames(lua_State* L, const Namespace& ns) {
  std::vector<std::string> known;
  for (const FileDescriptor* f : ns.files)
    for (int i = 0; i < f->message_type_count(); ++i) known.push_back(f->message_type(i)->name());
  AppendStringKeys(L, 1, known);
  return known;
}

// Ptm.X, first read: X's class table, built now and kept in the namespace
// table, so later reads are plain ones.
int NamespaceIndex(lua_State* L) {  // (namespace table, key)
  const auto* ns = static_cast<const Namespace*>(lua_touserdata(L, lua_upvalueindex(1)));
  size_t n = 0;
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &n) : nullptr;
  const Descriptor* d = key ? FindTopLevel(*ns, std::string(key, n)) : nullptr;
  if (!d) RaiseUnknownMember(L, NamespaceName(*ns), 2, KnownNames(L, *ns), false);
  PushRef(L, TypeFor(L, d).classRef);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, -2);
  lua_rawset(L, 1);
  return 1;
}

// Ptm.X = v: stored for a type's name, as it would be once the type is built;
// a name Ptm does not have must not be stored.
int NamespaceNewIndex(lua_State* L) {  // (namespace table, key, value)
  const auto* ns = static_cast<const Namespace*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (lua_type(L, 2) == LUA_TSTRING && FindTopLevel(*ns, lua_tostring(L, 2))) {
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
  }
  RaiseUnknownMember(L, NamespaceName(*ns), 2, KnownNames(L, *ns), true);
}

int RawNext(lua_State* L) {
  lua_settop(L, 2);
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

// pairs(Ptm) lists every type, as it did when all were built at registration.
int NamespacePairs(lua_State* L) {
  const auto* ns = static_cast<const Namespace*>(lua_touserdata(L, lua_upvalueindex(1)));
  for (const FileDescriptor* f : ns->files) {
    for (int i = 0; i < f->message_type_count(); ++i) {
      const std::string& name = f->message_type(i)->name();
      lua_pushlstring(L, name.data(), name.size());
      if (lua_rawget(L, 1) == LUA_TNIL) {
        lua_pushlstring(L, name.data(), name.size());
        PushRef(L, TypeFor(L, FindTopLevel(*ns, name)).classRef);
        lua_rawset(L, 1);
      }
      lua_pop(L, 1);
    }
  }
  lua_pushcfunction(L, RawNext);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

}  // namespace

bool MakeLazy(lua_State* L, int nsIdx, Namespace& ns) {
  if (lua_getmetatable(L, nsIdx)) {
    lua_getfield(L, -1, kNamespaceKey);
    const bool ours = lua_touserdata(L, -1) == &ns;
    lua_pop(L, 2);
    return ours;
  }
  lua_createtable(L, 0, 3);
  lua_pushlightuserdata(L, &ns);
  lua_setfield(L, -2, kNamespaceKey);
  lua_pushlightuserdata(L, &ns);
  lua_pushcclosure(L, Guarded<NamespaceIndex>, 1);
  lua_setfield(L, -2, "__index");
  lua_pushlightuserdata(L, &ns);
  lua_pushcclosure(L, Guarded<NamespacePairs>, 1);
  lua_setfield(L, -2, "__pairs");
  lua_pushlightuserdata(L, &ns);
  lua_pushcclosure(L, Guarded<NamespaceNewIndex>, 1);
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, nsIdx);
  return true;
}

}  // namespace bc::lua::pb
