/*
 * Converts between route-addressed packets and their bytes. On the way in, a header is parsed
 * first and its length tells the packet readers how many bytes to take from the same stream; the
 * body then shares the stream's memory or is copied. The readers differ in the pointer type they
 * return and in where the packet object is allocated. On the way out, WritePacket checks the
 * length and emits header and body together.
 */
#include "net/framing/rezura_framing.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "net/packet/recycle_bin.h"
#include "platform/engine/log/log.h"

namespace bc::net {

uint32_t BytesToInt(std::span<const uint8_t> bytes) {
  uint32_t value = 0;
  // Bytes 01 02 03 give 1 * 65536 + 2 * 256 + 3 = 66051. An empty span gives 0, and beyond four
  // bytes the leading ones are shifted out.
  for (uint8_t b : bytes) value = value * 256 + b;
  return value;
}

std::array<uint8_t, 3> IntToBytes(int32_t value) {
  auto v = static_cast<uint32_t>(value);
  // Bits above 23 are dropped silently, so the caller must check the range first, as WritePacket
  // does.
  return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

void ThrowShortHeader(size_t remaining) {
  throw std::out_of_range("a packet header needs 4 bytes, the stream holds " + std::to_string(remaining));
}

std::unique_ptr<RezuraPacketHeader> ReadPacketHeader(bc::framework::InputStream& source) {
  auto header = std::make_unique<RezuraPacketHeader>();
  ReadPacketHeader(source, *header);
  return header;
}

namespace {

// A received packet whose memory is kept for the next ones.
class RecycledPacket final : public RezuraPacket {
 public:
  using RezuraPacket::RezuraPacket;
};

// A view when the stream's owner keeps its bytes alive (the channel's read
// blocks), else a copy.
PacketBody BodyOf(std::span<const uint8_t> bytes, const bc::framework::InputStream& source) {
  // An empty body is a present vector of size 0, not an absent one, and takes no owner reference.
  if (bytes.empty()) return PacketBody(std::vector<uint8_t>());
  if (const auto* owner = source.TakeOwnerReference()) return PacketBody(*owner, bytes);
  return PacketBody(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

template <class Base>
std::shared_ptr<Base> MakePacket(const RezuraPacketHeader& header, bc::framework::InputStream& source) {
  // The length is signed; without this check a negative one would become a huge size_t in the Read
  // below.
  if (header.PacketLength() < 0) throw std::invalid_argument("negative packet length");
  auto bytes = source.Read(static_cast<size_t>(header.PacketLength()));
  return std::allocate_shared<RecycledPacket>(RecyclingAllocator<RecycledPacket>(), header, BodyOf(bytes, source));
}

// Builds packets in the channel's packet memory: allocate_shared keeps no
// allocator state per packet, so the memory of the parse under way is
// reached through the thread, and each allocation finds its way back itself.
thread_local bc::framework::PacketMemory* currentMemory = nullptr;

// Usable only while currentMemory is set on this thread, which holds inside ReadChannelPacket.
// Freeing needs no such setup, because Free works from the pointer alone; a packet may therefore
// be released after the parse has ended.
template <class T>
struct ChannelMemoryAllocator {
  using value_type = T;
  static_assert(alignof(T) <= alignof(void*));

  ChannelMemoryAllocator() = default;
  template <class U>
  ChannelMemoryAllocator(const ChannelMemoryAllocator<U>&) {}

  T* allocate(size_t n) { return static_cast<T*>(currentMemory->Allocate(n * sizeof(T))); }
  void deallocate(T* p, size_t) { bc::framework::PacketMemory::Free(p); }

  template <class U>
  bool operator==(const ChannelMemoryAllocator<U>&) const {
    return true;
  }
};

}  // namespace

std::shared_ptr<bc::framework::Packet> ReadChannelPacket(const RezuraPacketHeader& header,
                                                         bc::framework::InputStream& source,
                                                         bc::framework::PacketMemory& memory) {
  if (header.PacketLength() < 0) throw std::invalid_argument("negative packet length");
  auto bytes = source.Read(static_cast<size_t>(header.PacketLength()));
  struct Use {
    explicit Use(bc::framework::PacketMemory& m) { currentMemory = &m; }
    // Runs on return and on throw, so no stale pointer stays behind. It resets to null, not to an
    // earlier value, so these scopes must not nest on one thread.
    ~Use() { currentMemory = nullptr; }
  } use(memory);
  const ChannelMemoryAllocator<RecycledPacket> allocator;
  const bc::framework::BytesOwner* owner = bytes.empty() ? nullptr : source.TakeOwnerReference();
  if (!owner) return std::allocate_shared<RecycledPacket>(allocator, header, BodyOf(bytes, source));
  // The body is built in place: handing a PacketBody through by value costs
  // more here than the rest of the packet.
  try {
    return std::allocate_shared<RecycledPacket>(allocator, header, *owner, bytes);
  } catch (...) {
    // When the allocation throws, no packet exists to give the reference back.
    owner->Release();
    throw;
  }
}

std::shared_ptr<RezuraPacket> ReadPacket(const RezuraPacketHeader& header, bc::framework::InputStream& source) {
  return MakePacket<RezuraPacket>(header, source);
}

std::shared_ptr<bc::framework::Packet> ReadChannelPacket(const RezuraPacketHeader& header,
                                                         bc::framework::InputStream& source) {
  return MakePacket<bc::framework::Packet>(header, source);
}

const RezuraPacket* AsRezuraPacket(const bc::framework::Packet* packet) {
  if (!packet) return nullptr;
  const auto& type = typeid(*packet);
  // An exact type match makes the static_cast valid. Other derived classes fall through to the
  // dynamic_cast.
  if (type == typeid(RecycledPacket) || type == typeid(RezuraPacket)) return static_cast<const RezuraPacket*>(packet);
  return dynamic_cast<const RezuraPacket*>(packet);
}

bool WritePacket(const RezuraPacket& packet, bc::framework::OutputStream& destination) {
  const size_t n = packet.Data->size();
  if (n > static_cast<size_t>(kMaxPacketLength)) {
    bc::engine::log::Error("Serialize: body of {} bytes is over the limit of {} bytes; packet type {} not sent", n,
                  kMaxPacketLength, packet.Type);
    return false;
  }
  // PacketLength is a separate writable member and can drift from the body. A negative value
  // becomes a huge size_t here and is refused as well.
  if (static_cast<size_t>(packet.PacketLength) != n) {
    bc::engine::log::Error("Serialize: PacketLength {} does not match the body of {} bytes; packet type {} not sent",
                  packet.PacketLength, n, packet.Type);
    return false;
  }
  std::vector<uint8_t> buffer(kPacketHeaderLength + n);
  buffer[0] = packet.Type;
  // A body of 300 bytes is written as 00 01 2C.
  auto length = IntToBytes(packet.PacketLength);
  std::memcpy(buffer.data() + 1, length.data(), length.size());
  if (n > 0) std::memcpy(buffer.data() + kPacketHeaderLength, packet.Data->data(), n);
  destination.Write(std::move(buffer));
  return true;
}

}  // namespace bc::net
