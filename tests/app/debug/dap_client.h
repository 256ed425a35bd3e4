#pragma once
// A debugger as an editor is one: requests over TCP in the debug adapter
// protocol's Content-Length framing, and the responses and events read back
// on a thread of its own. Framed here independently of the client's code.
#include <asio.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "support/wait_until.h"

namespace bc::test {

class DapClient {
 public:
  using Json = nlohmann::json;
  static constexpr auto kTimeout = std::chrono::seconds(20);

  explicit DapClient(uint16_t port) : socket_(io_) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    reader_ = std::thread([this] { ReadLoop(); });
  }
  ~DapClient() {
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    reader_.join();
  }

  void SendRaw(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }
  int Send(const std::string& command, Json args = Json::object()) {
    const int seq = ++seq_;
    const std::string body = Json{{"seq", seq}, {"type", "request"}, {"command", command}, {"arguments", args}}.dump();
    SendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    return seq;
  }
  // The response to the request, whether it succeeded or not.
  Json Request(const std::string& command, Json args = Json::object()) {
    const int seq = Send(command, std::move(args));
    return Take([&](const Json& m) { return m["type"] == "response" && m["request_seq"] == seq; },
                "the response to " + command);
  }
  // The body of a response that must have succeeded.
  Json Ok(const std::string& command, Json args = Json::object()) {
    Json r = Request(command, std::move(args));
    EXPECT_EQ(r.value("success", false), true) << command << ": " << r.dump();
    return r.value("body", Json::object());
  }
  // The next event of that name (that `match` accepts), removed from those waiting.
  Json Event(const std::string& name, std::function<bool(const Json&)> match = {}) {
    return Take([&](const Json& m) { return m["type"] == "event" && m["event"] == name && (!match || match(m)); },
                "the event " + name);
  }
  bool Closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  // Every output event's text so far, in order.
  std::string Output() {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& m : seen_)
      if (m["type"] == "event" && m["event"] == "output") out += m["body"]["output"].get<std::string>();
    return out;
  }

 private:
  Json Take(const std::function<bool(const Json&)>& match, const std::string& what) {
    Json found;
    const bool ok = WaitUntil(
        [&] {
          std::lock_guard lock(mutex_);
          for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
            if (match(*it)) {
              found = std::move(*it);
              inbox_.erase(it);
              return true;
            }
          }
          return false;
        },
        kTimeout);
    if (!ok) ADD_FAILURE() << "no " << what << " came; the output so far: " << Output();
    return found;
  }

  void ReadLoop() {
    std::string buffer;
    char chunk[4096];
    for (;;) {
      asio::error_code ec;
      const size_t n = socket_.read_some(asio::buffer(chunk), ec);
      if (ec) break;
      buffer.append(chunk, n);
      for (;;) {
        const size_t end = buffer.find("\r\n\r\n");
        if (end == std::string::npos) break;
        const size_t at = buffer.find("Content-Length: ");
        if (at == std::string::npos || at > end) {
          ADD_FAILURE() << "a header without Content-Length: " << buffer.substr(0, end);
          return;
        }
        const size_t length = std::stoul(buffer.substr(at + 16, end - at - 16));
        if (buffer.size() < end + 4 + length) break;
        Json m = Json::parse(buffer.substr(end + 4, length));
        buffer.erase(0, end + 4 + length);
        std::lock_guard lock(mutex_);
        seen_.push_back(m);
        inbox_.push_back(std::move(m));
      }
    }
    std::lock_guard lock(mutex_);
    closed_ = true;
  }

  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  std::thread reader_;
  int seq_ = 0;
  std::mutex mutex_;
  std::deque<Json> inbox_;
  std::deque<Json> seen_;
  bool closed_ = false;
};

}  // namespace bc::test
