#pragma once
// What a load run learns of one client's traffic. Each client has its own
// recorder slot; it is null unless a load run set one, so an ordinary run
// pays a null check per packet. Called on the thread running the client's
// frame (never on an I/O thread).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/engine/threading/client_context.h"

namespace bc::framework {

// When a channel's I/O thread handed a flushed batch of packets to the
// socket: set there once, read on the frame thread when an answer comes.
struct WriteStamp {
  using Clock = std::chrono::steady_clock;
  std::atomic<Clock::rep> at{0};  // Clock ticks since its epoch; 0 until written

  void Set(Clock::time_point t) { at.store(t.time_since_epoch().count(), std::memory_order_release); }
  std::optional<Clock::time_point> Get() const {
    const auto v = at.load(std::memory_order_acquire);
    if (v == 0) return std::nullopt;
    return Clock::time_point(Clock::duration(v));
  }
};

class TrafficRecorder {
 public:
  virtual ~TrafficRecorder() = default;

  // A packet written to or read from a channel's socket, framing included.
  virtual void PacketSent(size_t bytes) = 0;
  virtual void PacketReceived(size_t bytes) = 0;
  // A message of the protocol layer; `key` is its route, or "cmd <id> <message name>" on the id-framed transport.
  virtual void MessageSent(std::string_view key, size_t bytes) = 0;
  virtual void MessageReceived(std::string_view key, size_t bytes) = 0;
  // A request that expects an answer, and the answer that carries its id
  // (`refused`: the server answered with an error).
  virtual void RequestSent(std::string_view key, uint64_t requestId) = 0;
  virtual void ResponseReceived(uint64_t requestId, bool refused) = 0;
  // A channel error (connect, read, write, a bad packet), and a kick by the server.
  virtual void ChannelError(std::string_view what) = 0;
  virtual void Kicked(std::string_view reason) = 0;

  // The I/O side's moments, for the network's share of a request's wait.
  // Before the packets of one socket read are delivered: when it was read.
  virtual void ReadAt(WriteStamp::Clock::time_point) {}
  // As the packets queued since the last call are flushed: a stamp the I/O
  // thread sets as it writes them, or null when nothing waits for that moment.
  virtual std::shared_ptr<WriteStamp> StampNextWrite() { return nullptr; }

  // The current client's recorder; null when none is set.
  static TrafficRecorder* Current() { return *slot_; }
  static void SetCurrent(TrafficRecorder* recorder) { *slot_ = recorder; }

 private:
  static inline bc::engine::ClientLocal<TrafficRecorder*> slot_;
};

}  // namespace bc::framework
