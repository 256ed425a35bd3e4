#pragma once
#include <lua.hpp>
#include <string_view>

namespace bc::lua::pb {

// Adds the pb module, the coded streams, the descriptor classes and the list
// and map objects (all under globalNamespace, e.g. "Protobuf") to the reference.
void DocumentProtobufApi(lua_State* L, std::string_view globalNamespace);

}  // namespace bc::lua::pb
