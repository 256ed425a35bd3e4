// Version-check failures: each is logged, nothing is stored, and the
// procedure stays with the loading screen where the first procedure left it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>

#include "app/startup/startup_halt.h"
#include "app/version/custom_version.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/transfer/transfer_event_args.h"
#include "platform/framework/ui/ui_event_args.h"
#include "app/version/download_progress.h"
#include "update_fixture.h"

using bc::app::DownloadProgressDisplay;
using bc::app::GameEntry;
using bc::app::ProcedureUpdateResource;

using namespace update_test;
using bc::engine::LogCapture;
using bc::engine::LogLevel;

namespace {

// A stalled answer waits on `release`, given before the server stops.
struct FakeConfigService : LocalHttpServer {
  // The body runs before the base class is destroyed, so a handler still waiting is woken before
  // the server goes away and does not sit out its 20 seconds. Nothing else may fulfil the promise:
  // a second set_value throws, and leaving a destructor that way ends the program.
  ~FakeConfigService() { release.set_value(); }
  std::promise<void> release;
};

class VersionCheckTest : public UpdateFixture {};

TEST_F(VersionCheckTest, FailuresAreLoggedAndTheProcedureStays) {
  Serve();
  const auto good = nlohmann::json::parse(host.VersionJson());
  auto wrongZipHash = good;
  // Flipping the lowest bit always gives a different number that still fits an int, for example 6
  // becomes 7 and 7 becomes 6. The version file stays well formed and the mismatch shows up when
  // the list is checked.
  wrongZipHash["VersionListZipHashCode"] = good["VersionListZipHashCode"].get<int>() ^ 1;
  const std::string listUri = host.ResourceUrl() + "VersionList.";

  // The text in error may stand anywhere in a logged error, while halt has to be the beginning of
  // the cause. Both stop short where the rest depends on the system or the port.
  struct Case {
    const char* name;
    std::string versionFile;  // empty: no such file
    bool refused = false;
    bool stalls = false;
    const char* error;
    const char* halt;  // the cause the run is given, up to its first words from the server
  } cases[] = {
      {"connection refused", "", true, false, "Check version failure, error message 'Failed to connect",
       "the configuration service cannot be fetched: Failed to connect"},
      {"no version file", "", false, false, "Check version failure, error message 'HTTP status 404'.",
       "the version file cannot be fetched: HTTP status 404"},
      {"not JSON", "{\"InternalResourceVersion\": 3,", false, false,
       "Check version failure, error message 'version file is not valid JSON'.",
       "the version file cannot be read: version file is not valid JSON"},
      {"wrong type", "{\"InternalResourceVersion\": \"3\"}", false, false, "InternalResourceVersion must be an integer",
       "the version file cannot be read: "},
      // No ResourceUrl: not a web address, refused before trust is weighed.
      {"keys missing", "{}", false, false, "ResourceUrl is refused: \"\" is not a web address (http or https)",
       "the version file's ResourceUrl is refused: "},
      {"list does not match its hash code", wrongZipHash.dump(), false, false,
       "compressed version list hash code does not match:",
       "the version list cannot be downloaded: compressed version list hash code does not match"},
      {"stalled service", "", false, true, "Check version failure, error message '",
       "the configuration service cannot be fetched: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConfigService fake;
    // get_future may be called once per promise, so the future is taken here and shared. The
    // handler keeps its own copy and can wait on it for more than one request.
    auto released = fake.release.get_future().share();
    // The lookup has two steps: this address answers with a folder as plain text, and the client
    // then asks for version.json below it.
    fake.server.Get("/oss", [&, released](const httplib::Request&, httplib::Response& res) {
      if (c.stalls) released.wait_for(std::chrono::seconds(20));
      res.set_content(fake.Url("/cfg/"), "text/plain");
    });
    fake.server.Get("/cfg/version.json", [&](const httplib::Request& req, httplib::Response& res) {
      // The client must add p, a whole number from 1 to 99998. The server checks the range and
      // otherwise ignores the value.
      EXPECT_TRUE(req.has_param("p"));
      const int p = std::stoi(req.get_param_value("p"));
      EXPECT_TRUE(p >= 1 && p < 99999) << p;
      // The refused and stalled rows leave the text empty too, but they fail before this request
      // is made.
      if (c.versionFile.empty()) {
        res.status = 404;
        return;
      }
      res.set_content(c.versionFile, "application/json");
    });
    int refusedPort = 0;
    if (c.refused) {
      // Obtains a port that refuses connections: a server is started, its port noted, and the
      // server destroyed at the end of the block. In this row fake is never run.
      FakeConfigService gone;
      gone.Run();
      refusedPort = gone.port;
    } else {
      fake.Run();
    }
    Deploy(c.refused ? "http://127.0.0.1:" + std::to_string(refusedPort) + "/oss" : fake.Url("/oss"));

    // Clears what an earlier row may have stored, so that a VersionList.dat found below could come
    // from this row alone.
    fs::remove_all(rw);
    LogCapture log;
    UpdateOptions o;
    // Makes the client give up on the stalled service long before the handler's own wait ends.
    o.webRequestFields = {{"m_Timeout", 1}};
    Start(o);
    ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Error, c.error); }))
        << ::testing::PrintToString(Matching(log, {"failure", "match", "VersionList"}));
    // Keeps running after the error, to show that the procedure does not move on later.
    RunFor(30);
    EXPECT_EQ(Current(), "ProcedureCheckVersion");
    // The procedure stays, and the run is told that start-up cannot go on.
    const auto halt = bc::app::TakeStartupHalt();
    ASSERT_TRUE(halt.has_value());
    // A prefix test: rfind may match at position 0 and nowhere else.
    EXPECT_EQ(halt->rfind(c.halt, 0), 0u) << *halt;
    EXPECT_FALSE(bc::app::TakeStartupHalt().has_value()) << "told once";
    EXPECT_FALSE(fs::exists(rw / "VersionList.dat"));
    // One entry means that the version check reported no progress beyond the value set on entering
    // the first procedure.
    EXPECT_EQ(Progress(), std::vector<double>{0.2f});
    // Ends the client while its server still exists, and before the next row starts another
    // framework.
    Stop();
  }
}

// The version file is asked of a local service, but names an update server
// elsewhere: unsigned, nothing of it is fetched, let alone run.
TEST_F(VersionCheckTest, AnUnsignedUpdateFromAServerOffLoopbackIsRefused) {
  Serve();
  for (const char* remote : {"http://updates.boardcore.invalid/res/", "http://10.1.2.3:7701/res/",
                             "http://127.0.0.1.boardcore.invalid/res/", "http://[2001:db8::1]:7701/res/"}) {
    SCOPED_TRACE(remote);
    auto version = nlohmann::json::parse(host.VersionJson());
    // The rest of the version file stays as the host made it, so the refusal can be put down to
    // the address.
    version["ResourceUrl"] = remote;
    FakeConfigService fake;
    fake.server.Get("/oss", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(fake.Url("/cfg/"), "text/plain");
    });
    fake.server.Get("/cfg/version.json", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(version.dump(), "application/json");
    });
    fake.Run();
    Deploy(fake.Url("/oss"));
    fs::remove_all(rw);
    host.ClearCounts();
    LogCapture log;
    Start();
    ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Error, "the update is refused"); }))
        << ::testing::PrintToString(Matching(log, {"failure", "signed"}));
    EXPECT_TRUE(log.Contains(LogLevel::Error, std::string("Check version failure, error message 'the update is refused: Lua.dat "
                                                          "and the other resources from ") +
                                                  remote + " would be unsigned (the deployment has no resourcePublicKey) and " +
                                                  remote + " is not on loopback'."));
    RunFor(30);
    EXPECT_EQ(Current(), "ProcedureCheckVersion");
    const auto halt = bc::app::TakeStartupHalt();
    ASSERT_TRUE(halt.has_value());
    // Compared in full, unlike the prefix test above, since the text holds nothing that depends on
    // the system.
    EXPECT_EQ(*halt, std::string("the update is refused: its resources would be unsigned and ") + remote + " is not on loopback");
    EXPECT_FALSE(fs::exists(rw / "VersionList.dat"));
    EXPECT_FALSE(fs::exists(rw / "Lua.dat"));
    EXPECT_FALSE(h.Eval<bool>("mainFrom ~= nil")) << "no script of the update ran";
    Stop();
  }
}

TEST_F(VersionCheckTest, FormFailuresAreLoggedAndTheNativeDialogFlagIsNotImplemented) {
  FakeConfigService fake;
  auto released = fake.release.get_future().share();
  // Holding back this answer keeps the client in the version check while the form failure is
  // fired.
  fake.server.Get("/oss", [released](const httplib::Request&, httplib::Response& res) {
    released.wait_for(std::chrono::seconds(20));
  });
  fake.Run();
  Deploy(fake.Url("/oss"));
  LogCapture log;
  Start();
  ASSERT_TRUE(RunUntil([&] { return Current() == "ProcedureCheckVersion"; }));
  auto failure = std::make_shared<bc::framework::OpenUIFormFailureEventArgs>();
  failure->ErrorMessage = "form 'Dice' has no canvas";
  // Frames follow before the log is read, so the handler need not run within Fire itself.
  GameEntry::Event()->Fire({}, failure);
  RunFor(3);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "form 'Dice' has no canvas"));
  // The second procedure has not been entered in this test; it is fetched by name all the same.
  for (const char* procedure : {"ProcedureCheckVersion", "ProcedureUpdateResource"}) {
    try {
      h.Lua().DoString(std::string("return GameEntry.Procedure:GetProcedure('") + procedure + "').UseNativeDialog");
      ADD_FAILURE() << procedure;
    } catch (const bc::lua::LuaError& e) {
      EXPECT_NE(std::string(e.what()).find("not implemented"), std::string::npos) << e.what();
    }
  }
}

TEST_F(VersionCheckTest, ScriptsSeeWebRequestEventsThroughAnEventHelper) {
  FakeConfigService fake;
  fake.server.Get("/board", [](const httplib::Request&, httplib::Response& res) { res.set_content("40 nodes", "text/plain"); });
  fake.Run();
  // Editor mode with an empty main reaches a running Lua state without an update, leaving the
  // server to the two requests below.
  h.Write("Assets/Lua/main.lua", "");
  h.Start(testing_support::StartScene({true, "Package", "UILoading"}));
  h.Frames(1);
  // Everything is stored in globals, because later Eval calls are separate chunks and would not
  // see locals.
  h.Lua().DoString(R"(
    got = {}
    helper = EventHelper()
    helper:Subscribe(Framework.WebRequestSuccessEventArgs.EventId, function(sender, e)
      got.body, got.okId = e:GetWebResponseBytes(), e.SerialId
    end)
    helper:Subscribe(Framework.WebRequestFailureEventArgs.EventId, function(sender, e)
      got.error, got.failId = e.ErrorMessage, e.SerialId
    end)
  )");
  h.Lua().DoString("okId = GameEntry.WebRequest:AddWebRequest('" + fake.Url("/board") + "')");
  // No handler is registered for this path, so the server answers 404, which must arrive as a
  // failure event.
  h.Lua().DoString("badId = GameEntry.WebRequest:AddWebRequest('" + fake.Url("/none") + "')");
  // Waits for both answers, as their order is not fixed.
  ASSERT_TRUE(RunUntil([&] { return h.Eval<bool>("got.body ~= nil and got.error ~= nil"); }));
  EXPECT_EQ(h.Eval<std::string>("got.body"), "40 nodes");
  // The serial number returned by AddWebRequest is what ties an event to its request.
  EXPECT_TRUE(h.Eval<bool>("got.okId == okId and got.failId == badId and okId ~= badId"));
  EXPECT_EQ(h.Eval<std::string>("got.error"), "HTTP status 404");
  h.Lua().DoString("helper:Destroy()");
  // Destroying the helper must remove its subscriptions, or handlers would outlive their owner.
  EXPECT_EQ(GameEntry::Event()->Count(bc::framework::WebRequestSuccessEventArgs::EventId), 0u);
}

TEST(DeploymentSettings, UpdateKeysAreChecked) {
  using bc::app::DeploymentSettings;
  // The letter a is a hexadecimal digit, so this key passes on length and alphabet; the abc below
  // is too short.
  const std::string key(64, 'a');
  auto d = DeploymentSettings::Parse(
      nlohmann::json{{"ossPathConfig", "http://127.0.0.1:7701/oss"}, {"resourcePublicKey", key}});
  EXPECT_EQ(d.ossPathConfig, "http://127.0.0.1:7701/oss");
  EXPECT_EQ(d.resourcePublicKey, key);
  EXPECT_EQ(DeploymentSettings::Parse(nullptr).ossPathConfig, "http://127.0.0.1:7701/oss");
  EXPECT_EQ(DeploymentSettings::Parse(nullptr).resourcePublicKey, "") << "unsigned updates unless a key is deployed";
  for (const char* bad : {R"({"ossPathConfig": ""})", R"({"resourcePublicKey": "abc"})", R"({"resourcePublicKey": 7})"}) {
    EXPECT_THROW(DeploymentSettings::Parse(nlohmann::json::parse(bad)), std::exception) << bad;
  }
}

TEST(CustomVersion, AbsentKeysKeepDefaultsAndWrongTypesAreNamed) {
  const auto v = bc::app::CustomVersion::Parse(R"({"InternalResourceVersion": 12, "VersionListHashCode": 4294967295})");
  EXPECT_EQ(v.InternalResourceVersion, 12);
  // 4294967295 is 2^32 - 1; the same 32 bits read as a signed number are -1.
  EXPECT_EQ(v.VersionListHashCode, -1) << "an unsigned reading of a hash code is accepted";
  EXPECT_EQ(v.VersionListLength, 0);
  EXPECT_EQ(v.ResourceUrl, "");
  // The value must also survive being written out and parsed again.
  EXPECT_EQ(bc::app::CustomVersion::Parse(v.ToJson()).VersionListHashCode, -1);
  // In turn: JSON that is no object, text that is no JSON, a number for a string, a fraction, and
  // a length above the int limit of 2147483647. The parsing library's own exceptions are not
  // invalid_argument, so they have to be translated.
  for (const char* bad : {"[]", "nope", R"({"ResourceUrl": 5})", R"({"VersionListLength": 1.5})",
                          R"({"VersionListZipLength": 99999999999})"})
    EXPECT_THROW(bc::app::CustomVersion::Parse(bad), std::invalid_argument) << bad;
}

TEST(UpdateProgress, NothingToDownloadIsWholeAndTheDisplayFitsItsOutput) {
  ProcedureUpdateResource p;
  EXPECT_FLOAT_EQ(p.Progress(), 1.0f) << "a total of 0 is no division by zero";
  p.m_UpdateTotalZipLength = 400;
  p.m_UpdateLengthData.emplace_back("a");
  p.m_UpdateLengthData.back().Length = 100;
  // 100 of 400 bytes.
  EXPECT_FLOAT_EQ(p.Progress(), 0.25f);

  // 512 of 2048 bytes is 25%, which fills 2 of the 8 cells; 2048 bytes print as 2.0 KiB and the
  // speed of 1024 as 1.0 KiB/s.
  EXPECT_EQ(DownloadProgressDisplay::Bar(512, 2048, 1024, 1, 4, 8),
            "[##......]  25%  512 B / 2.0 KiB  1.0 KiB/s  1/4 resources");
  std::FILE* out = std::tmpfile();
  // The 0 selects plain lines, the 1 further down the redrawn bar. Four lines are expected here:
  // Begin, the new tenth, the finished resource and Finish. 50 of 1000 bytes is 5%, still in the
  // first tenth.
  DownloadProgressDisplay plain(out, 0);
  plain.Begin(2, 1000);
  plain.Update(50, 0);   // same tenth as the start: no line
  plain.Update(500, 0);  // a new tenth
  plain.Update(500, 1);  // a resource done
  plain.Finish(true);
  // A stream open for both needs repositioning between writing and reading, and the text is wanted
  // from its start.
  std::rewind(out);
  std::string text;
  // ch is an int so that EOF stays distinct from all byte values.
  for (int ch; (ch = std::fgetc(out)) != EOF;) text += static_cast<char>(ch);
  std::fclose(out);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
  EXPECT_NE(text.find("1/2 resources, 500 B of 1000 B (50%)"), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos) << "no bar redraws outside a terminal";
  // The closing line repeats the count last given to Update, 1 of 2, even though Finish was told
  // of success.
  EXPECT_NE(text.find("resource update done: 1/2 resources"), std::string::npos) << text;

  // On a terminal: one bar, redrawn in place, ended by a newline.
  std::FILE* tty = std::tmpfile();
  DownloadProgressDisplay bar(tty, 1);
  bar.Begin(2, 1000);
  bar.Update(1000, 2);
  bar.Finish(true);
  std::rewind(tty);
  std::string drawn;
  for (int ch; (ch = std::fgetc(tty)) != EOF;) drawn += static_cast<char>(ch);
  std::fclose(tty);
  // A lower bound, since the number of redraws is not fixed by this test.
  EXPECT_GE(std::count(drawn.begin(), drawn.end(), '\r'), 2) << drawn;
  EXPECT_NE(drawn.find("[##############################] 100%"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("2/2 resources"), std::string::npos) << drawn;
}

}  // namespace
