#pragma once
// Running Debian's luacheck as a process of its own.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bc::app {

// luacheck on `searchPath` (PATH's form), then /usr/bin/luacheck; nothing when neither has it.
std::optional<std::filesystem::path> FindLuacheck(const std::string& searchPath);

struct ProcessResult {
  int exitCode = 0;  // 128 + the signal for one ended by a signal
  std::string out;
  std::string err;
};

// Runs `program` with `args` in `folder` and waits for it; throws when it cannot be started.
ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& folder);

}  // namespace bc::app
