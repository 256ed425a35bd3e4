#pragma once
// The bytes of a pcapng capture file and of the IP and TCP headers a capture
// wraps around each piece of a stream, so that packet analysers can follow a
// connection that was only ever seen as a byte stream.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace bc::framework::pcapng {

// Raw IP: each packet starts with its IPv4 or IPv6 header.
inline constexpr uint16_t kLinkTypeRaw = 101;

struct Endpoint {
  std::array<uint8_t, 16> address{};  // IPv4 in the first 4 bytes
  bool v6 = false;
  uint16_t port = 0;
};

enum TcpFlag : uint8_t { kFin = 0x01, kSyn = 0x02, kRst = 0x04, kPsh = 0x08, kAck = 0x10 };

// Section header (host byte order, as readers detect it) naming the writing application.
void AppendSectionHeader(std::vector<uint8_t>& out, std::string_view application);
// Interface 0..n in the order appended; snap length 0 means unlimited.
void AppendInterfaceDescription(std::vector<uint8_t>& out, uint16_t linkType, std::string_view name);
// One enhanced packet block; timestamps in microseconds since 1970 (the default resolution).
void AppendEnhancedPacket(std::vector<uint8_t>& out, uint32_t interfaceId, uint64_t timestampMicros,
                          std::span<const uint8_t> packet);

// An IPv4 or IPv6 packet holding one TCP segment from `from` to `to`, with
// valid checksums. Both ends must be of the same family.
std::vector<uint8_t> TcpSegment(const Endpoint& from, const Endpoint& to, uint32_t seq, uint32_t ack, uint8_t flags,
                                std::span<const uint8_t> payload);

// The largest payload one synthesized segment carries (keeps every IP length field in range).
inline constexpr size_t kMaxSegmentPayload = 65000;

}  // namespace bc::framework::pcapng
