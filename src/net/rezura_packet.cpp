#include "net/rezura_packet.h"

namespace RezuraClient {

RezuraPacket::RezuraPacket(RezuraPacketType type, Body data)
    : PacketLength(data ? static_cast<int32_t>(data->size()) : 0),
      Type(static_cast<uint8_t>(type)),
      Data(std::move(data)) {}

RezuraPacket::RezuraPacket(const RezuraPacketHeader& header, Body data)
    : PacketLength(header.PacketLength()), Type(header.Type()), Data(std::move(data)) {}

}  // namespace RezuraClient
