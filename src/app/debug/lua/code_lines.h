#pragma once
// The lines of a script where Lua runs code: a line event (and so a
// breakpoint) can only come on these. Blank lines, comments, the inside of a
// long string and the `end` of an `if` hold none.
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace bc::app::debug {

// Nothing, with `error` set, when the text does not compile (a breakpoint is
// then kept where it was asked for).
std::optional<std::set<int>> CodeLines(std::string_view luaText, std::string& error);

// The first code line at or after `line`; 0 when there is none.
int CodeLineFrom(const std::set<int>& lines, int line);

}  // namespace bc::app::debug
