#pragma once
// The inspector's record of one client's messages: the last few of each
// channel, decoded as they pass, and the requests still waiting for their
// answer. Filled and read on the client's frame thread only.
//
// A route-addressed packet does not say its message type. Until a script
// encodes or decodes its bytes, the book guesses the type from the route's
// name ("typeBy": "route"); once a script has, it shows the type the script
// used ("typeBy": "script").
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/clientview/packet_text.h"
#include "platform/framework/network/capture/packet_watch.h"
#include "platform/lua/pb/message/message_watch.h"

namespace bc::app {

class PacketBook : public bc::framework::PacketWatch, public bc::lua::pb::MessageWatch {
 public:
  static constexpr size_t kRecentPerChannel = 60;
  // Payloads kept to be matched with what scripts encode and decode; larger ones keep their guess.
  static constexpr size_t kMatchedBytes = 64 * 1024;
  static constexpr size_t kEncodedKept = 16;
  // A server that never answers must not grow the book without end.
  static constexpr size_t kPendingPerChannel = 512;

  void Message(const bc::framework::NetworkChannel& channel, const bc::framework::WatchedMessage& message) override;
  // The same, for a channel known by name (the page's tests feed it this way).
  void Record(const std::string& channel, const bc::framework::WatchedMessage& message);

  // {"recent": [...], "pending": [...], "pendingDropped": n, "seen": n,
  // "bytesSent": n, "bytesReceived": n} of the channel; empty arrays for one
  // that carried nothing.
  nlohmann::json ChannelJson(const std::string& channel) const;

  void Encoded(const google::protobuf::Descriptor& type, std::string_view bytes) override;
  void Decoded(const google::protobuf::Descriptor& type, std::string_view bytes) override;

 private:
  using Clock = std::chrono::system_clock;
  struct Pending {
    std::string route;
    MessageType type = nullptr;
    Clock::time_point sent;
  };
  // A received message whose type is still a guess, by its number in `recent`.
  struct Unsure {
    uint64_t seq = 0;
    std::string payload;
  };
  struct Book {
    std::deque<nlohmann::json> recent;
    std::deque<Unsure> unsure;
    std::map<uint32_t, Pending> pending;  // by message id
    uint64_t pendingDropped = 0;
    uint64_t seen = 0;
    uint64_t bytesSent = 0, bytesReceived = 0;  // payloads of the messages seen
  };
  MessageType TypeOf(Book& book, const bc::framework::WatchedMessage& m) const;
  MessageType TakeEncoded(std::string_view payload);  // the type a script encoded these bytes as

  std::map<std::string, Book, std::less<>> books_;
  std::deque<std::pair<std::string, MessageType>> encoded_;  // newest last
};

}  // namespace bc::app
