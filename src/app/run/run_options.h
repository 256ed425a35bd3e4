#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "app/run/run_tool.h"

namespace bc::app {

// What `boardcore run` asks of a run.
struct RunOptions {
  std::filesystem::path projectDir;  // holds scene.json (optional), Assets/, Resources/
  std::optional<uint64_t> frames;    // stop after this many frames
  std::optional<double> seconds;     // stop after this much real time, also inside a script that never returns
  std::optional<double> frameBudgetMs;  // warn about any Lua call from the engine that runs longer
  double fps = 60;                   // frame-rate cap; 0 runs unthrottled
  bool editor = false;               // force the editor resource mode
  bool trustedScripts = false;       // the whole Lua standard library, not the sandboxed one
  std::string logLevel = "info";     // information, warning, error, fatal (or info/warn/...)
  bool traceNet = false;             // log each packet's kind and size
  bool tracePayload = false;         // ... and its bytes (they may hold tokens)
  std::optional<uint64_t> luaMemoryMb;  // the Lua machine's memory limit; unset: the deployment's (1024 MiB)
  std::vector<std::shared_ptr<RunTool>> tools;  // a console, a watcher, ... beside the client
  std::filesystem::path capture;     // pcapng file of every channel's traffic (payloads, tokens too); empty: none
};

// Runs the project to its end. The exit code is what a script passed to
// Engine.Application.Quit, 0 at the frame or time limit, 1 for an uncaught Lua
// error (traceback on stderr), 2 for a bad scene.json or a capture file that cannot be created.
int RunProject(const RunOptions& options);

}  // namespace bc::app
