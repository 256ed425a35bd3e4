/*
 * Runs a single Lua test file inside a client built just for it and returns the outcomes of its
 * tests. A temporary folder holds what the client writes, a ScriptTestFileTool starts the tests
 * and passes each outcome back through record, and a loop runs frames until the tool is done, the
 * client stops, or a restart, an interrupt or the time limit cuts it short. If the tests did not
 * finish or the client did not exit with 0, one more failed case is added that says why.
 */
#include "app/testing/test_file_client.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/run/client_run.h"
#include "app/testing/test_file_tool.h"
#include "platform/engine/threading/client_context.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/lua/runtime/lua_watchdog.h"

namespace fs = std::filesystem;

namespace bc::app {
namespace {

// The client's read-write folder, temporary folder and resource overlay; gone with the run.
class ClientFolder {
 public:
  // mkdtemp needs a pattern ending in six X characters and overwrites them in place, so the
  // pattern is a writable string and path_ is taken from it only after the call.
  ClientFolder() {
    std::string pattern = (fs::temp_directory_path() / "boardcore-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder for a test file's client");
    path_ = pattern;
  }
  ~ClientFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ClientFolder(const ClientFolder&) = delete;
  ClientFolder& operator=(const ClientFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

std::optional<std::string> ReadScriptTestFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// %g drops trailing zeros: 60 reads "60" and 0.5 reads "0.5".
std::string SecondsText(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", s);
  return text;
}

}  // namespace

std::vector<ScriptTestCase> RunScriptTestFile(const ScriptTestFileRun& run) {
  std::vector<ScriptTestCase> cases;
  auto record = [&](const ScriptTestCase& c) {
    if (run.onCase) run.onCase(c);
    cases.push_back(c);
  };
  auto fail = [&](ScriptTestCase c, std::string message) {
    c.file = run.shownName;
    c.status = ScriptTestCase::Status::Failed;
    c.message = std::move(message);
    record(c);
  };
  ScriptTestCase whole;
  whole.name = "(the test file)";

  const auto source = ReadScriptTestFile(run.testFile);
  if (!source) {
    fail(whole, "cannot read " + run.testFile.string());
    return cases;
  }
  // Declared before the client and so destroyed after it: the folder is still there while the
  // client is torn down.
  ClientFolder folder;
  bc::engine::ApplicationPaths paths = bc::engine::ApplicationPaths::ForProject(run.projectDir);
  paths.persistentDataPath = folder.Path() / "PersistentData";
  paths.temporaryCachePath = folder.Path() / "Temp";
  fs::create_directories(paths.persistentDataPath);
  if (run.gameConfig) {
    paths.resourceOverlay = folder.Path() / "Resources";
    fs::create_directories(paths.resourceOverlay);
    std::ofstream out(paths.resourceOverlay / "GameConfig.txt", std::ios::binary);
    out << *run.gameConfig;
    if (!out) throw std::runtime_error("cannot write the GameConfig of a test file's client in " + folder.Path().string());
  }

  auto tool = std::make_shared<ScriptTestFileTool>(
      ScriptTestFileTool::Options{run.shownName, *source, run.filter, run.seed, run.withMain}, record);
  std::vector<std::string> reports;
  ClientSetup setup;
  setup.projectDir = run.projectDir;
  setup.paths = paths;  // copied: the read-write folder is set again once the scene is built
  setup.editor = true;
  setup.fps = 0;
  setup.watchdog = RunWatchdog(run.timeLimit, 0.25, std::nullopt, bc::lua::WatchdogOptions::Clock::now());
  setup.watchdog.deadlineReason = "--time-limit " + SecondsText(run.timeLimit);
  setup.tools = {tool};
  setup.interruptible = true;
  setup.report = [&reports](const std::string& text) { reports.push_back(text); };

  // A context of its own: nothing the last file's client left in its slots is seen.
  bc::engine::ClientContext context;
  ClientRun client(context, std::move(setup));
  using Clock = std::chrono::steady_clock;
  // The clock starts before Start, so building the scene counts toward the limit. The loop
  // compares it only between frames; a script that never returns from its frame is the watchdog's
  // business.
  const auto deadline = Clock::now() + std::chrono::duration<double>(run.timeLimit);
  bool overTime = false;
  if (client.Start()) {
    {
      // Also where the scene names a read-write folder of the project's own.
      bc::engine::ClientContext::Scope in(context);
      if (auto* resource = bc::framework::LiveComponents::Get<bc::framework::ResourceComponent>())
        resource->SetReadWritePath(paths.persistentDataPath);
    }
    while (client.Running() && !tool->Done() && !tool->Restarted() && !bc::lua::Interrupted()) {
      if (Clock::now() > deadline) {
        overTime = true;
        break;
      }
      client.Frame();
    }
  }
  // Copied before Finish, so a test cut short keeps its name and line, and its seconds leave out
  // the shutdown.
  std::optional<ScriptTestCase> current = tool->Current();
  if (current) current->seconds = tool->CurrentSeconds();
  const bool quit = client.HowEnded() == ClientRun::End::Quit;
  const int exitCode = client.Finish();
  // Failed tests do not matter here, since cases already holds them.
  if (tool->Done() && exitCode == 0 && !tool->Restarted()) return cases;

  std::string why;
  // Several of these can hold at once, and the first match is the one reported. A client that
  // never started skips the loop and usually ends up in the last two branches.
  if (bc::lua::Interrupted()) {
    why = "interrupted (Ctrl-C)";
  } else if (tool->Restarted()) {
    why = "the client restarted (GameEntry.Restart): a test file's tests run in one Lua environment, which the restart closed";
  } else if (overTime) {
    why = "the test file did not finish within --time-limit " + SecondsText(run.timeLimit) + " s";
  } else if (quit && !tool->Done()) {
    why = "the client quit (Engine.Application.Quit(" + std::to_string(exitCode) + ")) before the tests finished";
  } else if (!client.Reason().empty()) {
    why = client.Reason();
  } else {
    why = reports.empty() ? "the client ended before the tests finished" : reports.back();
  }
  if (tool->Done()) whole.name = "(shutting the client down)";
  // The failure goes to the test that was running, if there was one, else to the file as a whole.
  fail(current.value_or(whole), why);
  return cases;
}

}  // namespace bc::app
