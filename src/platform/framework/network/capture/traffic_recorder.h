#pragma once
// What a load run learns of one client's traffic. Each client has its own
// recorder slot; it is null unless a load run set one, so an ordinary run
// pays a null check per packet. Called on the thread running the client's
// frame (never on an I/O thread).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/engine/threading/client_context.h"

namespace bc::framework {

class TrafficRecorder {
 public:
  virtual ~TrafficRecorder() = default;

  // A packet written to or read from a channel's socket, framing included.
  virtual void PacketSent(size_t bytes) = 0;
  virtual void PacketReceived(size_t bytes) = 0;
  // A message of the protocol layer; `key` is its route, or "cmd <id>" on the id-framed transport.
  virtual void MessageSent(std::string_view key, size_t bytes) = 0;
  virtual void MessageReceived(std::string_view key, size_t bytes) = 0;
  // A request that expects an answer, and the answer that carries its id
  // (`refused`: the server answered with an error).
  virtual void RequestSent(std::string_view key, uint64_t requestId) = 0;
  virtual void ResponseReceived(uint64_t requestId, bool refused) = 0;
  // A channel error (connect, read, write, a bad packet), and a kick by the server.
  virtual void ChannelError(std::string_view what) = 0;
  virtual void Kicked(std::string_view reason) = 0;

  // The current client's recorder; null when none is set.
  static TrafficRecorder* Current() { return *slot_; }
  static void SetCurrent(TrafficRecorder* recorder) { *slot_ = recorder; }

 private:
  static inline bc::engine::ClientLocal<TrafficRecorder*> slot_;
};

}  // namespace bc::framework
