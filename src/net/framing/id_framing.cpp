/*
 * Turns packets into length-prefixed byte buffers and back. A reader calls ReadHeader first and
 * passes its result to ReadPacket, which takes the rest from the same stream. WritePacket produces
 * header, identifier and payload in one buffer, and the length counts the identifier in both
 * directions.
 */
#include "net/framing/id_framing.h"

#include <stdexcept>
#include <string>

#include "platform/engine/log/log.h"

namespace elog = bc::engine::log;

namespace bc::net::idframe {

std::unique_ptr<PacketHeader> ReadHeader(bc::framework::InputStream& source) {
  auto b = source.Read(kLengthSize);
  // The lowest byte comes first: 05 01 00 gives 5 + 256 = 261.
  int32_t length = b[0] | (b[1] << 8) | (b[2] << 16);
  int32_t flag = source.ReadByte();
  return std::make_unique<PacketHeader>(length, flag);
}

std::shared_ptr<ProtoPacket> ReadPacket(const PacketHeader& header, bc::framework::InputStream& source) {
  const int32_t length = header.PacketLength();
  if (length < kMsgIdSize) {
    throw std::invalid_argument("malformed id-framed packet: length " + std::to_string(length) +
                                " cannot hold the 2-byte command identifier");
  }
  auto id = source.Read(kMsgIdSize);
  // A length of exactly 2 is valid and gives an empty payload.
  auto payload = source.Read(static_cast<size_t>(length - kMsgIdSize));
  return std::make_shared<ProtoPacket>(id[0] | (id[1] << 8), std::vector<uint8_t>(payload.begin(), payload.end()));
}

bool WritePacket(const ProtoPacket& packet, bc::framework::OutputStream& destination) {
  const size_t n = packet.Data.size();
  if (n > kMaxPayload) {
    elog::Error("Serialize: packet {} has {} payload bytes, more than the {} a 24-bit length can frame", packet.Id(), n,
                kMaxPayload);
    return false;
  }
  // The size check above keeps this sum within 24 bits. A payload of 3 bytes gives length 5 and a
  // buffer of 9 bytes.
  const uint32_t length = static_cast<uint32_t>(n) + kMsgIdSize;
  const uint32_t id = static_cast<uint32_t>(packet.Id());
  std::vector<uint8_t> out;
  out.reserve(kHeaderLength + kMsgIdSize + n);
  out.push_back(static_cast<uint8_t>(length));
  out.push_back(static_cast<uint8_t>(length >> 8));
  out.push_back(static_cast<uint8_t>(length >> 16));
  // The flag byte is always sent as 0.
  out.push_back(0);
  // Only the low 16 bits travel.
  out.push_back(static_cast<uint8_t>(id));
  out.push_back(static_cast<uint8_t>(id >> 8));
  out.insert(out.end(), packet.Data.begin(), packet.Data.end());
  destination.Write(std::move(out));
  return true;
}

}  // namespace bc::net::idframe
