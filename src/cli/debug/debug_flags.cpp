/*
 * Registers the debugger flags on a command and, after parsing, turns their values into a
 * DebugTool.
 */
#include "cli/debug/debug_flags.h"

#include <cstdio>

namespace bc::cli {

std::shared_ptr<DebugFlags> AddDebugFlags(CLI::App& cmd) {
  // The parser keeps references into this object, so the caller must hold it until the command
  // line is parsed.
  auto flags = std::make_shared<DebugFlags>();
  flags->option = cmd.add_option("--debug", flags->address,
                                 "Serve the Debug Adapter Protocol on [ADDR:]PORT for an editor's debugger (127.0.0.1 "
                                 "unless an address is given; port 0 picks a free one and prints it); scripts wait for "
                                 "the debugger's configurationDone")
                     ->type_name("[ADDR:]PORT");
  cmd.add_flag("--debug-nowait", flags->nowait, "With --debug: run the scripts at once, before a debugger attaches");
  return flags;
}

std::shared_ptr<bc::app::debug::DebugTool> MakeDebugger(const DebugFlags& flags, const std::filesystem::path& projectDir,
                                                         int client, int& exitCode) {
  // Null is returned both for no debugger and for a failure; callers tell them apart by this code,
  // 0 or 2.
  exitCode = 0;
  if (flags.address.empty()) {
    // The flag means nothing without an address, so giving it alone is a usage error.
    if (flags.nowait) {
      std::fprintf(stderr, "boardcore: --debug-nowait needs --debug [ADDR:]PORT\n");
      exitCode = 2;
    }
    return nullptr;
  }
  std::string error;
  auto address = bc::framework::metrics::ParseListenAddress(flags.address, error);
  if (!address) {
    std::fprintf(stderr, "boardcore: --debug %s\n", error.c_str());
    exitCode = 2;
    return nullptr;
  }
  try {
    // The flag is inverted here: the tool is told whether to wait, which it does by default.
    return std::make_shared<bc::app::debug::DebugTool>(bc::app::debug::DebugOptions{*address, !flags.nowait, client},
                                                       projectDir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "boardcore: %s\n", e.what());
    exitCode = 2;
    return nullptr;
  }
}

}  // namespace bc::cli
