#pragma once
// `print` for a machine that shares the process's output with others (the
// clients of a load run): each call is one line that starts with the
// client's prefix, written in one piece, so that lines printed on several
// threads at once neither interleave nor lose their owner.
#include <string>

struct lua_State;

namespace bc::lua {

// Replaces the machine's global `print`; arguments are converted as Lua's own
// print converts them (tostring, tab-separated).
void SetPrintPrefix(lua_State* L, const std::string& prefix);

// Pushes the line Lua's print writes for the values at 1..n (tab-separated,
// each through tostring, a newline at the end), after the value at `prefixIdx`
// when it is not 0.
void PushPrintedLine(lua_State* L, int n, int prefixIdx = 0);

}  // namespace bc::lua
