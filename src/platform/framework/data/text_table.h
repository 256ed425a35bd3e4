#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bc::framework {

// Splits "key<TAB>value" / "key=value" lines; skips blank lines and '#'
// comments. Throws std::invalid_argument naming the first bad line.
std::vector<std::pair<std::string, std::string>> ParseKeyValueLines(std::string_view text, std::string_view what);
// Splits text into lines of tab-separated cells (blank lines and '#' comments skipped).
std::vector<std::vector<std::string>> ParseTabRows(std::string_view text);

}  // namespace bc::framework
