#pragma once
// A real TCP server on 127.0.0.1 with an ephemeral port, driven step by step
// from the test thread.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include <asio.hpp>

namespace bc::test {

class LoopbackServer {
 public:
  explicit LoopbackServer(bool ipv6 = false)
      : acceptor_(context_, asio::ip::tcp::endpoint(ipv6 ? asio::ip::address(asio::ip::address_v6::loopback())
                                                          : asio::ip::address(asio::ip::address_v4::loopback()),
                                                    0)) {}

  int32_t Port() const { return acceptor_.local_endpoint().port(); }

  // Waits for the next client; false when none came in time.
  bool Accept(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    acceptor_.non_blocking(true);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      asio::error_code ec;
      asio::ip::tcp::socket s(context_);
      acceptor_.accept(s, ec);
      if (!ec) {
        s.non_blocking(false);
        s.set_option(asio::ip::tcp::no_delay(true));
        client_.emplace(std::move(s));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  void Send(const std::vector<uint8_t>& bytes) { asio::write(*client_, asio::buffer(bytes)); }

  // Exactly n bytes, or nothing when they do not arrive in time or the client closed.
  std::optional<std::vector<uint8_t>> Receive(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::vector<uint8_t> out;
    client_->non_blocking(true);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
      uint8_t chunk[4096];
      asio::error_code ec;
      size_t got = client_->read_some(asio::buffer(chunk, std::min(sizeof chunk, n - out.size())), ec);
      if (ec == asio::error::would_block) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (ec) break;
      out.insert(out.end(), chunk, chunk + got);
    }
    client_->non_blocking(false);
    if (out.size() < n) return std::nullopt;
    return out;
  }

  // True when the client closed its side within the timeout.
  bool WaitForClientClose(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    client_->non_blocking(true);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      uint8_t chunk[4096];
      asio::error_code ec;
      client_->read_some(asio::buffer(chunk), ec);
      if (ec == asio::error::would_block) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (ec) return true;
    }
    return false;
  }

  // Orderly close: the client reads end of stream.
  void Close() {
    asio::error_code ec;
    client_->shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    client_->close(ec);
    client_.reset();
  }
  // Abortive close: the client sees a connection reset.
  void Reset() {
    client_->set_option(asio::socket_base::linger(true, 0));
    asio::error_code ec;
    client_->close(ec);
    client_.reset();
  }
  // Stops listening, so later connects are refused.
  void StopListening() { acceptor_.close(); }

 private:
  asio::io_context context_;
  asio::ip::tcp::acceptor acceptor_;
  std::optional<asio::ip::tcp::socket> client_;
};

}  // namespace bc::test
