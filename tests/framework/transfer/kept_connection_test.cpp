// Connections of the shared transfer handle: kept for a sequence of requests,
// closed once no transfer runs, so a finished client holds no HTTP socket,
// not even one half-closed by the server's keep-alive timeout.
#include <future>
#include <mutex>
#include <set>

#include "framework_scene.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/transfer/web_request_component.h"
#include "support/tcp_sockets.h"

using namespace bc::framework;
using framework_test::LocalHttp;

namespace {

using bc::test::SocketsTowards;

class KeptConnectionTest : public framework_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Scene({{{"type", "Framework.WebRequestComponent"}, {"fields", {{"m_Timeout", 5}}}}});
    web = LiveComponents::Get<WebRequestComponent>();
    jobs = HttpJobs::Shared();
  }
  WebRequestComponent* web = nullptr;
  std::shared_ptr<HttpJobs> jobs;
};

TEST_F(KeptConnectionTest, ASequenceReusesOneConnectionWhichClosesOnceIdle) {
  std::mutex m;
  std::set<int> clientPorts;
  LocalHttp http([&](httplib::Server& s) {
    s.Get("/step", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      clientPorts.insert(req.remote_port);
      res.set_content("ok", "text/plain");
    });
  });
  // The second request is added by the first one's callback, the third a few frames later, as a start-up goes.
  int ended = 0;
  web->AddWebRequest(http.Url("/step"), [&](const HttpResult& r) {
    EXPECT_TRUE(r.ok) << r.error;
    ++ended;
    web->AddWebRequest(http.Url("/step"), [&](const HttpResult& r2) {
      EXPECT_TRUE(r2.ok) << r2.error;
      ++ended;
    });
  });
  ASSERT_TRUE(RunUntil([&] { return ended == 2; }));
  EXPECT_EQ(jobs->OpenSockets(), 1u) << "kept for the next request";
  RunUntil([] { return false; }, 5);
  web->AddWebRequest(http.Url("/step"), [&](const HttpResult& r) {
    EXPECT_TRUE(r.ok) << r.error;
    ++ended;
  });
  ASSERT_TRUE(RunUntil([&] { return ended == 3; }));
  {
    std::lock_guard l(m);
    EXPECT_EQ(clientPorts.size(), 1u) << "all three over one connection";
  }
  // The server gives up on an idle connection after a second, which would
  // leave ours half-closed: it is closed before, by the client.
  EXPECT_TRUE(RunUntil([&] { return jobs->OpenSockets() == 0 && SocketsTowards(http.port) == 0; }))
      << jobs->OpenSockets() << " sockets of the handle, " << SocketsTowards(http.port) << " towards the server";

  // A later request connects again.
  web->AddWebRequest(http.Url("/step"), [&](const HttpResult& r) {
    EXPECT_TRUE(r.ok) << r.error;
    ++ended;
  });
  ASSERT_TRUE(RunUntil([&] { return ended == 4; }));
  std::lock_guard l(m);
  EXPECT_EQ(clientPorts.size(), 2u);
}

TEST_F(KeptConnectionTest, ClosingIdleConnectionsWaitsForRunningTransfers) {
  std::promise<void> release;
  auto released = release.get_future().share();
  LocalHttp http([&](httplib::Server& s) {
    s.Get("/quick", [](const httplib::Request&, httplib::Response& res) { res.set_content("q", "text/plain"); });
    s.Get("/slow", [released](const httplib::Request&, httplib::Response& res) {
      released.wait_for(std::chrono::seconds(5));
      res.set_content("s", "text/plain");
    });
  });
  bool quick = false;
  web->AddWebRequest(http.Url("/quick"), [&](const HttpResult& r) { quick = r.ok; });
  ASSERT_TRUE(RunUntil([&] { return quick; }));
  jobs->CloseIdleConnections();
  EXPECT_EQ(jobs->OpenSockets(), 0u) << "closed at once when asked";

  HttpResult slow;
  bool slowEnded = false;
  web->AddWebRequest(http.Url("/slow"), [&](const HttpResult& r) {
    slow = r;
    slowEnded = true;
  });
  ASSERT_TRUE(RunUntil([&] { return jobs->OpenSockets() == 1u; }));
  jobs->CloseIdleConnections();  // a transfer runs: nothing is closed under it
  release.set_value();
  ASSERT_TRUE(RunUntil([&] { return slowEnded; }));
  EXPECT_TRUE(slow.ok) << slow.error;
  EXPECT_EQ(slow.body, "s");
}

}  // namespace
