#pragma once
// One client connection of the dev server: reads whole packets through a
// framing of the subclass, writes in order, and closes on silence, on a
// malformed packet or when the client stops reading. Everything runs on the
// server's one I/O thread.
//
// Memory per connection, bounded: this object and its socket (a few hundred
// bytes), the receive buffer (kept to its largest recent packet, at most
// maxBody, given back after a packet over kKeptBodyBytes), the queue of unsent
// bytes (at most maxQueuedBytes, else the client is dropped), and the player's
// seat and game state (a few hundred bytes, kept after the connection closes).
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// After a standard header: Asio's configuration looks for the standard
// library's macros, and every file must see the same configuration (its
// aligned allocation differs otherwise, and the program mixes new with free).
#include <asio.hpp>

#include "devserver/game/tables.h"

namespace bc::devserver {

inline constexpr size_t kKeptBodyBytes = 4096;

struct ConnectionLimits {
  size_t maxBody = 64 * 1024;          // a larger packet is malformed here
  size_t maxQueuedBytes = 1 << 20;     // unsent bytes; beyond this the client is too slow and is dropped
  std::chrono::milliseconds silence{20000};  // nothing received for this long: kicked
  // A connection that sends nothing at all for this long is closed: idle
  // sockets must not hold the server's places until the silence kick.
  std::chrono::milliseconds firstPacket{5000};
};

// What went over the server's connections. Kept on the I/O thread.
struct Traffic {
  uint64_t messagesReceived = 0;  // requests and notifications
  uint64_t messagesSent = 0;      // answers and pushes
  uint64_t bytesReceived = 0;     // whole packets, headers included
  uint64_t bytesSent = 0;
};

class Connection : public Client, public std::enable_shared_from_this<Connection> {
 public:
  using Closed = std::function<void(Connection&)>;

  Connection(asio::ip::tcp::socket socket, Tables& tables, Traffic& traffic, ConnectionLimits limits, size_t headerLength,
             Closed onClosed, Transport transport);
  ~Connection() override;

  void Start();
  // Closes at once, without a word to the client.
  void Close(const std::string& why);
  // Checks for silence; called by the server's clock.
  void Tick(std::chrono::steady_clock::time_point now);
  bool IsOpen() const { return open_; }
  const std::string& Peer() const { return peer_; }
  const std::string& Address() const { return address_; }  // the peer's address, without the port
  bool HasSentAPacket() const { return received_; }
  // Called once, as the first packet's header arrives.
  void OnFirstPacket(std::function<void()> fn) { onFirstPacket_ = std::move(fn); }

 protected:
  // The body length the header announces; throws std::runtime_error for a malformed header.
  virtual size_t BodyLength(std::span<const uint8_t> header) = 0;
  virtual void OnPacket(std::span<const uint8_t> header, std::span<const uint8_t> body) = 0;
  // Called once the connection has stopped, before the server forgets it.
  virtual void OnClosed() {}

  // False when the connection no longer sends (closed, or closing).
  bool Send(std::vector<uint8_t> bytes);
  // Sends what is queued, then closes.
  void CloseAfterSending(const std::string& why);
  // Parses and dispatches a request payload of the given type; refuses what does not parse.
  void Dispatch(const RouteDef& def, std::span<const uint8_t> payload);

  Tables& tables_;
  Traffic& traffic_;
  ConnectionLimits limits_;

 private:
  void ReadHeader();
  void ReadBody(size_t length);
  void WriteNext();
  void Finish();

  asio::ip::tcp::socket socket_;
  std::string peer_;
  std::string address_;
  size_t headerLength_;
  Closed onClosed_;
  std::function<void()> onFirstPacket_;
  std::vector<uint8_t> header_;
  std::vector<uint8_t> body_;
  std::deque<std::vector<uint8_t>> writes_;
  size_t queuedBytes_ = 0;
  bool writing_ = false;
  bool open_ = true;
  bool closing_ = false;  // sending the last bytes before closing
  bool finished_ = false;
  bool received_ = false;  // a header has arrived
  std::chrono::steady_clock::time_point lastReceived_;
};

}  // namespace bc::devserver
