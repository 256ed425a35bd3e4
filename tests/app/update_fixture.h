/*
 * Builds a start scene that updates its resources from a local host, and drives it frame by frame.
 * UpdateFixture fills a server folder; a test serves it, sets the deployment with Deploy, then
 * calls Start and one of the RunUntil helpers. Start can be called again: the engine is replaced
 * while the folders stay, so a later start meets what an earlier one left. LocalHttpServer is
 * separate, for tests that need routes of their own.
 */
#pragma once
// An updatable start scene against the dev server's resource host on
// 127.0.0.1, restartable over the same read-write folder.
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/deployment_settings.h"
#include "app/game_entry.h"
#include "app/startup/procedure_check_version.h"
#include "app/startup/procedure_update_resource.h"
#include "devserver/http/resource_host.h"
#include "platform/engine/log/log.h"
#include "platform/framework/fsm/procedure_component.h"
#include "script/bundle/script_packer.h"
#include "support/startup_harness.h"

namespace update_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Each run of this script begins with an empty progress table; it is a global so that Progress()
// can read it back from C++.
inline const char* kLoadingScript = R"(
  progress = {}
  return { Awake = function() end, UpdateProgress = function(p) progress[#progress + 1] = p end }
)";

using bc::test::ReadFile;

// An HTTP server of the test's own on 127.0.0.1 (a free port): routes are set
// on `server` before Run; stopped and joined when it goes.
class LocalHttpServer {
 public:
  LocalHttpServer() {
    server.set_keep_alive_timeout(1);
    // Binding here rather than in Run makes the port known early, so Url() works while routes are
    // still being set.
    port = server.bind_to_any_port("127.0.0.1");
  }
  void Run() {
    // Waits until the server really listens. Without that a request could come too early, and a
    // stop() right after Run could find nothing running yet, leaving join to wait on a server that
    // starts later.
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalHttpServer() {
    // stop() has to come first, as listen_after_bind returns only once the server stops. If Run
    // was never called there is no thread to join.
    server.stop();
    if (thread.joinable()) thread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  httplib::Server server;
  int port = 0;
  std::thread thread;
};

struct UpdateOptions {
  json resourceFields = json::object();
  json webRequestFields = json::object();
};

class UpdateFixture : public ::testing::Test {
 protected:
  // Must stay the first member: server and rw below are built from h.dir, and members are
  // initialised in the order they are declared.
  testing_support::StartupHarness h{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  bc::devserver::ResourceHost host;
  fs::path server = h.dir / "server";
  fs::path rw = h.dir / "PersistentData";

  void SetUp() override {
    // The real procedures, whatever another suite registered under their names.
    bc::framework::ProcedureTypes::Register<bc::app::ProcedureCheckVersion>("ProcedureCheckVersion");
    bc::framework::ProcedureTypes::Register<bc::app::ProcedureUpdateResource>("ProcedureUpdateResource");
    h.Write("Resources/UILoading.lua", kLoadingScript);
    fs::create_directories(server / "res" / "ui");
    Script("v1");
    // Each file has its own size and letter: file0 is 200 times 'a', file1 500 times 'b', and so
    // on up to file8 with 2600 times 'i'.
    for (int i = 0; i < 9; ++i) Put(Name(i), std::string(200 + i * 300, static_cast<char>('a' + i)));
  }
  void TearDown() override {
    // The engine goes before the host, so the client is not left running against a host that has
    // stopped. It may be gone already if the test called Stop().
    if (h.engine) h.engine->Shutdown();
    h.engine.reset();
    host.Stop();
  }

  // Multiples of three go under res/ui, so of the nine files 0, 3 and 6 are there and the rest
  // directly in res.
  static std::string Name(int i) { return i % 3 == 0 ? "res/ui/file" + std::to_string(i) + ".txt" : "res/file" + std::to_string(i) + ".txt"; }
  void Put(const std::string& name, const std::string& content) { bc::test::WriteFile(server / name, content); }
  // The server's script bundle: main records its version.
  void Script(const std::string& version) {
    // Each version has a source folder of its own, so a new bundle holds no scripts of an earlier
    // one.
    const fs::path src = h.dir / ("src_" + version);
    bc::test::WriteFile(src / "main.lua", "mainFrom = '" + version + "'");
    bc::script::PackScripts(src, server / "Lua.dat");
  }

  void Serve(const std::optional<fs::path>& key = std::nullopt) { host.Start("127.0.0.1", 0, server, key); }
  void Deploy(const std::string& ossPathConfig, const std::string& publicKey = "") {
    // Begins from default settings, so a call without publicKey does not keep the key of an
    // earlier Deploy.
    bc::app::DeploymentSettings s;
    s.ossPathConfig = ossPathConfig;
    s.resourcePublicKey = publicKey;
    bc::app::DeploymentSettings::SetCurrent(s);
  }

  json Scene(const UpdateOptions& o = {}) const {
    json scene = testing_support::StartScene({false, "Updatable", "UILoading"});
    for (auto& c : scene["objects"][0]["components"]) {
      if (c["type"] == "Framework.ProcedureComponent")
        c["fields"]["m_AvailableProcedureTypeNames"] = {"ProcedureInit", "ProcedureCheckVersion",
                                                        "ProcedureUpdateResource", "ProcedureLua"};
      // Merged over the fields the scene already has, whereas webRequestFields below replaces that
      // component's fields completely, even when left empty.
      if (c["type"] == "Framework.ResourceComponent") c["fields"].update(o.resourceFields);
      if (c["type"] == "Framework.WebRequestComponent") c["fields"] = o.webRequestFields;
    }
    return scene;
  }
  // A new start of the program over the same folders.
  void Start(const UpdateOptions& o = {}) {
    if (h.engine) h.engine->Shutdown();
    h.engine.reset();
    h.Start(Scene(o));
  }
  void Stop() {
    // Needs an engine to be there; Start and TearDown check for one, this does not.
    h.engine->Shutdown();
    h.engine.reset();
  }

  std::string Current() const {
    auto* p = bc::app::GameEntry::Procedure() ? bc::app::GameEntry::Procedure()->CurrentProcedure() : nullptr;
    return p ? p->StateName() : "";
  }
  // The condition is asked before each frame and once more after the last, so one met by the final
  // frame still counts. With a sleep of 1 ms per frame the default limit gives at least 8 s.
  bool RunUntil(const std::function<bool()>& done, int maxFrames = 8000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      h.engine->RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  bool RunUntilScripts() {
    return RunUntil([&] { return Current() == "ProcedureLua"; });
  }
  // Frames for a while, for what must not happen.
  void RunFor(int frames) { RunUntil([] { return false; }, frames); }

  std::vector<double> Progress() const {
    std::vector<double> v;
    const int n = h.Eval<int>("#progress");
    for (int i = 1; i <= n; ++i) v.push_back(h.Eval<double>("progress[" + std::to_string(i) + "]"));
    return v;
  }
};

// The messages of `log` that contain any of `texts`, in order.
inline std::vector<std::string> Matching(const bc::engine::LogCapture& log, std::initializer_list<const char*> texts) {
  std::vector<std::string> out;
  for (const auto& line : log.Lines())
    for (const char* t : texts)
      if (line.message.find(t) != std::string::npos) {
        // Added once even if it holds several of the texts.
        out.push_back(line.message);
        break;
      }
  return out;
}

}  // namespace update_test
