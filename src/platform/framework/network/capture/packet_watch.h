#pragma once
// What an inspector sees of one client's messages, as the channel helpers
// frame and unframe them. Like the traffic recorder, each client has its own
// slot, null unless an inspector set one: an ordinary run pays a null check per
// message. Called on the thread running the client's frame.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/engine/threading/client_context.h"

namespace bc::framework {

class NetworkChannel;

struct WatchedMessage {
  enum class Transport { Route, Id };
  Transport transport = Transport::Route;
  bool sent = false;
  // Route-addressed: the packet type ("Data", "Handshake", ...) and, for Data,
  // the message type ("Request", "Push", ...). Id-framed: "Packet" and empty.
  std::string_view packetType;
  std::string_view messageType;
  // The message id (route-addressed requests and responses) or the command identifier.
  std::optional<uint32_t> id;
  std::optional<std::string_view> route;
  bool error = false;  // the server refused the request this answers
  std::span<const uint8_t> payload;  // for a packet the message layer refused, its whole body
  // Why the message layer refused the packet (it reached no script); empty for the others.
  std::string_view problem;
};

class PacketWatch {
 public:
  virtual ~PacketWatch() = default;
  virtual void Message(const NetworkChannel& channel, const WatchedMessage& message) = 0;

  static PacketWatch* Current() { return *slot_; }
  static void SetCurrent(PacketWatch* watch) { *slot_ = watch; }

 private:
  static inline bc::engine::ClientLocal<PacketWatch*> slot_;
};

}  // namespace bc::framework
