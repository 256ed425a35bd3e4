/*
 * Builds pcapng blocks and the IP/TCP packets that go inside them, entirely in memory. Each Append
 * function opens a block with BeginBlock, puts its fields and closes it with EndBlock, which fills
 * in the length known only then. Block fields go out in host byte order through Put, while packet
 * headers need network order and use PutBe16 and PutBe32. TcpSegment makes a complete packet whose
 * result AppendEnhancedPacket can wrap.
 */
#include "platform/framework/network/capture/pcapng.h"

#include <cstring>
#include <stdexcept>

namespace bc::framework::pcapng {
namespace {

// Its bytes read the same in either order, so a reader can recognise the block before the magic
// tells it the byte order.
constexpr uint32_t kSectionHeaderType = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescriptionType = 1;
constexpr uint32_t kEnhancedPacketType = 6;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint16_t kOptEnd = 0;
constexpr uint16_t kOptShbUserAppl = 4;
constexpr uint16_t kOptIfName = 2;

template <class T>
void Put(std::vector<uint8_t>& out, T value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Pads by the size of the whole vector, not of the block; this works because BeginBlock aligns
// each block's start to four bytes.
void Pad4(std::vector<uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

void PutOption(std::vector<uint8_t>& out, uint16_t code, std::string_view value) {
  Put<uint16_t>(out, code);
  // The length leaves out the padding: a 9-byte value is stored as length 9, followed by its bytes
  // and 3 zeros.
  Put<uint16_t>(out, static_cast<uint16_t>(value.size()));
  out.insert(out.end(), value.begin(), value.end());
  Pad4(out);
}

// Blocks are built at the end of `out`; `start` is where this one began.
size_t BeginBlock(std::vector<uint8_t>& out, uint32_t type) {
  Pad4(out);
  const size_t start = out.size();
  Put<uint32_t>(out, type);
  Put<uint32_t>(out, 0);  // total length, filled in by EndBlock
  return start;
}

void EndBlock(std::vector<uint8_t>& out, size_t start) {
  Pad4(out);
  // The extra 4 is the trailing copy of the length, not yet written. A 40-byte packet in an
  // enhanced packet block makes 28 + 40 + 4 = 72.
  const uint32_t total = static_cast<uint32_t>(out.size() - start + 4);
  Put<uint32_t>(out, total);
  // Addressed by offset because the appends since BeginBlock may have moved the vector's storage.
  std::memcpy(out.data() + start + 4, &total, 4);
}

void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// One's-complement sum of big-endian 16-bit words (odd tail padded with zero).
uint32_t SumWords(uint32_t sum, std::span<const uint8_t> bytes) {
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) sum += (uint32_t{bytes[i]} << 8) | bytes[i + 1];
  if (i < bytes.size()) sum += uint32_t{bytes[i]} << 8;
  return sum;
}

// Adds the carries back until none is left, then inverts. 0x2FFFE becomes 0x10000, then 1, giving
// 0xFFFE; a single pass would lose the second carry.
uint16_t Fold(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

}  // namespace

void AppendSectionHeader(std::vector<uint8_t>& out, std::string_view application) {
  const size_t start = BeginBlock(out, kSectionHeaderType);
  Put<uint32_t>(out, kByteOrderMagic);
  Put<uint16_t>(out, 1);  // major version
  Put<uint16_t>(out, 0);  // minor version
  Put<int64_t>(out, -1);  // section length not given: written as it grows
  if (!application.empty()) PutOption(out, kOptShbUserAppl, application);
  PutOption(out, kOptEnd, {});
  EndBlock(out, start);
}

void AppendInterfaceDescription(std::vector<uint8_t>& out, uint16_t linkType, std::string_view name) {
  const size_t start = BeginBlock(out, kInterfaceDescriptionType);
  Put<uint16_t>(out, linkType);
  Put<uint16_t>(out, 0);
  Put<uint32_t>(out, 0);  // no snap length
  if (!name.empty()) PutOption(out, kOptIfName, name);
  PutOption(out, kOptEnd, {});
  EndBlock(out, start);
}

void AppendEnhancedPacket(std::vector<uint8_t>& out, uint32_t interfaceId, uint64_t timestampMicros,
                          std::span<const uint8_t> packet) {
  const size_t start = BeginBlock(out, kEnhancedPacketType);
  Put<uint32_t>(out, interfaceId);
  // The high half goes first whatever the host byte order, so this cannot be one 64-bit Put.
  Put<uint32_t>(out, static_cast<uint32_t>(timestampMicros >> 32));
  Put<uint32_t>(out, static_cast<uint32_t>(timestampMicros));
  // Captured length, then original length; they are equal because the packet is stored whole.
  Put<uint32_t>(out, static_cast<uint32_t>(packet.size()));
  Put<uint32_t>(out, static_cast<uint32_t>(packet.size()));
  out.insert(out.end(), packet.begin(), packet.end());
  EndBlock(out, start);
}

std::vector<uint8_t> TcpSegment(const Endpoint& from, const Endpoint& to, uint32_t seq, uint32_t ack, uint8_t flags,
                                std::span<const uint8_t> payload) {
  if (from.v6 != to.v6) throw std::invalid_argument("TCP segment between IPv4 and IPv6 endpoints");
  // At the limit an IPv4 packet is 20 + 20 + 65000 = 65040 bytes, which still fits its 16-bit
  // total length.
  if (payload.size() > kMaxSegmentPayload) throw std::invalid_argument("TCP segment payload too large");
  constexpr size_t kTcp = 20;
  const size_t ipLength = from.v6 ? 40 : 20;
  const size_t addressLength = from.v6 ? 16 : 4;
  const size_t tcpLength = kTcp + payload.size();
  // Zero-filled, so fields not set below are zero, including the checksum fields, which must be
  // zero while they are summed.
  std::vector<uint8_t> p(ipLength + tcpLength, 0);
  uint8_t* ip = p.data();
  if (from.v6) {
    ip[0] = 0x60;
    // IPv6 counts only what follows its 40-byte header, whereas the IPv4 total length below
    // includes the header.
    PutBe16(ip + 4, static_cast<uint16_t>(tcpLength));
    ip[6] = 6;    // next header: TCP
    ip[7] = 64;   // hop limit
    std::memcpy(ip + 8, from.address.data(), 16);
    std::memcpy(ip + 24, to.address.data(), 16);
  } else {
    ip[0] = 0x45;
    PutBe16(ip + 2, static_cast<uint16_t>(ipLength + tcpLength));
    PutBe16(ip + 6, 0x4000);  // don't fragment
    ip[8] = 64;               // TTL
    ip[9] = 6;                // TCP
    std::memcpy(ip + 12, from.address.data(), 4);
    std::memcpy(ip + 16, to.address.data(), 4);
    // Comes after all other IPv4 header fields, since the checksum covers them.
    PutBe16(ip + 10, Fold(SumWords(0, {ip, 20})));
  }
  uint8_t* tcp = p.data() + ipLength;
  PutBe16(tcp + 0, from.port);
  PutBe16(tcp + 2, to.port);
  PutBe32(tcp + 4, seq);
  // Without the ACK flag the field has no meaning, so an opening SYN carries 0 whatever the caller
  // passed.
  PutBe32(tcp + 8, (flags & kAck) ? ack : 0);
  // The header length is given in 32-bit words in the upper four bits: 20 / 4 = 5, stored as 0x50.
  tcp[12] = (kTcp / 4) << 4;
  tcp[13] = flags;
  PutBe16(tcp + 14, 65535);  // window
  if (!payload.empty()) std::memcpy(tcp + kTcp, payload.data(), payload.size());
  // Pseudo-header: both addresses, protocol and TCP length.
  uint32_t sum = SumWords(0, {from.address.data(), addressLength});
  sum = SumWords(sum, {to.address.data(), addressLength});
  sum += 6;
  sum += static_cast<uint32_t>(tcpLength >> 16) + static_cast<uint32_t>(tcpLength & 0xFFFF);
  // Header and payload must be complete by now; the segment is summed last because it is the only
  // piece that can have an odd length.
  sum = SumWords(sum, {tcp, tcpLength});
  PutBe16(tcp + 16, Fold(sum));
  return p;
}

}  // namespace bc::framework::pcapng
