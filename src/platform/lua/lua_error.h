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
  ArgError(int stackIndex, const std::string& message)
      : std::runtime_error(message), stackIndex(stackIndex) {}
  int stackIndex;  // where the bad value stands on the Lua stack
};

}  // namespace bc::lua
