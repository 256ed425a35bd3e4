/*
 * Adds the api subcommand, whose action registers the script bindings in a fresh Lua environment
 * and prints them as Markdown, annotations or a luacheck standard, without opening a project.
 */
#include <iostream>
#include <memory>

#include "app/lua_bindings.h"
#include "app/testing/lua/test_globals.h"
#include "platform/lua/reference/luacheck_standard.h"
#include "platform/lua/sandbox/lua_sandbox.h"
#include "cli/commands.h"

namespace bc::cli {

// The reference is generated from the registrations themselves, so it cannot
// drift from what the scripts actually reach.
CommandAction AddApiCommand(CLI::App& app) {
  // Shared with the action because parsing writes to it after this function has returned; markdown
  // stays when the option is absent.
  auto format = std::make_shared<std::string>("markdown");
  auto* cmd = app.add_subcommand("api", "Print the script API reference (Markdown, Lua language server annotations or a luacheck standard)");
  cmd->add_option("--format", *format,
                  "markdown (default); luals: an annotation file for the Lua language server; luacheck: a luacheck "
                  "configuration knowing every class, member and enumeration (what `boardcore check` uses)")
      ->check(CLI::IsMember({"markdown", "luals", "luacheck"}));
  return [format] {
    bc::lua::Env env;
    bc::app::RegisterAllBindings(env);
    if (*format == "luacheck") {
      std::cout << bc::lua::RenderLuacheckStandard(bc::lua::BuildLuacheckStandard(env, true));
      return 0;
    }
    // The guides go in before either renderer below runs; the luacheck branch has returned by now
    // and does without them.
    bc::lua::DocumentGuide(env.State(), "The standard library scripts get", bc::lua::SandboxGuide());
    bc::lua::DocumentGuide(env.State(), "ScriptTest files", bc::app::ScriptTestGlobalsGuide());
    std::cout << (*format == "luals" ? env.LuaLsAnnotations() : env.ApiReference());
    return 0;
  };
}

}  // namespace bc::cli
