#pragma once
// Code typed in the debugger, run where a stopped frame stands: its locals,
// then its function's upvalues, then the globals it sees, by name; assigning
// to a local or an upvalue changes the frame's own.
#include <string>
#include <string_view>

struct lua_State;

namespace bc::app::debug {

// Compiles `code` as an expression ("return " .. code), else as statements,
// and runs it on `runner`, the running thread. With `thread` null it runs
// among the globals alone. Leaves the results on `runner` and returns their
// count; throws std::runtime_error with Lua's message for a compile or run error.
int Evaluate(lua_State* runner, lua_State* thread, int level, std::string_view code);

// Whether a breakpoint's condition holds where `runner` stopped (`thread`'s
// frame at `level`); false with `error` set when it cannot be worked out.
bool ConditionHolds(lua_State* runner, lua_State* thread, int level, std::string_view condition, std::string& error);

// The log point's message with each {expression} replaced by its value's text
// ("{{" and "}}" stand for braces); a failing expression shows its error.
std::string Interpolate(lua_State* runner, lua_State* thread, int level, std::string_view message);

}  // namespace bc::app::debug
