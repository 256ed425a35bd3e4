#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::proto {

// Every ptm message type under the global Ptm (Ptm.MoveReq, ...), the file
// descriptors (Ptm.GameReflection.Descriptor, ...), the coded streams under
// Protobuf, and the built-in module "pb".
void RegisterProtoBindings(bc::lua::Env& env);

}  // namespace bc::proto
