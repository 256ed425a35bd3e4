#pragma once
// luacheck's findings in the check's own words: a misspelt member of the core
// names the table and the nearest right name, as the running client does.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lua/reference/luacheck_standard.h"

namespace bc::app {

struct Finding {
  std::string file;  // as luacheck was given it, relative to the project
  int line = 0;
  int column = 0;
  std::string code;  // luacheck's: "W143", "E011"
  std::string message;
  bool error = false;  // a syntax error or a name that does not exist; the rest are warnings
};

struct FindingContext {
  const bc::lua::LuacheckStandard* standard = nullptr;
  // Names at a dotted path of the machine's own tables ("string"; "" for the
  // globals), for the standard library the standard leaves to luacheck.
  std::function<std::vector<std::string>(std::string_view dotted)> machineKeys;
  // The text of a line of a checked file (1-based), empty when it cannot be read.
  std::function<std::string(const std::string& file, int line)> sourceLine;
};

// One line of luacheck's plain output ("f.lua:3:5-9: (W143) accessing undefined
// field ..."); nothing for a line that is not a finding.
std::optional<Finding> ReadLuacheckLine(std::string_view line, const FindingContext& context);

// "Assets/Lua/main.lua:1:13: unknown member ...", warnings marked as such with their code.
std::string FormatFinding(const Finding& finding);

}  // namespace bc::app
