#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "net/packet/rezura_packet_header.h"
#include "net/packet/rezura_packet_type.h"
#include "platform/framework/network/channel_helper.h"

namespace bc::net {

// A packet body: absent, or a run of bytes that no one changes once made.
// A body built to be sent owns its array. A received body views its bytes in
// the read block its read filled, shared with the other packets of that
// read; it holds a reference to the block, and so do its copies.
class PacketBody {
 public:
  PacketBody() = default;
  PacketBody(std::nullopt_t) {}
  PacketBody(std::vector<uint8_t> bytes);
  PacketBody(std::optional<std::vector<uint8_t>> bytes);
  // A view of `bytes`, adopting one reference to `owner` that keeps them alive.
  PacketBody(const bc::framework::BytesOwner& owner, std::span<const uint8_t> bytes)
      : owner_(&owner), bytes_(bytes.data() ? bytes : std::span<const uint8_t>(&kNoBytes, 0)) {}
  PacketBody(const PacketBody& other) : owner_(other.owner_), bytes_(other.bytes_) {
    if (owner_) owner_->Retain();
  }
  PacketBody(PacketBody&& other) noexcept
      : owner_(std::exchange(other.owner_, nullptr)), bytes_(std::exchange(other.bytes_, {})) {}
  PacketBody& operator=(PacketBody other) noexcept {
    std::swap(owner_, other.owner_);
    std::swap(bytes_, other.bytes_);
    return *this;
  }
  ~PacketBody() {
    if (owner_) owner_->Release();
  }

  bool has_value() const { return bytes_.data() != nullptr; }
  explicit operator bool() const { return has_value(); }
  // The bytes; empty when absent.
  const std::span<const uint8_t>& operator*() const { return bytes_; }
  const std::span<const uint8_t>* operator->() const { return &bytes_; }
  std::vector<uint8_t> ToVector() const { return {bytes_.begin(), bytes_.end()}; }

 private:
  // What a present but empty body points at, so that only an absent one is null.
  static constexpr uint8_t kNoBytes = 0;
  const bc::framework::BytesOwner* owner_ = nullptr;
  std::span<const uint8_t> bytes_;  // data() is null exactly when absent
};

// One packet of the route-addressed connection.
class RezuraPacket : public bc::framework::Packet {
 public:
  using Body = PacketBody;

  RezuraPacket() = default;
  explicit RezuraPacket(RezuraPacketType type, Body data = std::nullopt);
  RezuraPacket(const RezuraPacketHeader& header, Body data);
  // A received packet viewing `bytes`, adopting one reference to `owner`.
  RezuraPacket(const RezuraPacketHeader& header, const bc::framework::BytesOwner& owner,
               std::span<const uint8_t> bytes)
      : PacketLength(header.PacketLength()), Type(header.Type()), Data(owner, bytes) {}

  // A recycled packet is built anew, so there is nothing to reset.
  void Clear() override {}
  // Every packet goes to the channel's default handler.
  int32_t Id() const override { return 0; }
  std::string TraceText() const override;
  std::span<const uint8_t> TraceBody() const override { return *Data; }

  int32_t PacketLength = 0;
  uint8_t Type = 0;
  Body Data;
};

}  // namespace bc::net
