#pragma once
// Framing of the route-addressed connection: a type byte, a 24-bit big-endian
// body length, then the body. These functions keep no state, so the channel's
// I/O thread may call them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "net/packet/rezura_packet.h"
#include "net/packet/rezura_packet_header.h"
#include "platform/framework/network/channel_helper.h"

namespace bc::net {

inline constexpr int32_t kPacketHeaderLength = 4;
inline constexpr int32_t kHeaderLengthSize = 3;
inline constexpr int32_t kMaxPacketLength = (1 << 24) - 1;

// The bytes read as one big-endian unsigned number.
uint32_t BytesToInt(std::span<const uint8_t> bytes);
// Bits 23 to 16, 15 to 8 and 7 to 0 of `value`.
std::array<uint8_t, 3> IntToBytes(int32_t value);

std::unique_ptr<RezuraPacketHeader> ReadPacketHeader(bc::framework::InputStream& source);
[[noreturn, gnu::cold]] void ThrowShortHeader(size_t remaining);
// The same parse into a header the caller keeps. Inline: the channel runs it once per packet.
inline void ReadPacketHeader(bc::framework::InputStream& source, RezuraPacketHeader& header) {
  if (source.Remaining() < static_cast<size_t>(kPacketHeaderLength)) [[unlikely]] ThrowShortHeader(source.Remaining());
  const auto b = source.Read(kPacketHeaderLength);
  header.SetType(b[0]);
  header.SetPacketLength(static_cast<int32_t>((uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]));
}
// Reads exactly header.PacketLength() bytes as the body: a view sharing the
// stream's owner when it has one, else a copy. Packet memory is recycled.
std::shared_ptr<RezuraPacket> ReadPacket(const RezuraPacketHeader& header, bc::framework::InputStream& source);
// The same, typed as the channel takes it: the pointer is made once in the
// caller's slot instead of being converted after the return.
std::shared_ptr<bc::framework::Packet> ReadChannelPacket(const RezuraPacketHeader& header,
                                                         bc::framework::InputStream& source);
// The same, built in the memory the channel provides for it.
std::shared_ptr<bc::framework::Packet> ReadChannelPacket(const RezuraPacketHeader& header,
                                                         bc::framework::InputStream& source,
                                                         bc::framework::PacketMemory& memory);
// `packet` as a RezuraPacket, or null. Received packets are checked by exact
// type first, without the cost of a dynamic_cast.
const RezuraPacket* AsRezuraPacket(const bc::framework::Packet* packet);

// One buffer of header plus body, one write. A body the header cannot describe
// is refused with a logged error and nothing is written.
bool WritePacket(const RezuraPacket& packet, bc::framework::OutputStream& destination);

}  // namespace bc::net
