#pragma once
#include <CLI/CLI.hpp>
#include <functional>

namespace bc::cli {

// Each command adds its subcommand to the program and returns the action that
// runs it; the action's result is the process exit code.
using CommandAction = std::function<int()>;

CommandAction AddRunCommand(CLI::App& app);
CommandAction AddApiCommand(CLI::App& app);
CommandAction AddPackCommand(CLI::App& app);
CommandAction AddPublishCommand(CLI::App& app);
CommandAction AddDecodeCommand(CLI::App& app);
CommandAction AddDevServerCommand(CLI::App& app);
CommandAction AddDemoCommand(CLI::App& app);
CommandAction AddSwarmCommand(CLI::App& app);
CommandAction AddTestCommand(CLI::App& app);
CommandAction AddCheckCommand(CLI::App& app);

// Checks an --inspect value ("[ADDR:]PORT") as the command line is read.
CLI::Validator ViewAddressCheck();

}  // namespace bc::cli
