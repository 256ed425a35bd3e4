/*
 * Drives a real ViewServer over HTTP on the loopback address, with handlers that record what
 * reached them. A request has to carry the token in its query, in the X-Inspect-Token header or in
 * a cookie; without it even an unknown path answers 401. Opening the page with the token sets the
 * cookie that then fetches the script and style files.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>

#include "app/clientview/view_server.h"

namespace bc::app {
namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

class ViewServerTest : public ::testing::Test {
 protected:
  // Atomic because the handler runs on a server thread while the test's thread waits in the
  // client. Declared before the server, as is lastCode, so that both outlive the handlers that
  // write to them.
  std::atomic<int> snapshots{0};
  std::string lastCode;
  ViewServer server{kToken, {[this] {
                                  ++snapshots;
                                  return ViewReply{200, R"({"frame":1})"};
                                },
                                [this](const std::string& code) {
                                  lastCode = code;
                                  return ViewReply{200, R"({"text":"ran"})"};
                                }}};
  // Port 0 lets the system choose a free port, which Start returns. The client needs that number,
  // so server, port and client must be declared in this order.
  uint16_t port = server.Start({"127.0.0.1", 0});
  httplib::Client client{"127.0.0.1", port};
};

TEST_F(ViewServerTest, EveryPathRefusesARequestWithoutTheToken) {
  // Differs from kToken in its first character only, so length and all other digits match.
  const std::string wrong = "f123456789abcdef0123456789abcdef";
  for (const char* path : {"/", "/client_view.js", "/client_view.css", "/api/snapshot", "/no/such/page"}) {
    SCOPED_TRACE(path);
    auto none = client.Get(path);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 401);
    EXPECT_NE(none->body.find("token"), std::string::npos) << none->body;
    auto bad = client.Get(std::string(path) + "?token=" + wrong);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 401);
    auto badHeader = client.Get(path, {{"X-Inspect-Token", wrong}});
    ASSERT_TRUE(badHeader);
    EXPECT_EQ(badHeader->status, 401);
    // The cookie's name holds the port, because browsers do not keep cookies of one host apart by
    // port.
    auto badCookie = client.Get(path, {{"Cookie", "boardcore-inspect-" + std::to_string(port) + "=" + wrong}});
    ASSERT_TRUE(badCookie);
    EXPECT_EQ(badCookie->status, 401);
  }
  auto eval = client.Post("/api/eval", "x = 1", "text/plain");
  ASSERT_TRUE(eval);
  EXPECT_EQ(eval->status, 401);
  EXPECT_EQ(snapshots, 0);
  EXPECT_EQ(lastCode, "");  // nothing ran
}

TEST_F(ViewServerTest, ThePageComesWithItsTypesAndLeavesTheTokenInACookieForItsFiles) {
  auto page = client.Get(std::string("/?token=") + kToken);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("client_view.js"), std::string::npos);
  EXPECT_EQ(page->body.find(kToken), std::string::npos);  // the page itself never holds the token
  // The page's address carries the token in its query, and a Referer header would pass that
  // address on.
  EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
  const std::string cookie = page->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;

  // Only the name=value part before the first semicolon goes back to the server; the rest is for
  // the browser.
  const std::string pair = cookie.substr(0, cookie.find(';'));
  for (auto [path, type] : {std::pair{"/client_view.js", "text/javascript; charset=utf-8"},
                            std::pair{"/client_view.css", "text/css; charset=utf-8"}}) {
    // Sent behind another cookie, so the server has to find its own among several.
    auto file = client.Get(path, {{"Cookie", "other=1; " + pair}});
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(file->status, 200) << path;
    EXPECT_EQ(file->get_header_value("Content-Type"), type);
    EXPECT_FALSE(file->body.empty());
  }
}

TEST_F(ViewServerTest, TheTwoRequestsReachTheirHandlersAndBadOnesAreRefusedByName) {
  const httplib::Headers token = {{"X-Inspect-Token", kToken}};
  auto snap = client.Get("/api/snapshot", token);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->status, 200);
  EXPECT_EQ(snap->body, R"({"frame":1})");
  EXPECT_EQ(snapshots, 1);

  auto eval = client.Post("/api/eval", token, "return 1 + 1", "text/plain");
  ASSERT_TRUE(eval);
  EXPECT_EQ(eval->body, R"({"text":"ran"})");
  EXPECT_EQ(lastCode, "return 1 + 1");

  auto empty = client.Post("/api/eval", token, "", "text/plain");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 400);
  EXPECT_NE(empty->body.find("no code"), std::string::npos);

  // 100 KiB is over the limit for a body. The handler must not see it, so lastCode still holds the
  // earlier line.
  auto huge = client.Post("/api/eval", token, std::string(100 * 1024, 'x'), "text/plain");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);
  EXPECT_EQ(lastCode, "return 1 + 1");

  // With the token an unknown path is a plain 404; without it the same kind of path gave 401.
  auto missing = client.Get("/api/nothing", token);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST(ViewServer, AnAddressInUseIsRefusedNamingIt) {
  // No request is sent here, so the handlers can stay empty.
  ViewServer first{kToken, {}};
  const uint16_t port = first.Start({"127.0.0.1", 0});
  ViewServer second{kToken, {}};
  try {
    second.Start({"127.0.0.1", port});
    FAIL() << "two servers on one port";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(port)), std::string::npos) << e.what();
  }
  EXPECT_NE(first.Url().find("http://127.0.0.1:" + std::to_string(port) + "/?token=" + kToken), std::string::npos);
}

}  // namespace
}  // namespace bc::app
