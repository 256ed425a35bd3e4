#pragma once
// `boardcore run --editor --watch`: a tool beside the client that, between
// frames, swaps a saved script's module in place (or restarts start-up).
#include <filesystem>
#include <memory>
#include <string>

#include "app/run/run_tool.h"
#include "app/watch/script_folder_watch.h"

namespace bc::app {

enum class WatchMode {
  Reload,   // the saved module's functions are replaced, its state kept
  Restart,  // the framework's restart: start-up runs again with a new Lua machine
};

class ScriptWatch : public RunTool {
 public:
  // Watches projectDir/Assets/Lua; throws, naming it, when that cannot be watched.
  ScriptWatch(const std::filesystem::path& projectDir, WatchMode mode);

  void AfterFrame() override;

 private:
  void Reload(const std::filesystem::path& file);

  std::filesystem::path project_;
  WatchMode mode_;
  ScriptFolderWatch watch_;
};

}  // namespace bc::app
