// Version check and resource update against the dev server's resource host.
#include <gtest/gtest.h>

#include "platform/framework/event/event_component.h"
#include "platform/framework/resource/resource_event_args.h"
#include "platform/framework/resource/trust/resource_signature.h"
#include "platform/framework/transfer/transfer_event_args.h"
#include "update_fixture.h"

using bc::app::GameEntry;
using bc::app::ProcedureUpdateResource;

using namespace update_test;
using bc::engine::LogCapture;
using bc::engine::LogLevel;
using bc::devserver::ResourceFault;

namespace {

class ResourceUpdateTest : public UpdateFixture {};

// The first start downloads everything and the second nothing, so the files and the list stored by
// the first must be enough for the second to find all of it current.
TEST_F(ResourceUpdateTest, FullUpdateFromAnEmptyFolderThenASecondStartFindsEverythingCurrent) {
  Serve();
  Deploy(host.ConfigUrl());
  const auto list = host.List();
  int64_t zip = 0, length = 0;
  // The same two sums must appear in the log as the zip and unzip lengths, since an empty folder
  // needs all ten resources.
  for (const auto& e : list.resources) zip += e.zipLength, length += e.length;
  const std::string version = std::to_string(list.internalResourceVersion);

  LogCapture log;
  Start();
  ASSERT_TRUE(RunUntilScripts());
  EXPECT_EQ(h.Eval<std::string>("mainFrom"), "v1") << "the scripts come from the downloaded bundle";
  for (const auto& e : list.resources) EXPECT_EQ(ReadFile(rw / e.name), ReadFile(server / e.name)) << e.name;

  // Beginnings of log lines in the order they must appear; what follows them in a line is not
  // compared.
  const std::vector<std::string> expected = {
      "远程资源版本:" + version,
      "Download latest resource version list from '" + host.ResourceUrl() + "VersionList.",
      "Check resource complete, '10' resources need to update, zip length is '" + std::to_string(zip) +
          "', unzip length is '" + std::to_string(length) + "'.",
      "Start update resources...",
      "Update resource '' success.",
  };
  const auto lines = Matching(log, {"资源版本:", "Download latest", "Check resource complete", "Start update", "success."});
  // Asserted, not just expected, because the loop below indexes lines by the positions of
  // expected.
  ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "远程资源版本:" + version));
  EXPECT_FALSE(log.Contains(LogLevel::Warning, "本地资源版本")) << "no local list yet";
  const auto progress = Progress();
  ASSERT_GE(progress.size(), 2u);
  // Loading starts at 0.2 and ends at 1.0; the values between depend on how the downloads fall
  // into frames.
  EXPECT_FLOAT_EQ(progress.front(), 0.2f);
  EXPECT_FLOAT_EQ(progress.back(), 1.0f);
  // Both procedures dropped their subscriptions when they left.
  for (int32_t id : {bc::framework::WebRequestSuccessEventArgs::EventId, bc::framework::WebRequestFailureEventArgs::EventId,
                     bc::framework::ResourceUpdateStartEventArgs::EventId,
                     bc::framework::ResourceUpdateChangedEventArgs::EventId})
    EXPECT_EQ(GameEntry::Event()->Count(id), 0u) << id;

  // Second start: everything is current and nothing is downloaded.
  host.ClearCounts();
  // With the log and the request counts both cleared, what is absent below is absent from the
  // second start.
  log.Clear();
  Start();
  // Stops in the frame where the procedure is first seen, so that the single frame after it can
  // show the move to ProcedureLua.
  ASSERT_TRUE(RunUntil([&] { return Current() == "ProcedureUpdateResource"; }));
  h.engine->RunFrame();
  EXPECT_EQ(Current(), "ProcedureLua") << "moves on at the next frame";
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "本地资源版本:" + version));
  EXPECT_TRUE(log.Contains(LogLevel::Information,
                           "Check resource complete, '0' resources need to update, zip length is '0', unzip length is '0'."));
  EXPECT_FALSE(log.Contains(LogLevel::Information, "Download latest resource version list"));
  EXPECT_EQ(Progress(), std::vector<double>{0.2f}) << "the loading screen is left as the first procedure set it";
  for (const auto& e : list.resources) EXPECT_EQ(host.RequestCount(e.name), 0) << e.name;
}

// Runs three versions in a row: the first with one resource already shipped, the second with an
// extra file, the third with two changed and the extra one gone.
TEST_F(ResourceUpdateTest, OnlyTheTwoChangedResourcesOfTenAreDownloaded) {
  // One resource ships in the read-only folder already: it is copied, not downloaded.
  fs::create_directories((h.dir / "StreamingAssets" / Name(7)).parent_path());
  // Copied from the server's own file, so the content matches the list. The parent folder is made
  // first because copy_file does not create it.
  fs::copy_file(server / Name(7), h.dir / "StreamingAssets" / Name(7));
  Serve();
  Deploy(host.ConfigUrl());
  Start();
  ASSERT_TRUE(RunUntilScripts());
  EXPECT_EQ(host.RequestCount(Name(7)), 0);
  EXPECT_EQ(ReadFile(rw / Name(7)), ReadFile(server / Name(7)));

  Put("res/extra.txt", "dropped by the next version");
  host.Rebuild();
  Start();
  ASSERT_TRUE(RunUntilScripts());
  // The extra file has to be installed now, or its absence after the next update would prove
  // nothing.
  ASSERT_TRUE(fs::exists(rw / "res/extra.txt"));

  // Of the edits that follow, the removal is not an update: the changed text and the new script
  // bundle make the two that are logged.
  fs::remove(server / "res/extra.txt");
  Put(Name(2), "changed two");
  Script("v2");
  host.Rebuild();
  host.ClearCounts();
  LogCapture log;
  Start();
  ASSERT_TRUE(RunUntilScripts());
  EXPECT_TRUE(log.Contains(LogLevel::Information, "Check resource complete, '2' resources need to update"));
  EXPECT_EQ(h.Eval<std::string>("mainFrom"), "v2");
  EXPECT_EQ(ReadFile(rw / Name(2)), "changed two");
  EXPECT_FALSE(fs::exists(rw / "res/extra.txt")) << "a resource the new list lacks is removed";
  const auto served = host.List();
  for (const auto& e : served.resources) {
    const bool changed = e.name == Name(2) || e.name == "Lua.dat";
    // A count of exactly 1 rules out repeated downloads of the changed files, and 0 shows that the
    // rest were not fetched again.
    EXPECT_EQ(host.RequestCount(e.name), changed ? 1 : 0) << e.name;
  }
}

TEST_F(ResourceUpdateTest, ACorruptedResourceIsRejectedAndRetried) {
  Serve();
  Deploy(host.ConfigUrl());
  // The fault is limited to one request: the first reply is damaged, the second is good, which
  // makes the two requests counted below.
  host.SetFault(Name(4), ResourceFault::Corrupt, 1);
  LogCapture log;
  Start();
  ASSERT_TRUE(RunUntilScripts());
  EXPECT_EQ(host.RequestCount(Name(4)), 2);
  EXPECT_EQ(ReadFile(rw / Name(4)), ReadFile(server / Name(4)));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Update resource '" + Name(4) + "' is invalid.")) << "the retry is seen";
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "compressed hash code does not match"));

  // A bundle that never arrives intact is never used: the old one stays and runs.
  Script("v2");
  host.Rebuild();
  host.ClearCounts();
  // Without a limit the fault hits each request, so the retries run out.
  host.SetFault("Lua.dat", ResourceFault::Corrupt);
  Start();
  ASSERT_TRUE(RunUntilScripts()) << "the update ends even when a resource fails";
  EXPECT_EQ(host.RequestCount("Lua.dat"), 4) << "the first attempt and three more";
  // The start still reaches the scripts, and with the bundle of the earlier update, because the
  // damaged download never took its place.
  EXPECT_EQ(h.Eval<std::string>("mainFrom"), "v1");
  // The folder may be absent or empty. It is tested for existence first, since is_empty throws on
  // a path that is not there.
  EXPECT_FALSE(fs::exists(rw / ".update") && !fs::is_empty(rw / ".update")) << "no partial file is left";
}

TEST_F(ResourceUpdateTest, ADownloadKilledHalfWayLeavesTheOldFileAndResumesAtTheNextStart) {
  Serve();
  Deploy(host.ConfigUrl());
  Start();
  ASSERT_TRUE(RunUntilScripts());
  // Taken before the new version is published, to be compared with the file after the interrupted
  // download.
  const std::string old5 = ReadFile(rw / Name(5));

  Put(Name(1), "new one");
  Put(Name(5), std::string(200000, 'z'));
  host.Rebuild();
  host.SetFault(Name(5), ResourceFault::Stall);
  host.ClearCounts();
  Start();
  // Waits for a precise middle state: one resource fully installed and the other requested but
  // stalled. Existence is tested before reading because the file is checked while the update is
  // under way.
  ASSERT_TRUE(RunUntil([&] { return fs::exists(rw / Name(1)) && ReadFile(rw / Name(1)) == "new one" && host.RequestCount(Name(5)) == 1; }));
  RunFor(50);
  // The stalled download holds the procedure back, although the other resource is finished.
  ASSERT_EQ(Current(), "ProcedureUpdateResource");
  // A change for a resource whose start was never seen is only a warning.
  LogCapture log;
  auto ghost = std::make_shared<bc::framework::ResourceUpdateChangedEventArgs>();
  ghost->Name = "ghost.txt";
  ghost->CurrentLength = 10;
  // The event is made up and names a resource that never started; the frames run next give the
  // procedure time to handle it.
  GameEntry::Event()->Fire({}, ghost);
  RunFor(3);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Update resource 'ghost.txt' is invalid."));
  // A plain pointer into the running client, so all checks through it come before Stop().
  auto* update = GameEntry::Procedure()->GetProcedure<ProcedureUpdateResource>();
  ASSERT_NE(update, nullptr);
  for (const auto& d : update->m_UpdateLengthData) EXPECT_NE(d.Name(), "ghost.txt");
  EXPECT_EQ(update->m_UpdateLengthData.size(), 2u) << "the two resources that started";
  Stop();  // the program is killed in the middle of the download
  // The new content must not touch the installed file before the download is complete.
  EXPECT_EQ(ReadFile(rw / Name(5)), old5);
  // The iterator would throw on a missing folder. Folders left inside are accepted, files are not.
  if (fs::exists(rw / ".update")) {
    for (const auto& left : fs::recursive_directory_iterator(rw / ".update")) {
      EXPECT_FALSE(left.is_regular_file()) << "a partial download is left: " << left.path();
    }
  }

  host.SetFault(Name(5), ResourceFault::None);
  host.ClearCounts();
  Start();
  ASSERT_TRUE(RunUntilScripts());
  EXPECT_EQ(ReadFile(rw / Name(5)), std::string(200000, 'z'));
  // One request brings the whole file, now that the fault is lifted.
  EXPECT_EQ(host.RequestCount(Name(5)), 1);
  EXPECT_EQ(host.RequestCount(Name(1)), 0) << "what was installed before the kill is kept";
}

TEST_F(ResourceUpdateTest, HostileResourceNamesAreRejectedAndNeverWritten) {
  const fs::path outside = h.dir / "outside";
  fs::create_directories(outside);
  fs::create_directories(rw);
  // With this link a name without any ".." still leads out of the read-write folder, so looking at
  // the text of the name is not enough. The link has to be there before the update starts.
  fs::create_directory_symlink(outside, rw / "linked");
  const std::string absolute = (h.dir / "absolute.txt").string();
  // Each name breaks a different rule: climbing out, an absolute path, climbing out after a valid
  // folder, passing through a link, replacing the local list, writing into the folder for partial
  // downloads, and holding control characters.
  for (const std::string& name : {std::string("../escape.txt"), absolute, std::string("res/../../up.txt"),
                                  std::string("linked/evil.txt"), std::string("VersionList.dat"),
                                  std::string(".update/planted.part"), std::string("\x1b]0;owned\x07\n.txt")})
    host.AddExtraResource(name, "pwned");
  Serve();
  Deploy(host.ConfigUrl());
  LogCapture log;
  Start();
  ASSERT_TRUE(RunUntilScripts());
  for (const char* name : {"../escape.txt", "res/../../up.txt", "linked/evil.txt", "VersionList.dat", ".update/planted.part"})
    EXPECT_TRUE(log.Contains(LogLevel::Error, std::string("resource \"") + name + "\" of the version list is rejected"))
        << name;
  EXPECT_TRUE(log.Contains(LogLevel::Error, "resource \"" + absolute + "\" of the version list is rejected"));
  // Names from the server reach the log escaped: no terminal control, no line of their own.
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "resource \"\\x1B]0;owned\\x07\\n.txt\" of the version list is rejected: the name holds a "
                           "control character"));
  // Rejected names are left out of the count, and the ten honest resources are still updated.
  EXPECT_TRUE(log.Contains(LogLevel::Information, "Check resource complete, '10' resources need to update"));
  // These are the places the files would have landed if their names had been followed.
  for (const fs::path& p : {h.dir / "escape.txt", h.dir / "absolute.txt", h.dir / "up.txt", outside / "evil.txt"})
    EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_EQ(h.Eval<std::string>("mainFrom"), "v1");
  EXPECT_NE(ReadFile(rw / "VersionList.dat"), "pwned") << "the local list is not a resource";
}

// The server signs with one key throughout; only the key given to the client changes between the
// two starts.
TEST_F(ResourceUpdateTest, SignedUpdatesAreCheckedWithTheDeployedKey) {
  const auto key = bc::framework::SigningKey::Generate();
  const fs::path keyFile = h.dir / "signing.pem";
  bc::test::WriteFile(keyFile, key.PrivateKeyPem());
  Serve(keyFile);
  ASSERT_EQ(host.PublicKeyHex(), bc::framework::ToHex(key.PublicKey()));

  // Another key: the version file is refused and nothing changes.
  Deploy(host.ConfigUrl(), bc::framework::ToHex(bc::framework::SigningKey::Generate().PublicKey()));
  LogCapture log;
  Start();
  // Runs on for a fixed span because there is no event to wait for: the point is that start-up
  // does not move on.
  RunFor(300);
  EXPECT_EQ(Current(), "ProcedureCheckVersion");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Check version failure, error message 'the version file signature is not valid'."));
  // A version file that fails its check must leave no list behind.
  EXPECT_FALSE(fs::exists(rw / "VersionList.dat"));
  EXPECT_EQ(Progress(), std::vector<double>{0.2f});

  Deploy(host.ConfigUrl(), *host.PublicKeyHex());
  Start();
  // Success with the matching key shows that the first refusal came from the key and not from the
  // server.
  ASSERT_TRUE(RunUntilScripts());
  EXPECT_EQ(h.Eval<std::string>("mainFrom"), "v1");
}

// The update group and one of its resources share a name here, so the name alone cannot tell which
// of them an event is about. The update must still finish, and neither may be reported as an
// unknown resource.
TEST_F(ResourceUpdateTest, AnUpdateWhoseGroupIsNamedAfterAResourceStillCompletes) {
  Serve();
  Deploy(host.ConfigUrl());
  LogCapture log;
  UpdateOptions o;
  // Overrides the resource component's field for this start, so it has to be set before Start is
  // called.
  o.resourceFields = {{"m_UpdateGroupName", "Lua.dat"}};
  Start(o);
  ASSERT_TRUE(RunUntilScripts());
  EXPECT_TRUE(log.Contains(LogLevel::Information, "Update resource 'Lua.dat' success."));
  EXPECT_FALSE(log.Contains(LogLevel::Warning, "Update resource 'Lua.dat' is invalid."));
}

}  // namespace
