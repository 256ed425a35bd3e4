#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::net {

// Exposes the route-addressed connection to scripts: RezuraClient.* packets,
// messages, encoder and handshake records, and RezuraChannelHelper; and the
// id-addressed side of lua_net_ids.h. Needs the framework's network bindings
// registered first.
void RegisterNetBindings(bc::lua::Env& env);

}  // namespace bc::net
