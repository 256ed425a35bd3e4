#pragma once
// A command line with a misspelt command or option, answered with the nearest
// right name instead of the parser's bare refusal.
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace bc::cli {

// "unknown command 'tset' (did you mean 'test'?)" (or the commands there are)
// or "unknown option '--wacth' of 'run' (did you mean '--watch'?)" for the
// first such name of argv, once `app` refused to parse it; nothing when
// neither explains the refusal.
std::optional<std::string> MistypedName(const CLI::App& app, int argc, const char* const* argv);

}  // namespace bc::cli
