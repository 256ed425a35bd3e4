#include <iostream>

#include "app/lua_bindings.h"
#include "cli/commands.h"

namespace bc::cli {

// The reference is generated from the registrations themselves, so it cannot
// drift from what the scripts actually reach.
CommandAction AddApiCommand(CLI::App& app) {
  app.add_subcommand("api", "Print the script API reference (Markdown)");
  return [] {
    bc::lua::Env env;
    bc::app::RegisterAllBindings(env);
    std::cout << env.ApiReference();
    return 0;
  };
}

}  // namespace bc::cli
