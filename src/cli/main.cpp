/*
 * Builds the command line from subcommands, parses it once and runs the action of the subcommand
 * that was named. Each Add function registers its subcommand and returns an action that reads
 * options filled in by parsing, so actions must wait until app.parse has succeeded. The exit code
 * is the action's own, 1 when it throws, or 2 for a refused command line.
 */
#include <cstdio>
#include <exception>
#include <vector>

#include "cli/commands.h"
#include "cli/mistyped_names.h"
#include "platform/engine/log/log_text.h"

int main(int argc, char** argv) {
  CLI::App app{"boardcore: native core of the board-game client"};
  app.require_subcommand(1);
  std::vector<std::pair<CLI::App*, bc::cli::CommandAction>> commands;
  // The argument is evaluated before this body, so the subcommand just registered is the last in
  // the list. An Add function that registered two would have its action tied to the second only.
  auto add = [&](bc::cli::CommandAction action) {
    commands.emplace_back(app.get_subcommands({}).back(), std::move(action));
  };
  add(bc::cli::AddRunCommand(app));
  add(bc::cli::AddApiCommand(app));
  add(bc::cli::AddPackCommand(app));
  add(bc::cli::AddPublishCommand(app));
  add(bc::cli::AddDecodeCommand(app));
  add(bc::cli::AddDevServerCommand(app));
  add(bc::cli::AddDemoCommand(app));
  add(bc::cli::AddSwarmCommand(app));
  add(bc::cli::AddTestCommand(app));
  add(bc::cli::AddCheckCommand(app));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports a help request as a ParseError with exit code 0, so only real refusals are
    // searched for misspelt names.
    if (e.get_exit_code() != 0) {
      if (auto mistyped = bc::cli::MistypedName(app, argc, argv)) {
        std::fprintf(stderr, "boardcore: %s\nRun with --help for more information.\n", mistyped->c_str());
        return 2;
      }
    }
    // Bad command lines exit with 2, help with 0.
    int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  for (auto& [sub, action] : commands) {
    if (sub->parsed()) {
      try {
        return action();
      } catch (const std::exception& e) {
        bc::engine::PrintError(e.what());
        return 1;
      }
    }
  }
  return 2;
}
