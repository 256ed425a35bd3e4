#pragma once
// Framing of the id-framed connection, all little-endian: a 24-bit length of
// what follows the header, a flag byte, then a 16-bit command identifier and
// the payload. Stateless, so the channel's I/O thread may call it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/packet/proto_packet.h"
#include "platform/framework/network/channel_helper.h"

namespace bc::net::idframe {

inline constexpr int32_t kHeaderLength = 4;
inline constexpr int32_t kMsgIdSize = 2;
inline constexpr int32_t kLengthSize = 3;
// The length field counts the identifier too, and has 24 bits.
inline constexpr size_t kMaxPayload = (size_t{1} << 24) - 1 - kMsgIdSize;

// Reads the 4 header bytes.
std::unique_ptr<PacketHeader> ReadHeader(bc::framework::InputStream& source);
// Reads the identifier and PacketLength() - 2 payload bytes. A length below 2
// cannot hold the identifier: std::invalid_argument.
std::shared_ptr<ProtoPacket> ReadPacket(const PacketHeader& header, bc::framework::InputStream& source);
// One buffer, one write. A payload the length field cannot describe is
// refused with a logged error and nothing is written.
bool WritePacket(const ProtoPacket& packet, bc::framework::OutputStream& destination);

}  // namespace bc::net::idframe
