#pragma once
// A plain blocking TCP client on 127.0.0.1 for byte-level tests of the dev server.
#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bc::test {

class RawClient {
 public:
  explicit RawClient(uint16_t port) : socket_(context_) {
    socket_.connect({asio::ip::address_v4::loopback(), port});
    socket_.set_option(asio::ip::tcp::no_delay(true));
  }

  void Send(const std::vector<uint8_t>& bytes) {
    asio::error_code ec;
    asio::write(socket_, asio::buffer(bytes), ec);
  }
  void Send(std::string_view text) {
    asio::error_code ec;
    asio::write(socket_, asio::buffer(text), ec);
  }

  // Exactly n bytes, or nothing when they do not come in time or the server closed.
  std::optional<std::vector<uint8_t>> Receive(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    while (buffer_.size() < n && Fill(timeout)) {
    }
    if (buffer_.size() < n) return std::nullopt;
    std::vector<uint8_t> out(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
  }

  // One route-addressed packet: type and body.
  std::optional<std::pair<uint8_t, std::vector<uint8_t>>> ReadRoutePacket() {
    auto h = Receive(4);
    if (!h) return std::nullopt;
    size_t length = (size_t{(*h)[1]} << 16) | (size_t{(*h)[2]} << 8) | (*h)[3];
    auto body = Receive(length);
    if (!body) return std::nullopt;
    return std::pair{(*h)[0], *body};
  }

  // One id-framed packet: identifier and payload.
  std::optional<std::pair<int, std::vector<uint8_t>>> ReadIdPacket() {
    auto h = Receive(4);
    if (!h) return std::nullopt;
    size_t length = (*h)[0] | (size_t{(*h)[1]} << 8) | (size_t{(*h)[2]} << 16);
    auto body = Receive(length);
    if (!body || body->size() < 2) return std::nullopt;
    return std::pair{(*body)[0] | ((*body)[1] << 8), std::vector<uint8_t>(body->begin() + 2, body->end())};
  }

  // Whatever arrives within `timeout`, ending early once the server has closed.
  std::string ReceiveFor(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_ && std::chrono::steady_clock::now() < deadline) {
      Fill(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    }
    std::string out(buffer_.begin(), buffer_.end());
    buffer_.clear();
    return out;
  }
  bool Closed() const { return closed_; }

  // True when the server closed the connection in time; what came before is skipped.
  bool WaitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!Fill(std::chrono::milliseconds(50)) && closed_) return true;
      buffer_.clear();
    }
    return false;
  }

 private:
  // False on timeout or end of stream.
  bool Fill(std::chrono::milliseconds timeout) {
    if (closed_) return false;
    socket_.non_blocking(true);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      uint8_t chunk[4096];
      asio::error_code ec;
      size_t got = socket_.read_some(asio::buffer(chunk), ec);
      if (ec == asio::error::would_block) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (ec) {
        closed_ = true;
        return false;
      }
      buffer_.insert(buffer_.end(), chunk, chunk + got);
      return true;
    }
    return false;
  }

  asio::io_context context_;
  asio::ip::tcp::socket socket_;
  std::vector<uint8_t> buffer_;
  bool closed_ = false;
};

}  // namespace bc::test
