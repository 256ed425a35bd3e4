#pragma once
// The debugger's TCP endpoint: one debugger at a time, on a thread of its own.
// Messages come in on that thread and wait in a queue for the client's frame
// thread, which alone touches the Lua machine; replies may be sent from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/framework/metrics/listen_address.h"

namespace bc::app::debug {

// Loopback unless asked: the port runs any code it is sent.
using DebugAddress = bc::framework::metrics::ListenAddress;

class DebugServer {
 public:
  struct Incoming {
    enum class Kind { Message, Attached, Detached, BadInput } kind;
    nlohmann::json message;  // Message
    std::string text;        // BadInput: what was wrong; Attached: the peer
  };

  // Listens at once; throws std::runtime_error naming the address when it cannot.
  explicit DebugServer(const DebugAddress& at);
  ~DebugServer();
  DebugServer(const DebugServer&) = delete;
  DebugServer& operator=(const DebugServer&) = delete;

  uint16_t Port() const { return port_; }
  const std::string& Host() const { return host_; }
  bool Loopback() const { return loopback_; }

  std::optional<Incoming> Poll();
  // Waits up to `timeout` for the next item.
  std::optional<Incoming> Wait(std::chrono::milliseconds timeout);

  // Numbers the message (seq) and queues it for the attached debugger; dropped without one.
  void Send(nlohmann::json message);
  bool Attached() const { return attached_.load(); }
  // Waits (at most `limit`) until what was sent has been written.
  void Flush(std::chrono::milliseconds limit);

 private:
  struct Io;
  void Push(Incoming item);

  std::string host_;
  uint16_t port_ = 0;
  bool loopback_ = true;
  std::atomic<bool> attached_{false};
  std::atomic<int64_t> seq_{0};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Incoming> queue_;
  std::unique_ptr<Io> io_;
  std::thread thread_;
};

}  // namespace bc::app::debug
