// Downloads and web requests against a server that sends more, or slower,
// than it should: the transfer ends at its limit, naming it, and holds no more
// than the limit meanwhile.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "framework_scene.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/transfer/transfer_event_args.h"
#include "platform/framework/transfer/download_component.h"
#include "platform/framework/transfer/web_request_component.h"

using namespace bc::framework;
using framework_test::LocalHttp;
namespace fs = std::filesystem;

namespace {

// Puts the event, web request and download components in one scene. Their timeouts of 20 s are far
// longer than the limits under test, so that a transfer ends by its limit and not by the timeout.
class HostileTransferTest : public framework_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Scene({{{"type", "Framework.EventComponent"}},
           {{"type", "Framework.WebRequestComponent"}, {"fields", {{"m_Timeout", 20}}}},
           {{"type", "Framework.DownloadComponent"}, {"fields", {{"m_Timeout", 20}}}}});
    // Only available once Scene has created the components; the fixture just borrows the pointers.
    web = LiveComponents::Get<WebRequestComponent>();
    downloads = LiveComponents::Get<DownloadComponent>();
  }
  // Serves `path` as an endless stream of 64 KiB chunks until the client goes.
  static void Endless(httplib::Server& s, const std::string& path) {
    s.Get(path, [](const httplib::Request&, httplib::Response& res) {
      // No length is given, so the client cannot tell from the headers that the reply is too long;
      // the limit has to act while the bytes arrive.
      res.set_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
        const std::string chunk(64 * 1024, 'z');
        // The write fails once the client has closed the connection, and returning false ends the
        // stream.
        return sink.write(chunk.data(), chunk.size());
      });
    });
  }
  // A byte every 200 ms, for ever: never stalled, never done.
  static void Drip(httplib::Server& s, const std::string& path) {
    s.Get(path, [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return sink.write("d", 1);
      });
    });
  }

  WebRequestComponent* web = nullptr;
  DownloadComponent* downloads = nullptr;
};

TEST_F(HostileTransferTest, AReplyPastItsCapEndsTheRequestNamingTheLimit) {
  LocalHttp http([&](httplib::Server& s) { Endless(s, "/oss"); });
  std::map<int, std::string> failures, successes;
  auto* events = LiveComponents::Get<EventComponent>();
  // Both outcomes are recorded under the serial id, which ties an event to the request that
  // AddLimitedWebRequest returned. The event id subscribed to is what makes the cast valid.
  events->Subscribe(WebRequestFailureEventArgs::EventId, EventHandler([&](const EventSender&, const auto& e) {
                      auto& a = static_cast<WebRequestFailureEventArgs&>(*e);
                      failures[a.SerialId] = a.ErrorMessage;
                    }));
  events->Subscribe(WebRequestSuccessEventArgs::EventId, EventHandler([&](const EventSender&, const auto& e) {
                      successes[static_cast<WebRequestSuccessEventArgs&>(*e).SerialId] = "";
                    }));
  HttpLimits limits;
  // A single 64 KiB chunk from the server is already sixteen times this.
  limits.maxBytes = 4096;
  limits.maxBytesName = "the reply limit";
  const int id = web->AddLimitedWebRequest(http.Url("/oss"), limits);
  // Waits for either outcome, so that a wrongly accepted reply fails at the next check instead of
  // running out the time.
  ASSERT_TRUE(RunUntil([&] { return failures.count(id) || successes.count(id); }, 20000));
  EXPECT_EQ(successes.count(id), 0u);
  EXPECT_EQ(failures[id], "more than 4096 bytes arrived (the reply limit)");
}

TEST_F(HostileTransferTest, ADownloadEndsOnceMoreThanItsListedLengthArrives) {
  LocalHttp http([&](httplib::Server& s) { Endless(s, "/res.z"); });
  std::optional<HttpResult> result;
  int64_t mostReceived = 0;
  HttpLimits limits;
  // 29 * 1024 + 500 = 30196, the figure the error message below must show.
  limits.maxBytes = 29 * 1024 + 500;  // what the version list gives
  limits.maxBytesName = "the listed compressed length";
  downloads->AddDownload(
      "res.bin", http.Url("/res.z"), [&](const HttpResult& r) { result = r; },
      [&](int64_t received) { mostReceived = std::max(mostReceived, received); }, {}, limits);
  ASSERT_TRUE(RunUntil([&] { return result.has_value(); }, 20000));
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(result->error, "more than 30196 bytes arrived (the listed compressed length)");
  // Progress reports the bytes received so far, and the largest report must stay within the limit
  // although the server sends in much larger chunks.
  EXPECT_LE(mostReceived, limits.maxBytes) << "no byte past the listed length is kept";
  // A download is written to its name plus ".download" first; when it fails, neither that partial
  // file nor the final one may remain.
  EXPECT_FALSE(fs::exists(dir / "res.bin.download"));
  EXPECT_FALSE(fs::exists(dir / "res.bin"));
}

// A drip never stalls a transfer; only the deadline on the whole of it ends one,
// whether the caller gives it or the component's applies.
TEST_F(HostileTransferTest, ADrippingServerIsEndedByTheDeadline) {
  LocalHttp http([&](httplib::Server& s) { Drip(s, "/drip"); });
  downloads->SetDeadline(1, "the component's deadline");
  // Only the name is set here; the time itself is passed to AddDownload as a separate argument.
  HttpLimits named;
  named.totalName = "the caller's deadline";
  // With totalSeconds 1 the caller's deadline and name apply; with 0 the component's do. Both last
  // 1 s, so the name in the message is what tells them apart. At one byte every 200 ms only a
  // handful arrive in that time, yet the 20 s timeout for silence never starts to bite.
  struct Case {
    const char* path;
    HttpLimits limits;
    long totalSeconds;
    std::string error;
  } cases[] = {
      {"given.bin", named, 1, "the transfer timed out after 1 s in all (the caller's deadline)"},
      {"default.bin", {}, 0, "the transfer timed out after 1 s in all (the component's deadline)"},
  };
  // Both downloads run at the same time and end in either order, so each callback files its result
  // under its own copy of the path.
  std::map<std::string, HttpResult> results;
  for (const auto& c : cases)
    downloads->AddDownload(
        c.path, http.Url("/drip"), [&results, path = std::string(c.path)](const HttpResult& r) { results[path] = r; }, {},
        {}, c.limits, c.totalSeconds);
  ASSERT_TRUE(RunUntil([&] { return results.size() == 2; }, 20000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(results[c.path].ok);
    EXPECT_EQ(results[c.path].error, c.error);
    EXPECT_FALSE(fs::exists(dir / (std::string(c.path) + ".download")));
  }
}

// A failed write says why, in the system's words.
TEST_F(HostileTransferTest, AFailedWriteGivesTheSystemsReason) {
  LocalHttp http([](httplib::Server& s) {
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(256 * 1024, 'b'), "application/octet-stream");
    });
  });
  // A plain file used as a folder: opening "plain/res.bin.download" fails with ENOTDIR.
  std::ofstream(dir / "plain") << "a file, not a folder";
  // The partial file is a device that is always full: the write itself fails.
  fs::create_symlink("/dev/full", dir / "full.bin.download");
  // The two cases fail at different stages. The first cannot open its partial file; the second
  // opens it through the link, and then each write to /dev/full fails with ENOSPC.
  struct Case {
    const char* name;
    std::string path;
    int error;
  } cases[] = {
      {"cannot open the partial file", "plain/res.bin", ENOTDIR},
      {"cannot write the partial file", "full.bin", ENOSPC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<HttpResult> result;
    downloads->AddDownload(c.path, http.Url("/big"), [&](const HttpResult& r) { result = r; });
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }, 20000));
    EXPECT_FALSE(result->ok);
    const std::string part = (dir / (c.path + ".download")).string();
    // The expected text is made with strerror from the same error number, so it follows the
    // system's wording. The path named is that of the partial file, not the final one.
    EXPECT_EQ(result->error, "cannot write " + part + ": " + std::strerror(c.error));
  }
}

TEST(WebAddress, OnlyHttpAndHttpsAreWebAddresses) {
  // The scheme is compared without regard to case, and "://" is required: "http:/no-slashes/" is
  // refused although its scheme reads http. Text without any scheme gets the other message.
  // Control bytes are written out, so the escape byte 0x1B appears as the four characters \x1B
  // instead of reaching a terminal.
  struct Case {
    const char* uri;
    const char* error;  // empty: accepted
  } cases[] = {
      {"http://127.0.0.1:7701/res/", ""},
      {"HTTPS://cdn.example/res/", ""},
      {"file:///etc/", "\"file:///etc/\" has the scheme \"file\"; only http and https are allowed"},
      {"ftp://host/res/", "\"ftp://host/res/\" has the scheme \"ftp\"; only http and https are allowed"},
      {"http:/no-slashes/", "\"http:/no-slashes/\" has the scheme \"http\"; only http and https are allowed"},
      {"", "\"\" is not a web address (http or https)"},
      {"/res/", "\"/res/\" is not a web address (http or https)"},
      {"\x1b[2J://x", "\"\\x1B[2J://x\" has the scheme \"\\x1B[2J\"; only http and https are allowed"},
  };
  for (const auto& c : cases) EXPECT_EQ(WebAddressError(c.uri), c.error) << c.uri;
}

}  // namespace
