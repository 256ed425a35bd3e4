/*
 * Adds the check subcommand, whose action completes the parsed options, runs CheckProject and lets
 * ReportCheck print the findings and choose the exit code.
 */
#include <filesystem>
#include <iostream>

#include "app/check/project_check.h"
#include "cli/commands.h"
#include "platform/engine/log/log_text.h"

namespace bc::cli {

CommandAction AddCheckCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand(
      "check",
      "Check a project's scripts before running them (luacheck with the core's names): syntax, unknown globals, "
      "misspelt members of the core's tables, unused variables, shadowing. Exit 0 clean or warnings only, 1 errors, "
      "2 when the check cannot run");
  auto options = std::make_shared<bc::app::CheckOptions>();
  auto dir = std::make_shared<std::string>();
  // Kept apart from the options so that a flag left out can be told from a setting: the action
  // writes trustedScripts only when the flag was given.
  auto trusted = std::make_shared<bool>(false);
  cmd->add_option("dir", *dir, "Project folder (default: the demo project); checks Assets/Lua, Resources and tests/")
      ->check(CLI::ExistingDirectory);
  cmd->add_flag("--trusted-scripts", *trusted,
                "Scripts run trusted: the functions the sandbox leaves out (os.execute, ...) are known "
                "(default: the deployment's trustedScripts in scene.json)");
  cmd->add_flag("--warnings-fail", options->warningsFail, "Exit 1 for warnings too (unused variables, shadowing, ...)");
  return [options, dir, trusted] {
    // An omitted folder leaves the string empty, which selects the demo project.
    options->projectDir = dir->empty() ? std::filesystem::path(BOARDCORE_DEMO_DIR) : std::filesystem::path(*dir);
    if (*trusted) options->trustedScripts = true;
    try {
      return bc::app::ReportCheck(bc::app::CheckProject(*options), *options, std::cout);
    } catch (const bc::app::CheckUnavailable& e) {
      bc::engine::PrintError(e.what());
      return 2;
    }
  };
}

}  // namespace bc::cli
