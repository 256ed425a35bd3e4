#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/framework/network/channel_helper.h"

namespace bc::net {

// One packet of the id-framed connection: a command identifier and the
// encoded message it names.
class ProtoPacket : public bc::framework::Packet {
 public:
  explicit ProtoPacket(int32_t id, std::vector<uint8_t> data = {}) : Data(std::move(data)), msgId(id) {}

  int32_t Id() const override { return msgId; }
  // Nothing is reused, so nothing to reset.
  void Clear() override {}
  std::string TraceText() const override;
  std::span<const uint8_t> TraceBody() const override { return Data; }

  std::vector<uint8_t> Data;

 private:
  int32_t msgId;
};

// The decoded 4-byte header of an id-framed packet.
class PacketHeader : public bc::framework::PacketHeader {
 public:
  PacketHeader() = default;
  PacketHeader(int32_t packetLength, int32_t flag) : packetLength_(packetLength), flag_(flag) {}

  int32_t PacketLength() const override { return packetLength_; }
  void SetPacketLength(int32_t value) { packetLength_ = value; }
  int32_t Flag() const { return flag_; }
  void SetFlag(int32_t value) { flag_ = value; }

 private:
  int32_t packetLength_ = 0;
  int32_t flag_ = 0;
};

}  // namespace bc::net
