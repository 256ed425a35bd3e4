// Web requests and downloads on the shared transfer handle, against a local server.
#include <atomic>
#include <future>
#include <set>

#include "framework_scene.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/transfer/download_component.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/transfer/transfer_event_args.h"
#include "platform/framework/transfer/web_request_component.h"
#include "support/files.h"

using namespace bc::framework;
using framework_test::LocalHttp;
namespace fs = std::filesystem;

namespace {

using bc::test::ReadFile;

// Records how each web request ends, by serial id, from the events the component sends. Downloads
// have no entry here and report through their callbacks. The scene allows web requests 5 s and
// downloads only 1 s, which the stall test below relies on.
class TransferTest : public framework_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Scene({{{"type", "Framework.EventComponent"}},
           {{"type", "Framework.WebRequestComponent"}, {"fields", {{"m_Timeout", 5}}}},
           {{"type", "Framework.DownloadComponent"}, {"fields", {{"m_Timeout", 1}}}}});
    events = LiveComponents::Get<EventComponent>();
    web = LiveComponents::Get<WebRequestComponent>();
    downloads = LiveComponents::Get<DownloadComponent>();
    // The handlers write to the fixture's maps, so they are subscribed once here and serve
    // whatever requests a test adds.
    events->Subscribe(WebRequestSuccessEventArgs::EventId, EventHandler([this](const EventSender&, const auto& e) {
                        auto& a = static_cast<WebRequestSuccessEventArgs&>(*e);
                        successes[a.SerialId] = a.WebResponseBytes;
                      }));
    events->Subscribe(WebRequestFailureEventArgs::EventId, EventHandler([this](const EventSender&, const auto& e) {
                        auto& a = static_cast<WebRequestFailureEventArgs&>(*e);
                        failures[a.SerialId] = a.ErrorMessage;
                      }));
  }
  // True for success and failure alike; a test must still check which of the two it was.
  bool Ended(int id) { return successes.count(id) || failures.count(id); }

  EventComponent* events = nullptr;
  WebRequestComponent* web = nullptr;
  DownloadComponent* downloads = nullptr;
  std::map<int, std::string> successes, failures;
};

TEST_F(TransferTest, GetAndPostEndInEventsWithSerialIdsAndReuseOneConnection) {
  // The handlers run on the server's threads, possibly two at once, so the set needs a lock.
  std::mutex m;
  std::set<int> clientPorts;
  LocalHttp http([&](httplib::Server& s) {
    s.Get("/board", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      clientPorts.insert(req.remote_port);
      res.set_content("nodes:40", "text/plain");
    });
    s.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      clientPorts.insert(req.remote_port);
      res.set_content("got " + req.body, "text/plain");
    });
  });
  const int get = web->AddWebRequest(http.Url("/board"));
  ASSERT_TRUE(RunUntil([&] { return Ended(get); }));
  HttpResult viaCallback;
  // The length is explicit because the text holds a zero byte: 4 + 1 + 3 = 8. With "got " in front
  // the reply is 12 bytes long.
  const int post = web->AddWebRequest(http.Url("/echo"), std::string("dice\0six", 8), [&](const HttpResult& r) { viaCallback = r; });
  // An empty body must still make a POST. The server has no GET handler for /echo, so a request
  // sent as GET would end as a failure.
  const int emptyPost = web->AddWebRequest(http.Url("/echo"), std::string());
  EXPECT_NE(get, post);
  EXPECT_NE(post, emptyPost);
  ASSERT_TRUE(RunUntil([&] { return Ended(post) && Ended(emptyPost); }));

  EXPECT_EQ(successes[get], "nodes:40");
  EXPECT_EQ(successes[post], std::string("got dice\0six", 12)) << "the body is sent whole, zero byte included";
  EXPECT_EQ(successes[emptyPost], "got ");
  // Giving a callback does not replace the event: this request is found both in successes and
  // here.
  EXPECT_TRUE(viaCallback.ok);
  EXPECT_EQ(viaCallback.status, 200);
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(web->TotalAgentCount(), 0u);
  // The second and third requests came over the connection the first one opened... or
  // at most one more for the two running at once.
  EXPECT_LE(clientPorts.size(), 2u);
}

TEST_F(TransferTest, FailuresCarryTheirSerialIdAndAMessage) {
  // Starting a server and letting it go again yields a port on which nobody listens any more.
  int refusedPort;
  {
    LocalHttp gone([](httplib::Server&) {});
    refusedPort = gone.port;
  }
  LocalHttp http([](httplib::Server& s) {
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    s.Get("/short", [](const httplib::Request&, httplib::Response& res) {
      // The headers promise 100 bytes, but the provider gives 9 and then breaks off. The status is
      // fine, so only the missing bytes can show the failure.
      res.set_content_provider(100, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset == 0) return sink.write("only half", 9);
        return false;
      });
    });
  });
  struct Case {
    const char* name;
    std::string uri;
    // A part of the expected message. "onnect" matches with either a capital or a small c, and the
    // empty text matches anything, so for the truncated body the check that there is some message
    // is the one that counts.
    const char* error;
  } cases[] = {
      {"not found", http.Url("/missing"), "404"},
      {"refused", "http://127.0.0.1:" + std::to_string(refusedPort) + "/oss", "onnect"},
      {"truncated body", http.Url("/short"), ""},
  };
  std::vector<int> ids;
  for (const auto& c : cases) ids.push_back(web->AddWebRequest(c.uri));
  // All three requests run together and may end in any order.
  ASSERT_TRUE(RunUntil([&] {
    for (int id : ids)
      if (!Ended(id)) return false;
    return true;
  }));
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_EQ(failures.count(ids[i]), 1u) << "reported as a failure, not a success";
    EXPECT_FALSE(failures[ids[i]].empty());
    EXPECT_NE(failures[ids[i]].find(cases[i].error), std::string::npos) << failures[ids[i]];
  }
}

TEST_F(TransferTest, AStalledServerNeitherBlocksTheFrameNorHangsTheRequest) {
  // Lets the test decide when the server answers. The handler holds its own copy of the shared
  // future and waits at most 10 s, so a test that stops early does not leave it waiting for ever.
  std::promise<void> release;
  auto released = release.get_future().share();
  LocalHttp http([&](httplib::Server& s) {
    s.Get("/slow", [released](const httplib::Request&, httplib::Response& res) {
      released.wait_for(std::chrono::seconds(10));
      res.set_content("late", "text/plain");
    });
  });
  // Replaces the scene's 5 s before the request is added.
  web->SetTimeout(1);
  const int stalled = web->AddWebRequest(http.Url("/slow"));
  // Frames run while the server holds the request: nothing waits for it.
  for (int i = 0; i < 20; ++i) engine->RunFrame();
  // The frames must be over well within the 1 s timeout; had one of them waited for the server,
  // the request would have ended by now.
  EXPECT_FALSE(Ended(stalled));
  ASSERT_TRUE(RunUntil([&] { return Ended(stalled); }));
  ASSERT_EQ(failures.count(stalled), 1u);
  EXPECT_NE(failures[stalled].find("timed out"), std::string::npos) << failures[stalled];
  // Frees the handler before the server is taken down, which would otherwise have to wait out its
  // 10 s.
  release.set_value();
}

TEST_F(TransferTest, DownloadsReplaceAFileOnlyWhenComplete) {
  LocalHttp http([](httplib::Server& s) {
    s.Get("/v2", [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(5000, 'n'), "text/plain"); });
    s.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
      // Sends 5 of 5000 bytes and then nothing for 2 s, twice the 1 s the scene allows downloads.
      res.set_content_provider(5000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset == 0) return sink.write("12345", 5);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return false;
      });
    });
    s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
      // Sends 100 of 5000 bytes and breaks off at once, so this download fails by a short body and
      // not by a timeout.
      res.set_content_provider(5000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset == 0) return sink.write(std::string(100, 'x').data(), 100);
        return false;
      });
    });
  });
  fs::create_directories(dir / "cache");
  // Two of the three targets exist beforehand, to show that a failure leaves the old contents; the
  // third is new.
  bc::test::WriteFile(dir / "cache" / "keep.txt", "old");
  bc::test::WriteFile(dir / "cache" / "stalled.txt", "old too");
  std::vector<int64_t> progress;
  HttpResult good, bad;
  int ended = 0;
  downloads->AddDownload("cache/new.txt", http.Url("/v2"), [&](const HttpResult& r) { good = r, ++ended; },
                         [&](int64_t n) { progress.push_back(n); });
  downloads->AddDownload("cache/keep.txt", http.Url("/broken"), [&](const HttpResult& r) { bad = r, ++ended; });
  HttpResult stalled;
  downloads->AddDownload("cache/stalled.txt", http.Url("/stall"), [&](const HttpResult& r) { stalled = r, ++ended; });
  ASSERT_TRUE(RunUntil([&] { return ended == 3; }));
  EXPECT_FALSE(stalled.ok) << "a second without a byte ends the download";
  EXPECT_NE(stalled.error.find("no data received for 1 s"), std::string::npos) << stalled.error;
  EXPECT_EQ(ReadFile(dir / "cache" / "stalled.txt"), "old too");
  EXPECT_TRUE(good.ok) << good.error;
  EXPECT_EQ(ReadFile(dir / "cache" / "new.txt"), std::string(5000, 'n'));
  ASSERT_FALSE(progress.empty());
  // Progress counts the bytes so far and not those of the latest piece, so the last report is the
  // full size.
  EXPECT_EQ(progress.back(), 5000);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(ReadFile(dir / "cache" / "keep.txt"), "old") << "a failed download leaves the file there";
  EXPECT_FALSE(fs::exists(dir / "cache" / "keep.txt.download"));
}

TEST_F(TransferTest, DestroyingTheComponentStopsItsTransfersWithoutCallingBack) {
  // The handler sets arrived on its one and only call; a second request to /held would throw,
  // since a promise can be set only once.
  std::promise<void> arrived, release;
  auto released = release.get_future().share();
  LocalHttp http([&](httplib::Server& s) {
    s.Get("/held", [&arrived, released](const httplib::Request&, httplib::Response& res) {
      arrived.set_value();
      released.wait_for(std::chrono::seconds(10));
      res.set_content("x", "text/plain");
    });
    s.Get("/after", [](const httplib::Request&, httplib::Response& res) { res.set_content("y", "text/plain"); });
  });
  // The scene's one-second stall limit would end the transfer by itself on a
  // slow machine (loading libcurl counts against it); here only Destroy may.
  downloads->SetTimeout(30);
  bool called = false;
  downloads->AddDownload("held.bin", http.Url("/held"), [&](const HttpResult&) { called = true; });
  auto atServer = arrived.get_future();
  // Asks without waiting, so that frames go on running until the request has reached the server.
  ASSERT_TRUE(RunUntil([&] { return atServer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  // The partial file is there before the server has sent a byte, so the check at the end shows a
  // removal and not a file that never was.
  EXPECT_TRUE(fs::exists(dir / "held.bin.download"));
  // Destruction completes at the end of a frame; the answer is held until then.
  engine->Destroy(downloads);
  engine->RunFrame();
  // Only now may the server answer, when the component is already gone; answering earlier could
  // let the download end normally and call back.
  release.set_value();
  // A request sent after the held one was answered ends after it would have
  // been delivered, on the same transfer handle.
  const int after = web->AddWebRequest(http.Url("/after"));
  // Uses the web request component, which the destruction does not touch, as a marker in time for
  // the checks below.
  ASSERT_TRUE(RunUntil([&] { return Ended(after); }));
  EXPECT_FALSE(called);
  EXPECT_FALSE(fs::exists(dir / "held.bin.download")) << "the partial file goes with the transfer";
  EXPECT_FALSE(fs::exists(dir / "held.bin"));
}

}  // namespace
