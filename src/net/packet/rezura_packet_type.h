#pragma once
#include <cstdint>

namespace bc::net {

// Type byte of a route-addressed packet. Member names are the wire protocol's own.
enum class RezuraPacketType : int32_t {
  Handshake = 1,
  HandshakeAck = 2,
  Hearbeat = 3,
  Data = 4,
  Kick = 5,
};

// The member's name, or "unknown" for a type byte the protocol does not have.
const char* PacketTypeName(int32_t type);

}  // namespace bc::net
