#pragma once
// One client's run: its engine, start scene and Lua environment set up in
// the client's context, a frame at a time, and its end with an exit code.
// `boardcore run` is one of these in a loop; `boardcore swarm` runs many,
// each in a context of its own, on a few worker threads.
//
// What is process-wide (log level, network trace, capture, procedure types)
// is the caller's to set before the first client starts.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run/run_tool.h"
#include "platform/engine/core/application.h"
#include "platform/engine/threading/client_context.h"
#include "platform/lua/runtime/lua_watchdog.h"

#include "platform/engine/core/engine.h"
namespace bc::framework {
class TrafficRecorder;
}

namespace bc::app {

struct ClientSetup {
  std::filesystem::path projectDir;    // absolute; the working folder
  bc::engine::ApplicationPaths paths;  // persistent data is the client's read-write folder
  bool editor = false;
  bool trustedScripts = false;          // or the deployment's trustedScripts
  double fps = 60;                      // the application's target frame rate; 0: unthrottled
  bc::lua::WatchdogOptions watchdog;    // its `stopped` is the run's own
  std::optional<uint64_t> luaMemoryMb;  // unset: the deployment's
  bc::framework::TrafficRecorder* recorder = nullptr;  // made current in the client's context
  // End the client when its connection closes or cannot be made (a load run;
  // a single run leaves that to the scripts).
  bool endOnConnectionLoss = false;
  // Ctrl-C stops the client's scripts where they stand (a single run only).
  bool interruptible = false;
  // Seen at each new Lua environment, after each frame and before shutdown, in this order.
  std::vector<std::shared_ptr<RunTool>> tools;
  // Each diagnostic as the program prints it after "boardcore: ".
  std::function<void(const std::string&)> report;
};

class ClientRun {
 public:
  enum class End {
    Running,         // not ended yet
    Quit,            // Engine.Application.Quit or the framework's shutdown
    ScriptError,     // an uncaught error, or a script stopped by the watchdog
    BadScene,        // the start scene could not be built, or lacks what start-up needs
    StartupHalted,   // start-up stopped for good (a failed version check, say)
    ConnectionLost,  // closed by the peer, or never made (with endOnConnectionLoss)
  };

  ClientRun(bc::engine::ClientContext& context, ClientSetup setup);
  ~ClientRun();  // shuts the engine down in the client's context if Finish did not
  ClientRun(const ClientRun&) = delete;
  ClientRun& operator=(const ClientRun&) = delete;

  // Builds the engine and the start scene; false (End BadScene) when it cannot.
  bool Start();
  // One frame with the framework's restart and quit; false once the client has ended.
  bool Frame();
  // Shuts the engine down and returns the exit code: the script's Quit code,
  // 0 when still running, 1 for a script error, one during shutdown or a
  // start-up that cannot go on, 2 for a bad scene.
  int Finish();

  End HowEnded() const { return end_; }
  bool Running() const { return end_ == End::Running; }
  // Where the client's frame thread is ("frame 12, the components' Update
  // (bc::framework::ResourceComponent)"), from any thread, while it runs.
  std::string Whereabouts() const;
  // Why the client ended other than by quitting (first line of the report), empty otherwise.
  const std::string& Reason() const { return reason_; }
  // The engine's frame count and unscaled time since Start; 0 before it.
  uint64_t Frames() const;
  double Seconds() const;
  // The application's target frame rate (scripts may change it).
  int TargetFrameRate() const;
  int Number() const { return context_.Number(); }
  // Still in the start-up procedures after the last frame (its scripts' main not yet run).
  bool InStartup() const { return inStartup_; }
  // The read-write folder the client's resource component uses; empty without one.
  std::filesystem::path ReadWritePath() const;

 private:
  void Report(const std::string& text);
  void WatchConnections();
  void LoseConnection(std::string reason);

  bc::engine::ClientContext& context_;
  ClientSetup setup_;
  std::shared_ptr<std::string> stopped_ = std::make_shared<std::string>();
  std::unique_ptr<bc::engine::Engine> engine_;
  const bc::engine::Engine::Whereabouts* where_ = nullptr;  // the engine's, while it lives
  uint64_t firstFrame_ = 0;
  double startTime_ = 0;
  End end_ = End::Running;
  std::string reason_;
  std::optional<std::string> connectionLost_;  // set by the event handler, read after the frame
  bool finished_ = false;
  bool inStartup_ = true;
  int exitCode_ = 0;
};

// The watchdog of a run: `seconds` (with `graceSeconds` more, counted from
// `start`) also bounds a script that never returns to the engine, named
// "--seconds S"; `frameBudgetMs` warns, with the traceback, about any longer call.
bc::lua::WatchdogOptions RunWatchdog(std::optional<double> seconds, double graceSeconds,
                                     std::optional<double> frameBudgetMs,
                                     bc::lua::WatchdogOptions::Clock::time_point start);

}  // namespace bc::app
