#pragma once
#include <cstdint>

#include "platform/framework/network/channel_helper.h"

namespace bc::net {

// The decoded 4-byte header: a type byte and a 24-bit big-endian body length.
class RezuraPacketHeader : public bc::framework::PacketHeader {
 public:
  RezuraPacketHeader() = default;
  RezuraPacketHeader(uint8_t type, int32_t packetLength) : packetLength_(packetLength), type_(type) {}

  int32_t PacketLength() const override { return packetLength_; }
  void SetPacketLength(int32_t length) { packetLength_ = length; }
  uint8_t Type() const { return type_; }
  void SetType(uint8_t type) { type_ = type; }

 private:
  int32_t packetLength_ = 0;
  uint8_t type_ = 0;
};

}  // namespace bc::net
