/*
 * Registers the run command and turns its options into one call of RunProject. Plain settings are
 * parsed straight into a shared RunOptions, while the debugger, script watch, console and
 * inspector are parsed into values of their own. The action makes a tool of each one asked for and
 * appends it to options->tools, so they must be ready before RunProject starts. A debugger or
 * inspector that cannot be set up ends the command before the project runs.
 */
#include <cstdio>
#include <filesystem>

#include "app/console/terminal_console.h"
#include "app/clientview/client_view.h"
#include "app/run/run_options.h"
#include "app/watch/script_watch.h"
#include "cli/commands.h"
#include "cli/debug/debug_flags.h"
#include "cli/number_checks.h"
#include "platform/engine/log/log_text.h"
#include "platform/framework/metrics/listen_address.h"

namespace bc::cli {

// Runs the same parser the action uses later, so a bad address is refused while the command line
// is read. CLI11 takes an empty string as acceptance and other text as the reason for refusal.
CLI::Validator ViewAddressCheck() {
  return CLI::Validator(
      [](std::string& text) {
        std::string error;
        return bc::framework::metrics::ParseListenAddress(text, error) ? std::string() : error;
      },
      "");
}

CommandAction AddRunCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand(
      "run", "Run a project folder (default: the demo project); with --console, a Lua prompt in the running client");
  // This object and the smaller ones below are held by shared pointers because CLI11 writes to
  // them in app.parse, after this function has returned. The action captures the pointers and so
  // keeps the targets alive.
  auto options = std::make_shared<bc::app::RunOptions>();
  auto dir = std::make_shared<std::string>();
  cmd->add_option("dir", *dir, "Project folder")->check(CLI::ExistingDirectory);
  cmd->add_option("--frames", options->frames, "Stop after this many frames")->check(kPositiveNumber);
  // The option pointers for seconds, budget and editor are kept because later options state their
  // conflicts or needs in terms of them.
  auto* seconds = cmd->add_option("--seconds", options->seconds, "Stop after this many seconds, also inside a script that never returns (exit 1)")->check(kPositiveNumber);
  auto* budget = cmd->add_option("--frame-budget", options->frameBudgetMs,
                  "Warn, with the script's traceback, about any Lua call from the engine running longer than this many ms")
      ->check(kPositiveNumber);
  // The upper bound is 2^20 MiB, that is 1048576 MiB or 1 TiB.
  cmd->add_option("--lua-memory", options->luaMemoryMb,
                  "Memory limit of the Lua machine in MiB (default: the deployment's luaMemoryMB, 1024)")
      ->check(CLI::Range(uint64_t(1), uint64_t(1) << 20));
  cmd->add_option("--fps", options->fps, "Frame-rate cap; 0 runs unthrottled")->check(kNonNegativeNumber);
  auto* editor = cmd->add_flag("--editor", options->editor, "Read scripts from Assets/Lua (editor resource mode)");
  auto watch = std::make_shared<std::string>();
  // The braces give the value of a bare flag: `--watch` stores "reload" and `--watch=restart`
  // stores "restart". If the flag is absent the string stays empty, which the action reads as no
  // watching.
  cmd->add_flag("--watch{reload}", *watch,
                "With --editor: when a script under Assets/Lua is saved, reload its module in place between frames "
                "(its functions replaced, its state kept; an error keeps the old version); --watch=restart runs the "
                "whole start-up again instead")
      ->check(CLI::IsMember({"reload", "restart"}))
      ->needs(editor);
  cmd->add_option("--log-level", options->logLevel, "information, warning, error or fatal")
      ->check(CLI::IsMember({"information", "info", "warning", "warn", "error", "fatal", "debug", "trace"}));
  cmd->add_flag("--trusted-scripts", options->trustedScripts,
                "Give scripts the whole Lua standard library (os.execute, io.popen, any file, debug); local tooling only");
  cmd->add_flag("--trace-net", options->traceNet, "Log each packet's kind and size");
  cmd->add_flag("--trace-payload", options->tracePayload, "With --trace-net: log packet bytes too (they may hold tokens)");
  cmd->add_option("--capture", options->capture,
                  "Write every byte the connections send and receive to this pcapng file; it holds the payloads, "
                  "login tokens too, so keep it private");
  auto console = std::make_shared<bool>(false);
  cmd->add_flag("--console", *console,
                "A Lua prompt on the terminal, run in the client between its frames (GameEntry..., Engine.Time...); "
                "Ctrl-D closes it and the client runs on; history in ~/.boardcore_history");
  auto debug = AddDebugFlags(*cmd);
  // A script stopped at a breakpoint is not one that never returns: no time limits beside a debugger.
  debug->option->excludes(seconds)->excludes(budget);
  // Kept as text and parsed again in the action; empty means that no inspector was asked for.
  auto inspect = std::make_shared<std::string>();
  cmd->add_option("--inspect", *inspect,
                  "Serve a live page of the client (scene, UI, channels and their messages, coroutines, log, a Lua "
                  "console) on [ADDR:]PORT, 127.0.0.1 unless ADDR is given, port 0 for a free one; its address "
                  "with a token is printed, and requests without the token are refused")
      ->type_name("[ADDR:]PORT")
      ->check(ViewAddressCheck());
  // The action appends to the shared options, so it is meant to run once per parse, as main does.
  // A second call would add the same tools again.
  return [options, dir, watch, console, debug, inspect] {
    // An omitted folder falls back to BOARDCORE_DEMO_DIR, a path fixed when the program is built.
    options->projectDir = dir->empty() ? std::filesystem::path(BOARDCORE_DEMO_DIR) : std::filesystem::path(*dir);
    int failed = 0;
    // A nonzero failed is the exit code to return at once. Even without a failure the debugger can
    // be null, so both later uses test it.
    auto debugger = MakeDebugger(*debug, options->projectDir, 0, failed);
    if (failed) return failed;
    if (debugger) options->tools.push_back(debugger);
    if (!watch->empty())
      options->tools.push_back(std::make_shared<bc::app::ScriptWatch>(
          options->projectDir, *watch == "restart" ? bc::app::WatchMode::Restart : bc::app::WatchMode::Reload));
    if (*console) {
      // "projects/demo/" and "." name their folder too.
      auto folder = std::filesystem::absolute(options->projectDir).lexically_normal();
      // A normalized path ending in a slash has an empty last part: for "/work/projects/demo/" the
      // parent is "/work/projects/demo", whose filename is "demo". Without this step the console
      // would get an empty project name.
      if (folder.filename().empty()) folder = folder.parent_path();
      options->tools.push_back(std::make_shared<bc::app::TerminalConsole>(folder.filename().string(),
                                                                          bc::app::TerminalConsole::DefaultHistory()));
    }
    if (!inspect->empty()) {
      // The inspector is started here, ahead of the run, so an exception from it returns 2 and the
      // project is never started.
      auto inspector = std::make_shared<bc::app::ClientView>();
      try {
        std::string error;
        const auto address = *bc::framework::metrics::ParseListenAddress(*inspect, error);  // checked as parsed
        std::printf("inspector: %s\n", inspector->Start(address).c_str());
        // Output to a pipe or file is held in a buffer. Without the flush, a program waiting for
        // the address might not see it until the run had ended.
        std::fflush(stdout);
        // Only a warning: the run goes on with the address the user chose.
        if (address.host != "127.0.0.1" && address.host != "::1")
          bc::engine::PrintError("--inspect " + address.host +
                                 ": the page is served beyond this machine over plain HTTP; whoever sees its address "
                                 "can run code in the client");
      } catch (const std::exception& e) {
        bc::engine::PrintError(e.what());
        return 2;
      }
      options->tools.push_back(std::move(inspector));
    }
    // Blocks for the whole run. The debugger is told the exit code afterwards, when the code is
    // known.
    const int code = bc::app::RunProject(*options);
    if (debugger) debugger->Exited(code);
    return code;
  };
}

}  // namespace bc::cli
