// Faults played on the real program: a resource host that truncates, stalls
// or lies, a client killed in the middle of an update or of settings saves,
// a read-write folder that cannot be one, a bundle with a damaged entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "devserver/http/resource_host.h"
#include "platform/framework/core/framework_components.h"
#include "platform/framework/resource/version_list.h"
#include "script/bundle/script_packer.h"
#include "support/package_scene.h"
#include "support/temp_folder.h"

using bc::script::PackScripts;

namespace fs = std::filesystem;
using bc::devserver::ResourceFault;
using nlohmann::json;

namespace {

using bc::test::ReadFile;
using bc::test::WriteFile;

// Polls `done` every few milliseconds until it holds or `seconds` pass.
bool WaitFor(const std::function<bool()>& done, double seconds) {
  // A steady clock keeps the deadline right even if the system time is changed during the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    // One last look after the deadline: the condition may have come true during the final sleep.
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// One `boardcore run` child process, stdout and stderr into files.
class Program {
 public:
  // The output files lie beside the project, and every Program on that project truncates the same
  // two. Read them before the next one starts, or copy them as Run does.
  Program(const fs::path& project, const std::vector<std::string>& extra) : out_(project.parent_path() / "out.txt"),
                                                                             err_(project.parent_path() / "err.txt") {
    std::vector<std::string> args = {BOARDCORE_EXE, "run", project.string(), "--fps", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    // A caller's own --seconds wins. The default of 60 is less than the 90 seconds Run waits.
    if (std::find(extra.begin(), extra.end(), "--seconds") == extra.end()) args.insert(args.end(), {"--seconds", "60"});
    pid_ = fork();
    if (pid_ == 0) {
      const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // The forked child leaves by _exit, not exit, so it neither flushes its copies of the
      // parent's stdio buffers nor runs the test program's exit handlers.
      if (out < 0 || err < 0) _exit(126);
      dup2(out, 1);
      dup2(err, 2);
      // execv wants writable char pointers ending in a null one. They point into the strings of
      // args, which must not change or go away before the call.
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails; the parent then sees exit code 127, as a shell reports a
      // command it cannot find.
      _exit(127);
    }
  }
  // A failed ASSERT can leave a test while the child still runs. Killing and reaping it here keeps
  // it from writing on into files the next Program opens.
  ~Program() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      Wait(30);
    }
  }
  // True once the process has ended (within `seconds`).
  bool Wait(double seconds) {
    // With WNOHANG waitpid returns 0 while the child runs and its pid once it is reaped. A child
    // can be reaped just once, so ended_ remembers it; asking again would fail and look like a
    // process that never ends.
    return ended_ || WaitFor([&] { return waitpid(pid_, &status_, WNOHANG) == pid_ ? (ended_ = true) : false; }, seconds);
  }
  // A child that has already exited but is not yet reaped still accepts the signal, so the wait
  // status decides: the second check fails unless SIGKILL is what ended it. Both checks leave only
  // this method, not the calling test.
  void Kill() {
    kill(pid_, SIGKILL);
    ASSERT_TRUE(Wait(30));
    ASSERT_TRUE(WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL) << "it ended before it was killed: " << Err();
  }
  // The exit code; -1 for a process that ended by a signal (a crash).
  int ExitCode() const { return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  // Both readers open the file afresh on every call, so a test can poll them while the program is
  // still writing.
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

// The result of a finished run, with the output copied out of the files so that it outlives the
// next run. The code is -1 after a signal or a timeout.
struct Ran {
  int code;
  std::string out, err;
};

// The host serves server_, the program runs on project_, and downloads are installed in rw_. The
// host and the folders live through the whole test while programs come and go, so one run finds
// what an earlier one installed.
class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(server_);
    // The scene's UILoading object names this script as its luaAsset, so it is there before any
    // download.
    WriteFile(project_ / "Resources" / "UILoading.lua", "return { Awake = function() end, UpdateProgress = function() end }");
    // Four files of different size and content: 300 times 'a', 800 times 'b', 1300 times 'c' and
    // 1800 times 'd'.
    for (int i = 0; i < 4; ++i) Put(Name(i), std::string(300 + 500 * i, static_cast<char>('a' + i)));
    Script("v1");
  }
  void TearDown() override {
    host_.Stop();
  }

  static std::string Name(int i) { return "res/file" + std::to_string(i) + ".txt"; }
  // Changes the served folder and nothing else; tests that do this while the host runs call
  // host_.Rebuild() before the next start.
  void Put(const std::string& name, const std::string& content) { WriteFile(server_ / name, content); }
  // The served bundle: main prints its version and what it finds, then quits.
  void Script(const std::string& version) {
    const fs::path src = root_ / ("src_" + version);
    // Lua's print puts a tab between its arguments, so version v1 gives "main v1\ttrue\n" when the
    // path is set.
    WriteFile(src / "main.lua", "print('main " + version + "', GameEntry.Resource.ReadWritePath ~= nil)\n"
                                "Engine.Application.Quit(0)\n");
    PackScripts(src, server_ / "Lua.dat");
  }

  // An updatable start scene against the host; `resource` and `download` are
  // extra fields of those components.
  void Scene(const json& resource = json::object(), const json& download = json::object()) {
    json components = json::array();
    // The scene takes its components from the framework's own list of names, so a new type joins
    // it without a change here; the branches below add fields where the tests need them.
    for (const auto& type : bc::framework::FrameworkComponentTypeNames()) {
      json c = {{"type", type}};
      if (type == "Framework.BaseComponent") c["fields"] = {{"m_EditorResourceMode", false}};
      if (type == "Framework.ResourceComponent") {
        // One retry makes two attempts, which is why the tests look for "attempt 1 of 2" and count
        // two requests for a failing file.
        c["fields"] = {{"m_ResourceMode", "Updatable"}, {"m_UpdateRetryCount", 1}};
        // An argument written as {} arrives as a null json, not as an empty object, and update()
        // throws on null. Fields of the same name replace the defaults above.
        if (resource.is_object()) c["fields"].update(resource);
      }
      if (type == "Framework.DownloadComponent" && download.is_object() && !download.empty()) c["fields"] = download;
      if (type == "Framework.ProcedureComponent")
        c["fields"] = {{"m_AvailableProcedureTypeNames",
                        {"ProcedureInit", "ProcedureCheckVersion", "ProcedureUpdateResource", "ProcedureLua"}},
                       {"m_EntranceProcedureTypeName", "ProcedureInit"}};
      components.push_back(c);
    }
    components.push_back({{"type", "LuaComponent"}});
    components.push_back({{"type", "GameEntry"}});
    // The host's address is written into the file, so Scene has to be called after host_.Start.
    const json scene = {
        {"deployment", {{"ossPathConfig", host_.Running() ? host_.ConfigUrl() : "http://127.0.0.1:1/oss"}}},
        {"objects",
         {{{"name", "Game"}, {"components", components}},
          {{"name", "UILoading"}, {"components", {{{"type", "UILoading"}, {"fields", {{"luaAsset", "UILoading"}}}}}}}}}};
    WriteFile(project_ / "scene.json", scene.dump(2));
  }

  // Runs the program to its end. One that outlasts the wait is reported with code -1, then killed
  // by the destructor as this method returns.
  Ran Run(const std::vector<std::string>& extra = {}) {
    Program p(project_, extra);
    EXPECT_TRUE(p.Wait(90)) << "the program did not end";
    return {p.ExitCode(), p.Out(), p.Err()};
  }
  // A first start that installs everything the host serves.
  void Install() {
    // Port 0 lets the system pick a free port; Scene then reads the resulting address from the
    // host.
    host_.Start("127.0.0.1", 0, server_, std::nullopt);
    Scene();
    const Ran r = Run();
    // A failed ASSERT returns from Install alone, so tests call it inside ASSERT_NO_FATAL_FAILURE
    // to stop there too.
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.out, "main v1\ttrue\n") << r.err;
  }
  // Files left in the updater's work folder.
  std::vector<fs::path> Leftovers() const {
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code form returns false for a missing folder instead of throwing, so a work folder
    // that is gone counts as no leftovers.
    if (fs::is_directory(rw_ / ".update", ec))
      for (const auto& e : fs::recursive_directory_iterator(rw_ / ".update"))
        if (e.is_regular_file()) files.push_back(e.path());
    return files;
  }
  // Parse reports a damaged list by throwing. The check for empty comes first, so a missing or
  // blank file fails with its own message.
  void ExpectReadableVersionList() const {
    const std::string bytes = ReadFile(rw_ / "VersionList.dat");
    ASSERT_FALSE(bytes.empty());
    EXPECT_NO_THROW(bc::framework::VersionList::Parse(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
  }

  // root_ stays first because the paths below are built from it. Members are destroyed in reverse
  // order, so host_ is gone before the folder it serves.
  bc::test::TempFolder root_{"faults"};
  fs::path server_ = root_ / "server";
  fs::path project_ = root_ / "game";
  fs::path rw_ = project_ / "PersistentData";
  bc::devserver::ResourceHost host_;
};

// Every case starts the program twice: once with a fault on file 2, then without it. File 3 and
// the script bundle change as well but are served properly, and so show that the damage stays with
// one resource.
TEST_F(FaultInjectionTest, AHostThatTruncatesStallsOrLiesCostsOnlyThatResourceAndTheNextStartCompletes) {
  struct Case {
    const char* name;
    ResourceFault fault;
    const char* reason;  // in the failed attempt's line
  } cases[] = {
      {"length announced, half sent, connection closed", ResourceFault::Truncate, "transfer closed with "},
      {"one byte changed", ResourceFault::Corrupt, "compressed hash code does not match"},
      {"half sent, then silence", ResourceFault::Stall, "no data received for 1 s"},
      {"not found", ResourceFault::NotFound, "HTTP status 404"},
  };
  ASSERT_NO_FATAL_FAILURE(Install());
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // From the second case on, this is what the previous case's last run installed.
    const std::string before = ReadFile(rw_ / Name(2));
    // The round number makes the content differ from the installed one, so the file is due for an
    // update in every case.
    const std::string changed = "round " + std::to_string(++round) + std::string(4000, 'n');
    Put(Name(2), changed);
    Put(Name(3), "also changed " + std::to_string(round));
    Script("v" + std::to_string(round + 1));
    // Rebuild comes after all the changes so that the served list describes them, and the counts
    // are cleared so that they cover the next run alone.
    host_.Rebuild();
    host_.ClearCounts();
    host_.SetFault(Name(2), c.fault);
    // The one-second timeout produces the Stall case's "no data received for 1 s" and keeps that
    // case short.
    Scene({}, {{"m_Timeout", 1}});

    Ran r = Run();
    EXPECT_EQ(r.code, 0) << r.err;
    // The bundle is one ahead of the round: round 1 expects "main v2", as v1 came with Install.
    EXPECT_EQ(r.out, "main v" + std::to_string(round + 1) + "\ttrue\n") << "the other resources are installed: " << r.err;
    const std::string name = "resource \"" + Name(2) + "\"";
    EXPECT_NE(r.err.find(name + " download failed (attempt 1 of 2): " + c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(name + " download failed (attempt 2 of 2)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(name + " could not be updated; the file already there is kept"), std::string::npos) << r.err;
    // The first try and the single retry.
    EXPECT_EQ(host_.RequestCount(Name(2)), 2);
    EXPECT_EQ(ReadFile(rw_ / Name(2)), before) << "the old file is kept whole";
    EXPECT_EQ(ReadFile(rw_ / Name(3)), "also changed " + std::to_string(round));
    EXPECT_EQ(Leftovers(), std::vector<fs::path>{});
    ExpectReadableVersionList();

    // With the fault gone, the second start should ask for file 2 alone. That shows the failed run
    // recorded file 3 and the bundle as installed but left file 2 as still to do.
    host_.SetFault(Name(2), ResourceFault::None);
    host_.ClearCounts();
    r = Run();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(rw_ / Name(2)), changed);
    EXPECT_EQ(host_.RequestCount(Name(2)), 1);
    EXPECT_EQ(host_.RequestCount(Name(3)), 0) << "what was installed is not fetched again";
    EXPECT_EQ(host_.RequestCount("Lua.dat"), 0);
  }
}

// The kill comes when one new file is in place and another is half received, so a single run shows
// both states: the finished file must survive and the unfinished one must not replace its
// predecessor.
TEST_F(FaultInjectionTest, AClientKilledMidUpdateKeepsItsOldFilesAndResumesAtTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(Install());
  const std::string oldBig = ReadFile(rw_ / Name(1));
  Put(Name(0), "small and new");
  Put(Name(1), std::string(300000, 'z'));
  Script("v2");
  host_.Rebuild();
  host_.ClearCounts();
  // The big one stalls half-way: the kill lands while it is being written.
  host_.SetFault(Name(1), ResourceFault::Stall);
  {
    Program p(project_, {});
    // Both conditions are needed: the big file has been asked for, so its transfer is under way,
    // and the small one has already reached its final place.
    ASSERT_TRUE(WaitFor([&] { return host_.RequestCount(Name(1)) == 1 && fs::exists(rw_ / Name(0)) && ReadFile(rw_ / Name(0)) == "small and new"; }, 30))
        << p.Err();
    // The wait is expected to time out. The scene from Install sets no m_Timeout, so the
    // one-second limit of the test above does not apply to the stalled transfer.
    ASSERT_FALSE(p.Wait(0.2)) << "still updating: " << p.Err();
    p.Kill();
  }
  EXPECT_EQ(ReadFile(rw_ / Name(1)), oldBig);
  // Files 2 and 3 did not change on the server, so they must still equal what is served there.
  for (int i : {2, 3}) EXPECT_EQ(ReadFile(rw_ / Name(i)), ReadFile(server_ / Name(i))) << Name(i);
  ExpectReadableVersionList();

  host_.SetFault(Name(1), ResourceFault::None);
  host_.ClearCounts();
  // The test leaves open whether the new bundle arrived before the kill; what counts is that v2
  // runs after this start.
  const Ran r = Run();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "main v2\ttrue\n") << r.err;
  EXPECT_EQ(ReadFile(rw_ / Name(1)), std::string(300000, 'z'));
  EXPECT_EQ(host_.RequestCount(Name(1)), 1);
  EXPECT_EQ(host_.RequestCount(Name(0)), 0) << "what was installed before the kill is kept";
  EXPECT_EQ(Leftovers(), std::vector<fs::path>{}) << "the partial download of the killed run is cleared";
  ExpectReadableVersionList();
}

// A configuration service whose version file lies about the new version list;
// the list itself comes from the honest host.
TEST_F(FaultInjectionTest, AVersionFileThatLiesAboutItsListChangesNothingInstalled) {
  ASSERT_NO_FATAL_FAILURE(Install());
  // Taken before anything changes, to compare with after each refused update.
  const std::string list = ReadFile(rw_ / "VersionList.dat");
  const std::string file3 = ReadFile(rw_ / Name(3));
  Put(Name(3), "a new version");
  host_.Rebuild();
  // Read after Rebuild, so it describes the list with the new file 3. Each case below falsifies
  // one field of it and leaves the rest true.
  const json honest = json::parse(host_.VersionJson());
  // Flipping the lowest bit with ^ 1 gives a different hash code whatever the real one is: 6
  // becomes 7 and 7 becomes 6. The limit in the messages is 64 * 1024 * 1024 = 67108864 bytes, far
  // below the claimed 2147483647.
  struct Case {
    const char* name;
    const char* key;
    int64_t value;
    const char* error;
  } cases[] = {
      {"compressed hash code", "VersionListZipHashCode", honest["VersionListZipHashCode"].get<int64_t>() ^ 1,
       "compressed version list hash code does not match"},
      // The list is addressed by its hash code: the host has no such list.
      {"hash code", "VersionListHashCode", honest["VersionListHashCode"].get<int64_t>() ^ 1, "HTTP status 404:"},
      // Refused before any of it is fetched.
      {"length, 2 GB", "VersionListLength", 2147483647,
       "the version list claims 2147483647 bytes, more than 67108864 (deployment.versionListLimitMB)"},
      {"compressed length, 2 GB", "VersionListZipLength", 2147483647,
       "the compressed version list claims 2147483647 bytes, more than 67108864 (deployment.versionListLimitMB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json lying = honest;
    lying[c.key] = c.value;
    // A new server for each case. Its handlers hold lying and base by reference, so its thread
    // must be joined before this pass of the loop ends.
    httplib::Server fake;
    const int port = fake.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // The client gets there in two steps: the configured address answers with a base address as
    // plain text, and version.json is read from below that.
    fake.Get("/oss", [&](const httplib::Request&, httplib::Response& res) { res.set_content(base + "/cfg/", "text/plain"); });
    fake.Get("/cfg/version.json",
             [&](const httplib::Request&, httplib::Response& res) { res.set_content(lying.dump(), "application/json"); });
    std::thread serving([&] { fake.listen_after_bind(); });  // already listening: early requests wait in the backlog
    // Only the configuration address changes; the rest of the scene stays as Scene wrote it. The
    // address serves as a pattern here, and its dots match themselves as well as other characters.
    WriteFile(project_ / "scene.json",
              std::regex_replace(ReadFile(project_ / "scene.json"), std::regex(host_.ConfigUrl()), base + "/oss"));
    {
      Program p(project_, {});
      EXPECT_TRUE(WaitFor([&] { return p.Err().find(c.error) != std::string::npos; }, 30)) << p.Err();
      // Nothing more can happen without a retry: the run ends, naming the cause.
      EXPECT_TRUE(p.Wait(30)) << p.Err();
      EXPECT_EQ(p.ExitCode(), 1) << p.Err();
      EXPECT_NE(p.Err().find("boardcore: start-up cannot go on: the version list cannot be downloaded: "),
                std::string::npos)
          << p.Err();
      EXPECT_EQ(p.Out(), "") << "the scripts do not start";
      EXPECT_NE(p.Err().find("[error]"), std::string::npos) << p.Err();
    }
    // stop() makes listen_after_bind return; without it the join would wait forever.
    fake.stop();
    serving.join();
    EXPECT_EQ(ReadFile(rw_ / "VersionList.dat"), list) << "the installed list is kept";
    EXPECT_EQ(ReadFile(rw_ / Name(3)), file3);
    EXPECT_EQ(Leftovers(), std::vector<fs::path>{});
    Scene();  // back to the honest host for the next case
  }
  // After four refused updates an honest start still installs the waiting file. The script prints
  // v1 because this test never changes the bundle.
  const Ran r = Run();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "main v1\ttrue\n") << r.err;
  EXPECT_EQ(ReadFile(rw_ / Name(3)), "a new version");
}

// A version list whose entry declares a length far beyond what its data
// inflates to, though within the resource limit: only that resource fails, and
// nothing is allocated at that length.
TEST_F(FaultInjectionTest, AVersionListThatLiesAboutAResourceLengthCostsOnlyThatResource) {
  ASSERT_NO_FATAL_FAILURE(Install());
  const std::string file2 = ReadFile(rw_ / Name(2));
  Put(Name(2), "changed two");
  Put(Name(3), "changed three");
  host_.Rebuild();
  // A copy of the host's list: what is altered here does not reach the honest host.
  bc::framework::VersionList list = host_.List();
  for (auto& e : list.resources)
    if (e.name == Name(2)) e.length = int64_t{1} << 29;
  // Serialized after the false length is set, so the lie is part of the bytes that are hashed and
  // served.
  const std::vector<uint8_t> bytes = list.Serialize();
  const std::vector<uint8_t> zipped = bc::framework::Deflate(bytes);
  const std::string zippedText(zipped.begin(), zipped.end());

  httplib::Server fake;
  const int port = fake.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  json version = json::parse(host_.VersionJson());
  // The sizes and hash codes are worked out from the altered list, so the list passes its own
  // checks and the false entry is the first thing that can fail.
  version["VersionListLength"] = bytes.size();
  version["VersionListHashCode"] = bc::framework::HashCode(bytes);
  version["VersionListZipLength"] = zipped.size();
  version["VersionListZipHashCode"] = bc::framework::HashCode(zipped);
  // Downloads are sent to the fake server too, which lets it answer with its own list and pass
  // other requests on.
  version["ResourceUrl"] = base + "/res/";
  // The list's file name carries its hash code as eight hex digits. The cast shows a negative code
  // by its 32 bits, so -1 gives ffffffff; the ninth char holds the closing zero.
  const std::string listPath = "/res/VersionList." + [&] {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<uint32_t>(bc::framework::HashCode(bytes)));
    return std::string(hex);
  }() + ".z";
  fake.Get("/oss", [&](const httplib::Request&, httplib::Response& res) { res.set_content(base + "/res/", "text/plain"); });
  // Registered before the pattern below, which would match this path as well; httplib takes the
  // first handler that fits.
  fake.Get("/res/version.json",
           [&](const httplib::Request&, httplib::Response& res) { res.set_content(version.dump(), "application/json"); });
  // The lying list; every resource from the honest host.
  fake.Get(R"(/res/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.path == listPath) return res.set_content(zippedText, "application/octet-stream");
    // The client is made anew for each request, so handlers running on different server threads
    // share no connection.
    httplib::Client honest("127.0.0.1", host_.Port());
    auto got = honest.Get(req.path);
    // No answer from the host becomes a 502; otherwise its status and body are passed on as they
    // came.
    if (!got) return void(res.status = 502);
    res.status = got->status;
    res.set_content(got->body, "application/octet-stream");
  });
  std::thread serving([&] { fake.listen_after_bind(); });  // already listening: early requests wait in the backlog
  WriteFile(project_ / "scene.json",
            std::regex_replace(ReadFile(project_ / "scene.json"), std::regex(host_.ConfigUrl()), base + "/oss"));
  const Ran r = Run();
  fake.stop();
  serving.join();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "main v1\ttrue\n") << r.err;
  const std::string name = "resource \"" + Name(2) + "\"";
  // "changed two" is 11 bytes long, while the list claims 1 << 29 = 536870912.
  EXPECT_NE(r.err.find(name + " download failed (attempt 1 of 2): decompressed to 11 bytes, expected 536870912"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(name + " could not be updated; the file already there is kept"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(rw_ / Name(2)), file2);
  EXPECT_EQ(ReadFile(rw_ / Name(3)), "changed three");
  EXPECT_EQ(Leftovers(), std::vector<fs::path>{});
}

// chmod does not stop root, so the folder is made unusable by what stands at
// its path: a regular file, a path below one, a link to nowhere.
TEST_F(FaultInjectionTest, AReadWriteFolderThatCannotBeOneIsAClearErrorAndNothingIsLost) {
  // The host starts without Install, so nothing is installed when the first case runs.
  host_.Start("127.0.0.1", 0, server_, std::nullopt);
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* path;     // m_ReadWritePath
    const char* problem;  // the system's error text
  } cases[] = {
      {"a regular file", [&] { WriteFile(project_ / "rw", "player data"); }, "rw", "Not a directory"},
      {"below a regular file", [&] { WriteFile(project_ / "rw", "player data"); }, "rw/inner", "Not a directory"},
      {"a dangling link", [&] { fs::create_symlink(root_ / "gone" / "away", project_ / "rw"); }, "rw", "File exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left. For a symbolic link remove_all takes away the link itself
    // and does not follow it.
    fs::remove_all(project_ / "rw");
    c.make();
    Scene({{"m_ReadWritePath", c.path}});
    const Ran r = Run();
    // Exit code 2 with no output: the run stops while the scene is being built, before any script.
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find((project_ / c.path).string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the start scene cannot be built"), std::string::npos) << r.err;
    // True for the first two cases, whose file must keep its content. is_regular_file follows
    // links, so the dangling one is skipped.
    if (fs::is_regular_file(project_ / "rw")) {
      EXPECT_EQ(ReadFile(project_ / "rw"), "player data");
    }
    EXPECT_FALSE(fs::exists(root_ / "gone")) << "nothing is made through the link";
    // The counts are not cleared between cases, so this covers all runs since the host started.
    EXPECT_EQ(host_.RequestCount("Lua.dat"), 0);
  }
  // Once it is a folder the client starts and updates.
  fs::remove_all(project_ / "rw");
  // scene.json is still the one from the last case, whose path is "rw". Nothing stands there now,
  // so the program can make the folder; a new last case with another path would break this step.
  const Ran r = Run();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "main v1\ttrue\n");
  EXPECT_EQ(ReadFile(project_ / "rw" / Name(3)), ReadFile(server_ / Name(3)));
}

// Flips one byte inside the stored data of the named bundle entry.
void DamageEntry(const fs::path& bundle, const std::string& entry) {
  std::string bytes = ReadFile(bundle);
  const std::string header("PK\x03\x04", 4);
  for (size_t at = bytes.find(header); at != std::string::npos; at = bytes.find(header, at + 4)) {
    // Zip numbers are little-endian: 0x1F then 0x00 is 31. Without the casts a char above 0x7F
    // could turn negative and spoil the sum.
    const auto u16 = [&](size_t i) { return static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8; };
    const size_t nameLength = u16(at + 26), extraLength = u16(at + 28);
    // Equal only when the whole name matches; a longer name that merely begins with entry does not
    // count.
    if (bytes.compare(at + 30, nameLength, entry) != 0) continue;
    // XOR with a non-zero value is sure to change the byte, and the file keeps its length, so the
    // offsets stored in the zip stay right. The entry needs at least 21 bytes of stored data.
    bytes[at + 30 + nameLength + extraLength + 20] ^= 0x55;
    WriteFile(bundle, bytes);
    return;
  }
  FAIL() << "no entry " << entry << " in " << bundle;
}

TEST_F(FaultInjectionTest, ABundleWithOneDamagedEntryNamesItAndExitsOne) {
  WriteFile(root_ / "scripts" / "main.lua", "print(require('game.rules').name)");
  WriteFile(root_ / "scripts" / "game" / "rules.lua", "return { name = 'rules', pad = [[" + std::string(3000, 'r') + "]] }");
  const fs::path bundle = project_ / "StreamingAssets" / "Lua.dat";
  fs::create_directories(bundle.parent_path());
  PackScripts(root_ / "scripts", bundle);
  WriteFile(project_ / "scene.json", testing_support::PackageSceneJson());
  // A run with the intact bundle first, so that the later failure can only come from the damaged
  // byte.
  Ran r = Run({"--frames", "5"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.out, "rules\n");

  // The name that game/rules.lua gets inside the bundle: a fixed folder in front and .bytes for
  // its ending.
  const std::string entry = "Assets/BundleRes/Lua/game/rules.bytes";
  DamageEntry(bundle, entry);
  const std::string damaged = ReadFile(bundle);
  r = Run({"--frames", "5"});
  EXPECT_EQ(r.code, 1) << r.err;
  // main.lua calls require before print, so a module that fails to load leaves the output empty.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("error loading module 'game.rules'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("asset \"" + entry + "\" cannot be read"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stack traceback"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(bundle), damaged) << "the bundle is left as it was found";
}

TEST_F(FaultInjectionTest, ADamagedDownloadedBundleIsFetchedAgainAtTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(Install());
  // The damage keeps the file's size and the server has nothing new, so only the bundle's content
  // can tell the next start that it must be fetched again.
  DamageEntry(rw_ / "Lua.dat", "Assets/BundleRes/Lua/main.bytes");
  host_.ClearCounts();
  const Ran r = Run();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "main v1\ttrue\n") << r.err;
  EXPECT_EQ(host_.RequestCount("Lua.dat"), 1);
  EXPECT_EQ(ReadFile(rw_ / "Lua.dat"), ReadFile(server_ / "Lua.dat"));
}

// A script saves without pause while the program is killed at shifting moments. After each kill
// the settings must parse, be consistent and have moved on.
TEST_F(FaultInjectionTest, SettingsStayValidThroughKillsDuringSaves) {
  // The editor's default scene: scripts from Assets/Lua, settings in PersistentData.
  const fs::path settings = rw_ / "settings.json";
  const fs::path tmp = rw_ / "settings.json.tmp";
  // Each save writes n and a long pad ending in the same number, so a file mixing two saves would
  // show. The loop resumes from the stored n, which lets the count grow across kills.
  WriteFile(project_ / "Assets" / "Lua" / "main.lua", R"(
    local s = GameEntry.Setting
    local pad = string.rep('p', 30000)
    for i = s:GetInt('n', 0) + 1, math.maxinteger do
      s:SetInt('n', i)
      s:SetString('pad', pad .. i)
      if not s:Save() then error('save failed') end
    end
  )");
  // Hands its result back by reference because ASSERT needs a function returning void. With
  // exceptions off, a failed parse gives a discarded value, which is not an object.
  const auto readN = [&](int64_t& n) {
    const std::string text = ReadFile(settings);
    const json j = json::parse(text, nullptr, false);
    ASSERT_TRUE(j.is_object()) << "settings.json is damaged: " << text.substr(0, 200);
    n = j.at("n").get<int64_t>();
    EXPECT_EQ(j.at("pad").get<std::string>(), std::string(30000, 'p') + std::to_string(n));
  };
  int64_t last = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Program p(project_, {});
    // Waits until this run has saved at least once beyond the last round. A file that does not
    // parse counts as not yet; the strict check follows after the kill.
    ASSERT_TRUE(WaitFor([&] {
      int64_t n = 0;
      if (!fs::exists(settings)) return false;
      const json j = json::parse(ReadFile(settings), nullptr, false);
      if (j.is_object() && j.contains("n")) n = j["n"].get<int64_t>();
      return n > last;
    }, 30)) << p.Err();
    // The delays run from 0 to 33 ms over the 12 rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));  // a different moment of a save each round
    p.Kill();
    // Stays 0 if readN gives up early, and the comparison below then fails as well.
    int64_t n = 0;
    readN(n);
    EXPECT_GT(n, last) << "saves went on from the last value";
    last = n;
  }

  // A torn temporary file is removed when the next run loads the settings.
  WriteFile(tmp, "{\"n\": 1, \"pa");
  // Replaces the endless saver with a script that prints the loaded number and whether the
  // temporary file is already gone, then quits.
  WriteFile(project_ / "Assets" / "Lua" / "main.lua", R"(
    print(GameEntry.Setting:GetInt('n'), io.open(GameEntry.Resource.ReadWritePath .. '/settings.json.tmp') == nil)
    Engine.Application.Quit(0)
  )");
  const Ran r = Run();
  EXPECT_EQ(r.code, 0) << r.err;
  // The number must come from settings.json, not from the torn file's 1: last grew in each of 12
  // rounds and is at least 12 by now.
  EXPECT_EQ(r.out, std::to_string(last) + "\ttrue\n") << r.err;
  EXPECT_FALSE(fs::exists(tmp));
}

}  // namespace
