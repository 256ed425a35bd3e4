// The dev server's HTTP side against slow and idle clients: they cannot hold
// up anyone else's version check, a request that does not arrive whole in
// time is answered and closed, and one address holds only so many
// unfinished requests.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "devserver/http/resource_host.h"
#include "../raw_client.h"
#include "support/temp_folder.h"

namespace bc::test {
namespace {

using devserver::HttpGateLimits;
using devserver::ResourceHost;
using namespace std::chrono_literals;

class HttpGateTest : public ::testing::Test {
 protected:
  void Start(const HttpGateLimits& limits) {
    folder_.Write("Lua.dat", "return 1\n");
    host_.SetLimits(limits);
    port_ = host_.Start("127.0.0.1", 0, folder_.Path(), std::nullopt);
  }

  // A client that gives up long before any slow client of these tests ends.
  httplib::Result Get(const std::string& path) {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(3);
    client.set_read_timeout(3);
    return client.Get(path.c_str());
  }

  // Reads until `text` has come (or the connection closed, or 5 s passed).
  static std::string ReceiveUntil(RawClient& c, std::string_view text) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (got.find(text) == std::string::npos && !c.Closed() && std::chrono::steady_clock::now() < end)
      got += c.ReceiveFor(20ms);
    return got;
  }

  TempFolder folder_{"http_gate"};
  ResourceHost host_;
  uint16_t port_ = 0;
};

TEST_F(HttpGateTest, SlowAndIdleClientsDoNotHoldUpAnyoneElse) {
  HttpGateLimits limits;
  limits.headerSeconds = 120;
  Start(limits);
  // More of each than the HTTP server behind has threads.
  constexpr int kEach = 80;
  std::vector<std::unique_ptr<RawClient>> dripping, idle;
  for (int i = 0; i < kEach; ++i) {
    dripping.emplace_back(std::make_unique<RawClient>(port_))->Send("GET /oss HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    idle.push_back(std::make_unique<RawClient>(port_));
  }
  std::atomic<bool> done{false};
  std::thread dripper([&] {
    while (!done) {
      for (auto& c : dripping) c->Send("a");
      std::this_thread::sleep_for(200ms);
    }
  });

  auto oss = Get("/oss");
  auto version = Get("/res/version.json");
  done = true;
  dripper.join();
  ASSERT_TRUE(oss) << httplib::to_string(oss.error());
  EXPECT_EQ(oss->status, 200);
  EXPECT_EQ(oss->body, host_.ResourceUrl());
  ASSERT_TRUE(version) << httplib::to_string(version.error());
  EXPECT_EQ(version->status, 200);
  EXPECT_EQ(version->body, host_.VersionJson());

  // The slow ones were only held back: once whole, their requests are served.
  for (int i = 0; i < 3; ++i) {
    RawClient& c = *dripping[static_cast<size_t>(i)];
    c.Send("\r\nConnection: close\r\n\r\n");
    const std::string answer = ReceiveUntil(c, host_.ResourceUrl());
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find(host_.ResourceUrl()), std::string::npos) << answer;
  }
}

TEST_F(HttpGateTest, ARequestNotWholeByTheDeadlineIsAnsweredAndClosed) {
  HttpGateLimits limits;
  limits.headerSeconds = 0.3;
  Start(limits);
  struct Case {
    const char* what;
    std::string sent;
    bool drips;  // a byte every 50 ms, the way a slow-head attack keeps a per-read timeout from firing
  };
  const Case cases[] = {
      {"a connection that sends nothing", "", false},
      {"a head dripped byte by byte", "GET /oss HTTP/1.1\r\nX-Slow: ", true},
      {"a head whose body never comes", "POST /oss HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", false},
  };
  for (const Case& c : cases) {
    RawClient client(port_);
    client.Send(c.sent);
    std::string answer;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!client.Closed() && std::chrono::steady_clock::now() < end) {
      if (c.drips) client.Send("a");
      answer += client.ReceiveFor(50ms);
    }
    EXPECT_TRUE(client.Closed()) << c.what;
    EXPECT_EQ(answer.rfind("HTTP/1.1 408 Request Timeout\r\n", 0), 0u) << c.what << ": " << answer;
    EXPECT_NE(answer.find("no whole request within 300 ms of connecting"), std::string::npos) << c.what;
    EXPECT_NE(answer.find("--http-header-seconds"), std::string::npos) << c.what;
  }
  auto oss = Get("/oss");
  ASSERT_TRUE(oss) << httplib::to_string(oss.error());
  EXPECT_EQ(oss->body, host_.ResourceUrl());
}

TEST_F(HttpGateTest, OneAddressHoldsOnlySoManyUnfinishedRequests) {
  HttpGateLimits limits;
  limits.headerSeconds = 120;
  limits.maxPendingPerAddress = 3;
  Start(limits);
  RawClient idle(port_), half(port_), other(port_);
  half.Send("GET /oss HTTP/1.1\r\nHo");
  RawClient fourth(port_);
  const std::string refused = ReceiveUntil(fourth, "\n\n");
  EXPECT_EQ(refused.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << refused;
  EXPECT_NE(refused.find("3 connections from 127.0.0.1 have not sent a whole request yet"), std::string::npos)
      << refused;
  EXPECT_NE(refused.find("--http-max-pending-per-address"), std::string::npos) << refused;
  EXPECT_TRUE(fourth.WaitForClose());

  // Only unfinished requests count: once one is whole, a new connection is served.
  half.Send("st: 127.0.0.1\r\n\r\n");
  EXPECT_NE(ReceiveUntil(half, host_.ResourceUrl()).find(host_.ResourceUrl()), std::string::npos);
  auto oss = Get("/oss");
  ASSERT_TRUE(oss) << httplib::to_string(oss.error());
  EXPECT_EQ(oss->body, host_.ResourceUrl());

  host_.Stop();
  EXPECT_TRUE(idle.WaitForClose()) << "stopping closes the connections still waiting";
}

// Requests on a kept connection, a body among them, pass through whole, one
// after another; what the gate refuses itself is answered by name.
TEST_F(HttpGateTest, RequestsPassOneAfterAnotherAndMalformedOnesAreNamed) {
  Start(HttpGateLimits{});
  {
    RawClient c(port_);
    c.Send("GET /oss HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_NE(ReceiveUntil(c, host_.ResourceUrl()).find(host_.ResourceUrl()), std::string::npos);
    // No route takes a POST: the server's own answer shows the body was not read as a request.
    c.Send("POST /oss HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\nbody");
    const std::string post = ReceiveUntil(c, "\r\n\r\n");
    EXPECT_EQ(post.rfind("HTTP/1.1 404 ", 0), 0u) << post;
    c.Send("GET /res/version.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const std::string version = ReceiveUntil(c, host_.VersionJson());
    EXPECT_NE(version.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << version;
    EXPECT_NE(version.find(host_.VersionJson()), std::string::npos) << version;
    EXPECT_TRUE(c.WaitForClose()) << "Connection: close ends the connection";
  }
  struct Case {
    std::string sent;
    std::string status;
    std::string why;
  };
  const Case cases[] = {
      {"GET /oss HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 411 ", "not a Transfer-Encoding"},
      {"GET /oss HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n", "HTTP/1.1 400 ", "Content-Length \"1e3\" is not a length"},
      {"GET /oss HTTP/1.1\r\nX: " + std::string(20000, 'a'), "HTTP/1.1 431 ", "over the limit of 16384 bytes"},
  };
  for (const Case& c : cases) {
    RawClient client(port_);
    client.Send(c.sent);
    const std::string answer = ReceiveUntil(client, c.why);
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.sent.substr(0, 60) << ": " << answer;
    EXPECT_NE(answer.find(c.why), std::string::npos) << answer;
    EXPECT_TRUE(client.WaitForClose()) << answer;
  }
}

}  // namespace
}  // namespace bc::test
