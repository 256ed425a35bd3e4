/*
 * Registers the swarm command, which runs many clients of one project through a single call of
 * RunSwarm. Most options are parsed directly into a shared SwarmOptions; the few that depend on
 * each other are settled in the action, once the whole command line is known. There the debugged
 * client's number is chosen and checked against the range of clients, the debugger is made, and
 * the run starts. Refused combinations return 2 before a debugger or client exists.
 */
#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/swarm/swarm.h"
#include "cli/commands.h"
#include "cli/debug/debug_flags.h"
#include "cli/number_checks.h"
#include "platform/framework/metrics/listen_address.h"

namespace bc::cli {
namespace {

// --web and --metrics: "[ADDR:]PORT", refused naming what is wrong.
void AddListenOption(CLI::App* cmd, const std::string& name,
                     std::optional<bc::framework::metrics::ListenAddress>& target, const std::string& help) {
  // The callback keeps a reference to target, which must therefore outlive parsing; here it is a
  // field of the SwarmOptions that the action shares. The name is copied because it arrives as a
  // temporary string.
  cmd->add_option_function<std::string>(
         name,
         [&target, name](const std::string& text) {
           std::string error;
           auto address = bc::framework::metrics::ParseListenAddress(text, error);
           // ValidationError is one of CLI11's parse errors, so throwing it here takes the same
           // path through main as other bad arguments and exits with 2.
           if (!address) throw CLI::ValidationError(name, error);
           target = *address;
         },
         help)
      ->type_name("[ADDR:]PORT");
}

}  // namespace

CommandAction AddSwarmCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand(
      "swarm",
      "Run many clients of a project in one process against its server (a load run), with traffic and latency "
      "statistics.\nEach client has its own number (Engine.Application.clientNumber, 1..N, or on from --first-client) and read-write folder "
      "PersistentData/swarm/<n>/.\nExit code: 0 every client quit with 0 or ran until the end, 1 one or more clients "
      "failed (script error, connection closed, non-zero quit), 2 bad arguments, a project whose start scene cannot "
      "be built, a report that cannot be written, a --web or --metrics port that cannot be bound, or --html/--web "
      "without Chart.js (libjs-chart.js).");
  // Shared with the action, since parsing writes the fields after this function has returned.
  auto options = std::make_shared<bc::app::SwarmOptions>();
  auto dir = std::make_shared<std::string>();
  cmd->add_option("dir", *dir, "Project folder")->required()->check(CLI::ExistingDirectory);
  cmd->add_option("--clients", options->clients, "Number of clients")->required()->check(CLI::Range(1, 100000));
  // The limits keep the sums in the action within int: the largest first number, 1073741824, plus
  // 100000 clients is 1073841824, well under 2147483647.
  cmd->add_option("--first-client", options->firstClient,
                  "Number of the first client; the others count on from it (one swarm per machine: give each its "
                  "own range)")
      ->capture_default_str()
      ->check(CLI::Range(1, 1 << 30));
  cmd->add_option("--seconds", options->seconds,
                  "End the run after this many seconds (default: when every client has ended, or at Ctrl-C)")
      ->check(kPositiveNumber);
  // capture_default_str puts the field's present value into the help text, so the default shown
  // follows SwarmOptions without being repeated here.
  cmd->add_option("--ramp", options->rampSeconds, "Start the clients evenly over this many seconds")
      ->capture_default_str()
      ->check(kNonNegativeNumber);
  cmd->add_option("--threads", options->threads, "Worker threads running the clients' frames (default: one per core)")
      ->check(CLI::Range(1u, 4096u));
  cmd->add_option("--io-threads", options->ioThreads,
                  "Network I/O threads all connections share (default: a quarter of the cores, at least one)")
      ->check(CLI::Range(1u, 1024u));
  cmd->add_option("--fps", options->fps, "Each client's frame rate; 0 runs each frame as soon as its thread can")
      ->capture_default_str()
      ->check(kNonNegativeNumber);
  cmd->add_option("--report", options->report, "Write the statistics, with per-second series, as JSON to this file");
  cmd->add_option("--html", options->html,
                  "Write the report as one self-contained HTML page with charts (Chart.js from libjs-chart.js inlined)");
  // Parsed straight into an optional, which stays as SwarmOptions set it when the option is
  // absent. The same holds for --metrics.
  AddListenOption(cmd, "--web", options->web,
                  "Serve the charts live while the run goes on, updated each second (address 127.0.0.1 unless "
                  "given; port 0 picks a free one, printed)");
  AddListenOption(cmd, "--metrics", options->metrics,
                  "Serve OpenMetrics at /metrics for Prometheus (address 127.0.0.1 unless given; port 0 picks a free "
                  "one, printed)");
  // This list also accepts "off", which the run and test commands refuse.
  cmd->add_option("--log-level", options->logLevel, "information, warning, error or fatal")
      ->capture_default_str()
      ->check(CLI::IsMember({"information", "info", "warning", "warn", "error", "fatal", "debug", "trace", "off"}));
  cmd->add_option("--frame-budget", options->frameBudgetMs,
                  "Warn, with the script's traceback, about any Lua call from the engine running longer than this many ms")
      ->check(kPositiveNumber);
  cmd->add_option("--lua-memory", options->luaMemoryMb,
                  "Memory limit of each client's Lua machine in MiB (default: the deployment's luaMemoryMB)")
      ->check(CLI::Range(uint64_t(1), uint64_t(1) << 20));
  cmd->add_flag("--editor", options->editor, "Read scripts from Assets/Lua (editor resource mode)");
  cmd->add_flag("--trusted-scripts", options->trustedScripts,
                "Give the clients' scripts the whole Lua standard library (local tooling only)");
  cmd->add_flag("--keep-on-close", options->keepOnClose,
                "A client whose connection closes or cannot be made goes on (for scripts that reconnect)");
  cmd->add_flag("--trace-net", options->traceNet, "Log each packet's kind and size");
  cmd->add_option("--capture", options->capture,
                  "Record every client's traffic to this pcapng file (readable by its owner only; holds tokens)");
  // The flag is stated in the negative and options->progress in the positive, so the action
  // inverts it.
  auto quiet = std::make_shared<bool>(false);
  cmd->add_flag("--no-progress", *quiet, "No progress line each second");
  auto debug = AddDebugFlags(*cmd);
  // An optional rather than a number, so that the action can tell an omitted option from one that
  // names the first client.
  auto debugClient = std::make_shared<std::optional<int>>();
  cmd->add_option("--debug-client", *debugClient, "With --debug: the number of the client the debugger sees (default: the first)")
      ->check(CLI::Range(1, 1 << 30));
  return [options, dir, quiet, debug, debugClient] {
    options->projectDir = std::filesystem::path(*dir);
    options->progress = !*quiet;
    // The default can be settled only now, because --first-client may come later on the command
    // line than the debug options. With `--first-client 101` and no --debug-client, client 101 is
    // chosen.
    options->debugClient = debugClient->value_or(options->firstClient);
    // Naming a client without a debugger address would have no effect, so it is refused instead of
    // being ignored.
    if (debugClient->has_value() && debug->address.empty()) {
      std::fprintf(stderr, "boardcore: --debug-client needs --debug [ADDR:]PORT\n");
      return 2;
    }
    // The range is half open: `--first-client 101 --clients 50` covers 101 to 150, so 150 passes
    // and 151 is refused. The default number cannot fail here, since there is at least one client.
    if (options->debugClient < options->firstClient || options->debugClient >= options->firstClient + options->clients) {
      std::fprintf(stderr, "boardcore: --debug-client %d is not one of the clients %d..%d\n", options->debugClient,
                   options->firstClient, options->firstClient + options->clients - 1);
      return 2;
    }
    int failed = 0;
    // Made only after the number has passed, so a refused command line does not set up a debugger
    // first. A nonzero failed is the exit code to return.
    auto debugger = MakeDebugger(*debug, options->projectDir, options->debugClient, failed);
    if (failed) return failed;
    // RunSwarm gets the debugger through the options, while the local pointer is kept to report
    // the exit code after the run. It may be null when no debugger is in use.
    options->debugger = debugger;
    const int code = bc::app::RunSwarm(*options);
    if (debugger) debugger->Exited(code);
    return code;
  };
}

}  // namespace bc::cli
