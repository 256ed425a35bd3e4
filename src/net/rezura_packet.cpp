/*
 * Builds route-addressed packets that own their body array, and describes them for traces. One
 * constructor derives the length from the body; the other copies length and type from a decoded
 * header.
 */
#include "net/rezura_packet.h"

#include <string>

namespace RezuraClient {

// An absent body must not be dereferenced, so its length is set to 0. The size is taken before the
// move because PacketLength is declared ahead of Data.
RezuraPacket::RezuraPacket(RezuraPacketType type, Body data)
    : PacketLength(data ? static_cast<int32_t>(data->size()) : 0),
      Type(static_cast<uint8_t>(type)),
      Data(std::move(data)) {}

RezuraPacket::RezuraPacket(const RezuraPacketHeader& header, Body data)
    : PacketLength(header.PacketLength()), Type(header.Type()), Data(std::move(data)) {}

const char* PacketTypeName(int32_t type) {
  switch (static_cast<RezuraPacketType>(type)) {
    case RezuraPacketType::Handshake: return "Handshake";
    case RezuraPacketType::HandshakeAck: return "HandshakeAck";
    case RezuraPacketType::Hearbeat: return "Hearbeat";
    case RezuraPacketType::Data: return "Data";
    case RezuraPacketType::Kick: return "Kick";
  }
  return "unknown";
}

std::string RezuraPacket::TraceText() const {
  return std::string(PacketTypeName(Type)) + " (type " + std::to_string(Type) + "), " +
         std::to_string(PacketLength) + "-byte body";
}

}  // namespace RezuraClient
