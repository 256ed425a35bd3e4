#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "net/rezura_packet_header.h"
#include "net/rezura_packet_type.h"
#include "platform/framework/channel_helper.h"

namespace RezuraClient {

// One packet of the route-addressed connection. It owns its body: callers move
// the array in and must not expect a copy.
class RezuraPacket : public bc::framework::Packet {
 public:
  using Body = std::optional<std::vector<uint8_t>>;

  RezuraPacket() = default;
  explicit RezuraPacket(RezuraPacketType type, Body data = std::nullopt);
  RezuraPacket(const RezuraPacketHeader& header, Body data);

  // A recycled packet is built anew, so there is nothing to reset.
  void Clear() override {}
  // Every packet goes to the channel's default handler.
  int32_t Id() const override { return 0; }
  std::string TraceText() const override;
  std::span<const uint8_t> TraceBody() const override {
    return Data ? std::span<const uint8_t>(*Data) : std::span<const uint8_t>();
  }

  int32_t PacketLength = 0;
  uint8_t Type = 0;
  Body Data;
};

}  // namespace RezuraClient
