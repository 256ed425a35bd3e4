#include "platform/lua/pb/message_type.h"

#include <cctype>

#include "platform/lua/pb/binding_internal.h"

namespace bc::lua {
namespace {

using google::protobuf::Descriptor;

// The type whose class table is at idx, or null. The class table's __name
// ("Ptm.X") names a candidate; only the very table registered for it counts.
// Raw reads only: nothing here can run a metamethod or raise.
const Descriptor* ClassTableType(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE || !lua_getmetatable(L, idx)) return nullptr;
  idx = lua_absindex(L, idx);
  lua_pushliteral(L, "__name");
  lua_rawget(L, -2);
  std::string name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
  lua_pop(L, 2);
  const auto* pool = google::protobuf::DescriptorPool::generated_pool();
  const Descriptor* d = name.empty() ? nullptr : pool->FindMessageTypeByName(name);
  if (!d) {
    // Script names start with the package name raised: "Ptm.X" is "ptm.X".
    std::string package = name.substr(0, name.find('.'));
    for (char& c : package) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find('.') != std::string::npos) d = pool->FindMessageTypeByName(package + name.substr(name.find('.')));
  }
  // A type not built yet has no class table, so idx cannot be it.
  const pb::BoundType* t = d ? pb::BuiltType(L, d) : nullptr;
  if (!t) return nullptr;
  lua_rawgeti(L, LUA_REGISTRYINDEX, t->classRef);
  bool same = lua_rawequal(L, -1, idx);
  lua_pop(L, 1);
  return same ? d : nullptr;
}

}  // namespace

void Stack<pb::MessageType>::Push(lua_State* L, const pb::MessageType& v) {
  if (!v.descriptor) return lua_pushnil(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, pb::TypeFor(L, v.descriptor).classRef);
}

pb::MessageType Stack<pb::MessageType>::Get(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return {};
  const Descriptor* d = ClassTableType(L, idx);
  if (!d) ThrowTypeMismatch(L, idx, "message type (a Ptm class table)");
  return {d};
}

bool Stack<pb::MessageType>::Is(lua_State* L, int idx) {
  return lua_isnoneornil(L, idx) || ClassTableType(L, idx) != nullptr;
}

}  // namespace bc::lua
