#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::net {

// Exposes the id-addressed side to scripts: MsgDef, ProtoPacket, PacketHeader,
// NetworkChannelHelper, ByteParser and EntityIDMap. Needs the framework's
// network bindings and the message types (Ptm.*) registered first.
void RegisterNetIdBindings(bc::lua::Env& env);

}  // namespace bc::net
