#pragma once
#include <stdexcept>
#include <string>

namespace bc::lua {

// A Lua error that reached native code; what() holds the Lua message and traceback.
class LuaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by argument conversion; the call thunk turns it into
// "bad argument #N to 'Class:Member' (message)".
class ArgError : public std::runtime_error {
 public:
  ArgError(int index, const std::string& message) : std::runtime_error(message), index(index) {}
  int index;  // 1-based, not counting self for instance members
};

}  // namespace bc::lua
