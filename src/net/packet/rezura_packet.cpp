/*
 * Builds route-addressed packets and the shared, reference-counted bodies they carry. A body made
 * from a vector moves it into a heap-held owner and views it there, so copying the packet copies
 * no bytes. The last body to let go of the owner deletes it.
 */
#include "net/packet/rezura_packet.h"

#include <atomic>
#include <string>
#include <utility>

namespace bc::net {

// A body's own array, freed with its last reference.
class OwnedBytes final : public bc::framework::BytesOwner {
 public:
  explicit OwnedBytes(std::vector<uint8_t> b) : bytes(std::move(b)) {}
  void Retain() const noexcept override { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const noexcept override {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  const std::vector<uint8_t> bytes;

 private:
  // Starts at one: the body that creates the owner adopts this reference without calling Retain.
  mutable std::atomic<uint32_t> refs_{1};
};

PacketBody::PacketBody(std::vector<uint8_t> bytes) {
  // An empty array needs no owner, but the body must still count as present, so it points at
  // kNoBytes.
  if (bytes.empty()) {
    bytes_ = {&kNoBytes, 0};
    return;
  }
  auto* owned = new OwnedBytes(std::move(bytes));
  owner_ = owned;
  bytes_ = owned->bytes;
}

PacketBody::PacketBody(std::optional<std::vector<uint8_t>> bytes) {
  if (bytes) *this = PacketBody(std::move(*bytes));
}

// PacketLength is declared before Data, so the size is read before the body is moved away. An
// absent body gives 0.
RezuraPacket::RezuraPacket(RezuraPacketType type, Body data)
    : PacketLength(static_cast<int32_t>(data->size())), Type(static_cast<uint8_t>(type)), Data(std::move(data)) {}

RezuraPacket::RezuraPacket(const RezuraPacketHeader& header, Body data)
    : PacketLength(header.PacketLength()), Type(header.Type()), Data(std::move(data)) {}

const char* PacketTypeName(int32_t type) {
  switch (static_cast<RezuraPacketType>(type)) {
    case RezuraPacketType::Handshake: return "Handshake";
    case RezuraPacketType::HandshakeAck: return "HandshakeAck";
    case RezuraPacketType::Hearbeat: return "Hearbeat";
    case RezuraPacketType::Data: return "Data";
    case RezuraPacketType::Kick: return "Kick";
  }
  // Reached for a type such as 9, which matches no case.
  return "unknown";
}

std::string RezuraPacket::TraceText() const {
  return std::string(PacketTypeName(Type)) + " (type " + std::to_string(Type) + "), " +
         std::to_string(PacketLength) + "-byte body";
}

}  // namespace bc::net
