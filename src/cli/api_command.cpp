#include <iostream>
#include <memory>

#include "app/lua_bindings.h"
#include "app/spec/lua/spec_globals.h"
#include "platform/lua/sandbox/lua_sandbox.h"
#include "cli/commands.h"

namespace bc::cli {

// The reference is generated from the registrations themselves, so it cannot
// drift from what the scripts actually reach.
CommandAction AddApiCommand(CLI::App& app) {
  auto format = std::make_shared<std::string>("markdown");
  auto* cmd = app.add_subcommand("api", "Print the script API reference (Markdown, or Lua language server annotations)");
  cmd->add_option("--format", *format, "markdown (default) or luals: an annotation file for the Lua language server")
      ->check(CLI::IsMember({"markdown", "luals"}));
  return [format] {
    bc::lua::Env env;
    bc::app::RegisterAllBindings(env);
    bc::lua::DocumentGuide(env.State(), "The standard library scripts get", bc::lua::SandboxGuide());
    bc::lua::DocumentGuide(env.State(), "Spec files", bc::app::SpecGlobalsGuide());
    std::cout << (*format == "luals" ? env.LuaLsAnnotations() : env.ApiReference());
    return 0;
  };
}

}  // namespace bc::cli
