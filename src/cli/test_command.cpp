// `boardcore test`: a project's test files, each in a real client, against a
// dev server in this process or another one.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/run/application_runner.h"
#include "app/testing/test_runner.h"
#include "cli/commands.h"
#include "cli/local/local_dev_server.h"
#include "platform/engine/log/log_text.h"
#include "platform/lua/runtime/lua_watchdog.h"

namespace bc::cli {
namespace {

// Holds the parsed arguments until the action turns them into ScriptTestOptions. An empty string
// or a zero port stands for an option that was not given.
struct TestArgs {
  std::string project;
  std::string filter;
  std::string junit;
  uint64_t seed = 7;
  bool withMain = false;
  double timeLimit = 60;
  std::string server;  // ADDRESS:PORT; empty: one in this process
  // 0 means the port above the one in --server; the option's own range starts at 1, so 0 cannot be
  // typed.
  uint16_t serverIdPort = 0;
  std::string logLevel = "warning";
};

// "127.0.0.1:3010" -> the values pointing GameConfig there; the token comes
// from the environment, as `boardcore devserver` takes it, never the command line.
bc::app::ConfigValues OtherServer(const TestArgs& args) {
  // The last colon divides address from port, so an IPv6 address needs no brackets: "::1:3010"
  // gives "::1" and 3010.
  const auto colon = args.server.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw std::invalid_argument("--server '" + args.server + "' is not ADDRESS:PORT (127.0.0.1:3010, say)");
  const std::string address = args.server.substr(0, colon);
  // Host names such as "localhost" are refused here, since they hold letters that are not hex
  // digits. Brackets are refused too.
  if (address.find_first_not_of("0123456789.:abcdefABCDEF") != std::string::npos)
    throw std::invalid_argument("--server: '" + address + "' is not a numeric address, as GameConfig needs");
  int port = 0;
  try {
    size_t used = 0;
    port = std::stoi(args.server.substr(colon + 1), &used);
    if (used != args.server.size() - colon - 1) port = 0;
  } catch (const std::exception&) {
    // stoi throws on text that has no number or one too large for int. Both end as 0, so the range
    // check below gives one message for every bad port.
    port = 0;
  }
  if (port < 1 || port > 65535)
    throw std::invalid_argument("--server: the port of '" + args.server + "' must be 1 to 65535");
  // The default id port is port + 1, so 3010 gives 3011. After 65535 the sum would wrap to 0 in
  // uint16_t.
  if (port == 65535 && !args.serverIdPort)
    throw std::invalid_argument("--server: port 65535 has no port above it for the id-framed side; give --server-id-port");
  // getenv returns null for an unset variable, which must not be made into a string; an empty
  // token is passed instead.
  const char* token = std::getenv("BOARDCORE_DEVSERVER_TOKEN");
  return bc::app::GameServerValues(address, static_cast<uint16_t>(port),
                                   args.serverIdPort ? args.serverIdPort : static_cast<uint16_t>(port + 1),
                                   token ? token : "");
}

}  // namespace

CommandAction AddTestCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand(
      "test", "Run a project's test files (tests/**/*_test.lua), each in a client of its own, against a dev server");
  // Shared with the action, because CLI11 fills the fields after this function has returned.
  auto args = std::make_shared<TestArgs>();
  cmd->add_option("project", args->project, "Project folder")->required()->check(CLI::ExistingDirectory);
  cmd->add_option("--filter", args->filter, "Run only tests whose full name (describe blocks and test) matches this Lua pattern");
  cmd->add_option("--junit", args->junit, "Write the outcomes to this file as JUnit XML");
  cmd->add_option("--seed", args->seed,
                  "Seed of the in-process dev server's dice and prices, and of the tests' math.random (with --server: "
                  "math.random only)")
      ->capture_default_str();
  cmd->add_flag("--with-main", args->withMain, "Run the project's main before each test file, for tests of a started game");
  cmd->add_option("--time-limit", args->timeLimit, "Seconds each test file may take")
      ->check(CLI::Range(0.1, 3600.0))
      ->capture_default_str();
  cmd->add_option("--server", args->server,
                  "Play against this game server (ADDRESS:PORT, the route-addressed side) instead of one in this process; "
                  "the login token from BOARDCORE_DEVSERVER_TOKEN, else the project's");
  cmd->add_option("--server-id-port", args->serverIdPort, "With --server: its id-framed port (default: PORT + 1)")
      ->check(CLI::Range(1, 65535));
  cmd->add_option("--log-level", args->logLevel, "information, warning, error or fatal")
      ->check(CLI::IsMember({"information", "info", "warning", "warn", "error", "fatal", "debug", "trace"}))
      ->capture_default_str();
  return [args] {
    // Set before the server or a client is started, so their start-up logs already follow the
    // chosen level.
    bc::app::ApplyLogLevel(args->logLevel);
    // Ctrl-C stops the running test where it stands; the clients' temporary folders still go.
    bc::lua::CatchInterrupts();
    bc::app::ScriptTestOptions options;
    options.projectDir = args->project;
    // Copied only when given, so that an omitted filter leaves the option at its own default.
    if (!args->filter.empty()) options.filter = args->filter;
    options.junit = args->junit;
    options.seed = args->seed;
    options.withMain = args->withMain;
    options.timeLimit = args->timeLimit;
    // Declared outside the branch so that the in-process server lives until RunScriptTests has
    // returned; its destructor then stops it. With --server it stays empty.
    std::optional<LocalDevServer> local;
    if (!args->server.empty()) {
      try {
        options.server = OtherServer(*args);
      } catch (const std::invalid_argument& e) {
        bc::engine::PrintError(e.what());
        return 2;
      }
    } else {
      // The same seed goes to the server and to options.seed above, so one number repeats the
      // server's dice and prices as well as the tests' random numbers.
      local.emplace(args->seed);
      options.server = local->GameConfigValues();
    }
    return bc::app::RunScriptTests(options);
  };
}

}  // namespace bc::cli
