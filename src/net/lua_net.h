#pragma once
#include "platform/lua/lua_binding.h"

// Exposes the route-addressed connection to scripts: RezuraClient.* packets,
// messages, encoder and handshake records, and RezuraChannelHelper.
// Needs the framework's network bindings registered first.
void RegisterNetBindings(bc::lua::Env& env);
