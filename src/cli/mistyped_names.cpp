/*
 * Explains a command line the parser has refused, by looking for a misspelt name in it. The first
 * word is compared with the registered commands; if it is one of them, the long options after it
 * are compared with that command's own. An empty result leaves the message to the parser.
 */
#include "cli/mistyped_names.h"

#include <string_view>
#include <vector>

#include "platform/lua/strict/nearest_name.h"

namespace bc::cli {
namespace {

std::vector<std::string> LongOptions(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options())
    for (const auto& name : option->get_lnames()) names.push_back("--" + name);
  return names;
}

}  // namespace

std::optional<std::string> MistypedName(const CLI::App& app, int argc, const char* const* argv) {
  if (argc < 2) return std::nullopt;
  const std::string command = argv[1];
  // With an option in front of the command there is no command word to compare, so the parser's
  // message stands.
  if (command.starts_with('-')) return std::nullopt;
  const CLI::App* sub = nullptr;
  std::vector<std::string> commands;
  // The filter accepts every subcommand; without one, CLI11 would list only those it had parsed.
  for (const CLI::App* s : app.get_subcommands([](const CLI::App*) { return true; })) {
    commands.push_back(s->get_name());
    if (s->get_name() == command) sub = s;
  }
  if (!sub) {
    const std::string hint = bc::lua::DidYouMean(command, commands);
    if (!hint.empty()) return "unknown command '" + command + "'" + hint;
    std::string all;
    for (const auto& name : commands) all += (all.empty() ? "" : ", ") + name;
    return "unknown command '" + command + "'; the commands are " + all;
  }
  const std::vector<std::string> known = LongOptions(*sub);
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") break;
    if (!arg.starts_with("--")) continue;
    // For `--fps=30` the name compared is `--fps`; without '=' the whole argument is taken.
    const std::string name(arg.substr(0, arg.find('=')));
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    const std::string hint = bc::lua::DidYouMean(name, known);
    // An unknown option with no near match is passed over, so a later misspelling can still be
    // reported.
    if (!hint.empty()) return "unknown option '" + name + "' of '" + command + "'" + hint;
  }
  return std::nullopt;
}

}  // namespace bc::cli
