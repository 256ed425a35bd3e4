#include "app/run/application_runner.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/app_components.h"
#include "app/run/client_run.h"
#include "platform/engine/log/log.h"
#include "platform/framework/network/network_channel.h"
#include "platform/framework/network/capture/packet_capture.h"
#include "platform/lua/runtime/lua_watchdog.h"
#include "platform/engine/log/log_text.h"
#include "app/run/exit_codes.h"

namespace fs = std::filesystem;

namespace bc::app {
namespace {

// A little grace keeps an ordinary frame that happens to run at the --seconds limit from failing.
constexpr double kWatchdogGraceSeconds = 0.25;

// Beyond the Lua watchdog's grace: a script stopped by it is reported as such.
constexpr double kNativeGraceSeconds = 2;

// Ends the process, naming where the frame thread was, once --seconds and a
// grace have passed without the run loop ending.
class NativeWatchdog {
 public:
  NativeWatchdog(std::optional<double> seconds, double grace, const ClientRun& client) {
    if (!seconds) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                 std::chrono::duration<double>(*seconds + grace));
    thread_ = std::thread([this, deadline, limit = *seconds, &client] {
      std::unique_lock lock(mutex_);
      if (stop_.wait_until(lock, deadline, [this] { return done_; })) return;
      std::fflush(stdout);
      std::fprintf(stderr,
                   "boardcore: stopped by --seconds %g: the program did not come back to its frame loop; it was in %s\n",
                   limit, client.Whereabouts().c_str());
      std::fflush(stderr);
      std::_Exit(1);
    });
  }
  ~NativeWatchdog() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    stop_.notify_all();
    thread_.join();
  }
  NativeWatchdog(const NativeWatchdog&) = delete;
  NativeWatchdog& operator=(const NativeWatchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable stop_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

void ApplyLogLevel(const std::string& name) {
  if (auto level = bc::engine::ParseLogLevel(name)) bc::engine::log::SetLevel(*level);
  else if (name == "trace") bc::engine::log::SetLevel(bc::engine::LogLevel::Debug);
}

bool CaptureScope::Start(const std::filesystem::path& file) {
  if (file.empty()) return true;
  try {
    bc::framework::PacketCapture::SetActive(bc::framework::PacketCapture::Open(file));
    return true;
  } catch (const std::exception& e) {
    bc::engine::PrintError(std::string("--capture: ") + e.what());
    return false;
  }
}

CaptureScope::~CaptureScope() {
  if (auto capture = bc::framework::PacketCapture::Active()) capture->Close();
  bc::framework::PacketCapture::SetActive(nullptr);
}

void ApplyNetworkTrace(bool traceNet, bool tracePayload) {
  using Trace = bc::framework::NetworkChannel::Trace;
  bc::framework::NetworkChannel::SetDefaultTrace(!traceNet ? Trace::Off : tracePayload ? Trace::Payload : Trace::Headers);
}

int RunProject(const RunOptions& options) {
  ApplyLogLevel(options.logLevel);
  ApplyNetworkTrace(options.traceNet, options.tracePayload);
  // Declared before the client, so the connections it closes on the way out are still recorded.
  CaptureScope capture;
  if (!capture.Start(options.capture)) return kExitBadScene;
  RegisterProcedureTypes();

  ClientSetup setup;
  setup.projectDir = fs::absolute(options.projectDir);
  setup.paths = bc::engine::ApplicationPaths::ForProject(setup.projectDir);
  setup.editor = options.editor;
  setup.trustedScripts = options.trustedScripts;
  setup.fps = options.fps;
  setup.watchdog = RunWatchdog(options.seconds, kWatchdogGraceSeconds, options.frameBudgetMs,
                               bc::lua::WatchdogOptions::Clock::now());
  setup.luaMemoryMb = options.luaMemoryMb;
  setup.interruptible = true;
  setup.tools = options.tools;
  bc::lua::CatchInterrupts();
  setup.report = [](const std::string& text) { bc::engine::PrintError(text); };
  // The process's own context: a single run pays nothing for the swarm's.
  ClientRun client(bc::engine::ClientContext::Process(), std::move(setup));
  if (!client.Start()) return client.Finish();

  using Clock = std::chrono::steady_clock;
  // The Lua watchdog stops scripts; this one stops native code that does not
  // come back to the frame loop (a huge list being parsed, say) a little later.
  NativeWatchdog native(options.seconds, kNativeGraceSeconds, client);
  while (client.Running()) {
    if (options.frames && client.Frames() >= *options.frames) break;
    if (options.seconds && client.Seconds() >= *options.seconds - 1e-9) break;
    const auto begin = Clock::now();
    if (!client.Frame() || bc::lua::Interrupted()) break;
    if (const int fps = client.TargetFrameRate(); fps > 0)
      std::this_thread::sleep_until(begin + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(1.0 / fps)));
  }
  if (bc::lua::Interrupted()) {
    // Stopped inside a script, the client has reported where; otherwise say when.
    if (client.HowEnded() != ClientRun::End::ScriptError)
      std::fprintf(stderr, "boardcore: interrupted (Ctrl-C) between frames, after frame %llu\n",
                   static_cast<unsigned long long>(client.Frames()));
    client.Finish();
    return kExitInterrupted;
  }
  return client.Finish();
}

}  // namespace bc::app
