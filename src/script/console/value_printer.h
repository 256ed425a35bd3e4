#pragma once
// How the console shows a Lua value: tables to a depth with cycles marked and
// long ones cut with a count, strings quoted, native objects with their class
// and bound properties, messages and their lists and maps with their fields.
#include <cstddef>
#include <string>

struct lua_State;

namespace bc::script {

struct PrintOptions {
  int depth = 2;            // levels of nesting opened; deeper ones read {...}
  size_t maxEntries = 24;   // entries of one table or object before "... (N more)"
  size_t maxString = 160;   // bytes of a string inside a table before it is cut
};

// The value at idx, which stays on the stack. Reading an object runs its
// getters, __pairs and __tostring; one that fails reads <error: ...> and the
// rest is still shown. Throws bc::lua::LuaError only when memory runs out.
std::string DescribeValue(lua_State* L, int idx, const PrintOptions& options = {});

// A string as a Lua literal: "a\"b\n" (bytes past `max` cut, with their count).
std::string QuoteString(const char* s, size_t length, size_t max = std::string::npos);

}  // namespace bc::script
