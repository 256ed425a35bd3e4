// An update server that attacks the client: replies without end, drips,
// addresses that are not web addresses, lists past their limits, text made
// for the terminal. Each ends start-up naming what was refused, stores
// nothing, and holds no more than its limit meanwhile.
#include <gtest/gtest.h>
#include <httplib.h>

#include "app/startup/startup_halt.h"
#include "platform/framework/transfer/download_component.h"
#include "update_fixture.h"

using bc::app::GameEntry;

using namespace update_test;
using bc::engine::LogCapture;
using bc::engine::LogLevel;

namespace {

using HostileServer = LocalHttpServer;

// EndlessReply sends fast and runs into a size limit; Drip sends so slowly that a time limit has
// to end it.
enum class Attack { EndlessReply, Drip };

// Installs a provider that the server calls again and again after the handler has returned.
// Neither provider ever marks its data as done, so the reply goes on until a write fails, which
// happens once the client drops the connection.
void Send(httplib::Response& res, Attack a) {
  if (a == Attack::EndlessReply) {
    res.set_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
      // At 64 KiB a call, the first chunk alone is past the 16384 bytes allowed for the
      // configuration reply.
      const std::string chunk(64 * 1024, 'x');
      return sink.write(chunk.data(), chunk.size());
    });
  } else {
    // One byte each 200 ms is about five in a second. Data keeps arriving, so a limit on silence
    // alone would not end the transfer; the row that uses it sets a deadline on the whole
    // transfer.
    res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return sink.write("x", 1);
    });
  }
}

class HostileServerTest : public UpdateFixture {};

// Puts a fake server in front of the working host and spoils one step of the update at a time: the
// configuration reply, the version file or the version list. The other steps stay as the host
// gives them, so the halt can be traced to the one that was changed.
TEST_F(HostileServerTest, EachAttackEndsStartUpNamingWhatWasRefused) {
  Serve();
  // Parsed once and copied for each case, so a change made for one does not reach the next.
  const auto honest = nlohmann::json::parse(host.VersionJson());
  struct Case {
    const char* name;
    // Where one of these is set, that step's reply is replaced by the endless or dripping one;
    // otherwise it is answered normally.
    std::optional<Attack> oss, versionFile, versionList;
    std::string ossReply;     // empty: the fake's own /cfg/
    std::string resourceUrl;  // empty: the fake's own /res/
    // Tightens a limit for one case, so that a small reply is enough to pass it: 2 KiB gives the
    // 2048 bytes in the message. When empty, the default limits stand.
    std::function<void(bc::app::DeploymentSettings&)> deploy;
    // Compared as a whole, so the numbers and the name of the setting in the message are part of
    // what is checked.
    std::string halt;
  } cases[] = {
      {"configuration reply without end", Attack::EndlessReply, {}, {}, "", "", {},
       "the configuration service cannot be fetched: more than 16384 bytes arrived (deployment.versionFileLimitKB)"},
      {"version file without end", {}, Attack::EndlessReply, {}, "", "", [](auto& d) { d.versionFileLimitKB = 2; },
       "the version file cannot be fetched: more than 2048 bytes arrived (deployment.versionFileLimitKB)"},
      {"configuration reply is a local folder", {}, {}, {}, "file:///etc/", "", {},
       "the configuration service's reply is refused: \"file:///etc/\" has the scheme \"file\"; only http and https "
       "are allowed"},
      {"ResourceUrl is a local folder", {}, {}, {}, "", "file:///etc/", {},
       "the version file's ResourceUrl is refused: \"file:///etc/\" has the scheme \"file\"; only http and https are "
       "allowed"},
      {"version list past its listed length", {}, {}, Attack::EndlessReply, "", "", {},
       "the version list cannot be downloaded: more than " + std::to_string(honest["VersionListZipLength"].get<int64_t>()) +
           " bytes arrived (the listed compressed length)"},
      {"version list dripping", {}, {}, Attack::Drip, "", "", [](auto& d) { d.downloadDeadlineSeconds = 1; },
       "the version list cannot be downloaded: the transfer timed out after 1 s in all "
       "(deployment.downloadDeadlineSeconds)"},
      {"version list past the entry limit", {}, {}, {}, "", "", [](auto& d) { d.versionListEntryLimit = 5; },
       "the version list cannot be downloaded: version list names 10 resources, more than the limit of 5 "
       "(deployment.versionListEntryLimit)"},
      {"version list past the size limit", {}, {}, {}, "", "", [](auto& d) { d.versionListLimitMB = 1; },
       "the version list cannot be downloaded: the version list claims 2097152 bytes, more than 1048576 "
       "(deployment.versionListLimitMB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostileServer fake;
    auto version = honest;
    version["ResourceUrl"] = c.resourceUrl.empty() ? fake.Url("/res/") : c.resourceUrl;
    // Only the claim in the version file changes, not the list that is served: 2 << 20 is 2097152
    // bytes, against a limit of 1 MiB, or 1048576.
    if (c.name == std::string("version list past the size limit")) version["VersionListLength"] = 2 << 20;
    // The reply is plain text holding the address under which the client then asks for
    // version.json.
    fake.server.Get("/oss", [&](const httplib::Request&, httplib::Response& res) {
      if (c.oss) return Send(res, *c.oss);
      res.set_content(c.ossReply.empty() ? fake.Url("/cfg/") : c.ossReply, "text/plain");
    });
    fake.server.Get("/cfg/version.json", [&](const httplib::Request&, httplib::Response& res) {
      if (c.versionFile) return Send(res, *c.versionFile);
      res.set_content(version.dump(), "application/json");
    });
    // Passes resource requests on to the real host under the same path, so an untouched case gets
    // genuine files.
    fake.server.Get(R"(/res/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
      if (c.versionList) return Send(res, *c.versionList);
      httplib::Client real("127.0.0.1", host.Port());
      auto got = real.Get(req.path);
      // No reply at all leaves got empty, and it must not be read; the client is told 502 instead.
      if (!got) return void(res.status = 502);
      res.status = got->status;
      res.set_content(got->body, "application/octet-stream");
    });
    fake.Run();
    // A new settings object for each case, so limits lowered by an earlier one are back at their
    // defaults.
    bc::app::DeploymentSettings d;
    d.ossPathConfig = fake.Url("/oss");
    if (c.deploy) c.deploy(d);
    bc::app::DeploymentSettings::SetCurrent(d);

    // A version list left by an earlier case would make the check that none was stored
    // meaningless.
    fs::remove_all(rw);
    LogCapture log;
    Start();
    std::optional<std::string> halt;
    // The halt is kept by the same call that tests for it, so it is asked for once and is still at
    // hand for the comparison below.
    ASSERT_TRUE(RunUntil([&] { return (halt = bc::app::TakeStartupHalt()).has_value(); }))
        << ::testing::PrintToString(Matching(log, {"failure", "limit", "VersionList", "refused"}));
    EXPECT_EQ(*halt, c.halt);
    // Start-up has not moved past the version check, whichever of the three replies was bad.
    EXPECT_EQ(Current(), "ProcedureCheckVersion");
    EXPECT_FALSE(fs::exists(rw / "VersionList.dat"));
    // Scripts' downloads are held to the same deadline.
    EXPECT_EQ(GameEntry::Download()->Deadline(), d.downloadDeadlineSeconds);
    Stop();
  }
}

// The server's text reaches the log escaped: no terminal control gets through
// and no line of its own starts.
TEST_F(HostileServerTest, ServerTextInTheLogIsEscaped) {
  Serve();
  HostileServer fake;
  auto version = nlohmann::json::parse(host.VersionJson());
  // The literal is split after \x9b because a hex escape takes all the hex digits that follow, and
  // would swallow the 31. The bytes C2 9B are U+009B in UTF-8, a control character that a search
  // for single low bytes would miss.
  const std::string forged = "\x1b[2J\x1b]0;owned\x07\r\n[info] FAKE LOG LINE\xc2\x9b" "31m 远程/";
  version["ResourceUrl"] = fake.Url("/" + forged);
  fake.server.Get("/oss", [&](const httplib::Request&, httplib::Response& res) { res.set_content(fake.Url("/cfg/"), "text/plain"); });
  fake.server.Get("/cfg/version.json",
                  [&](const httplib::Request&, httplib::Response& res) { res.set_content(version.dump(), "application/json"); });
  fake.Run();
  Deploy(fake.Url("/oss"));
  fs::remove_all(rw);
  LogCapture log;
  Start();
  ASSERT_TRUE(RunUntil([&] { return bc::app::TakeStartupHalt().has_value(); }));
  bool named = false;
  // The first two checks hold for each logged line; the escaped address has to appear in at least
  // one.
  for (const auto& line : log.Lines()) {
    SCOPED_TRACE(line.message);
    EXPECT_EQ(line.message.find_first_of("\x1b\x07\r\n"), std::string::npos);
    EXPECT_EQ(line.message.find("\xc2\x9b"), std::string::npos);
    // Control bytes appear as \x with upper-case digits, carriage return and newline as \r and \n,
    // and the Chinese text is unchanged.
    named |= line.message.find("\\x1B[2J\\x1B]0;owned\\x07\\r\\n[info] FAKE LOG LINE\\xC2\\x9B31m 远程/") != std::string::npos;
  }
  EXPECT_TRUE(named) << "the failure names the address, escaped, with its UTF-8 text intact";
  Stop();
}

TEST(DeploymentSettings, UpdateLimitsAreReadAndBadOnesRefusedNamingThem) {
  using bc::app::DeploymentSettings;
  // The five values all differ, so a setting read into the wrong field would show.
  const auto d = DeploymentSettings::Parse(nlohmann::json::parse(
      R"({"versionFileLimitKB": 4, "versionListLimitMB": 8, "versionListEntryLimit": 1000, "resourceLimitMB": 32,
          "downloadDeadlineSeconds": 60})"));
  EXPECT_EQ(d.versionFileLimitKB, 4);
  EXPECT_EQ(d.versionListLimitMB, 8);
  EXPECT_EQ(d.versionListEntryLimit, 1000);
  EXPECT_EQ(d.resourceLimitMB, 32);
  EXPECT_EQ(d.downloadDeadlineSeconds, 60);
  struct Bad {
    const char* json;
    // A part of the expected message. The row with a string for a number asks for the setting's
    // name alone; the others also ask for the allowed range.
    const char* error;
  } bad[] = {
      {R"({"versionFileLimitKB": 0})", "deployment.versionFileLimitKB: must be between 1 and 1048576 (KiB)"},
      {R"({"versionListLimitMB": 2000000})", "deployment.versionListLimitMB: must be between 1 and 1048576 (MiB)"},
      {R"({"versionListEntryLimit": -1})", "deployment.versionListEntryLimit: must be between 1 and 2147483648"},
      {R"({"resourceLimitMB": "big"})", "deployment.resourceLimitMB"},
      {R"({"downloadDeadlineSeconds": 0})", "deployment.downloadDeadlineSeconds: must be between 1 and 2147483648"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.json);
    try {
      DeploymentSettings::Parse(nlohmann::json::parse(b.json));
      // Records the failure without leaving the test, so the remaining rows are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(b.error), std::string::npos) << e.what();
    }
  }
}

}  // namespace
