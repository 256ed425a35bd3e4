#pragma once
// Which script line is calling into native code on this thread, so that what
// such a call sets going (a send reported a frame later, say) can name it.
#include <string>

struct lua_State;

namespace bc::lua {

// Held by the call thunk of every bound method and static function while the
// native function runs; nested calls restore the outer caller.
class CallerScope {
 public:
  explicit CallerScope(lua_State* L) noexcept : previous_(current_) { current_ = L; }
  ~CallerScope() { current_ = previous_; }
  CallerScope(const CallerScope&) = delete;
  CallerScope& operator=(const CallerScope&) = delete;

  static lua_State* Current() noexcept { return current_; }

 private:
  static inline thread_local lua_State* current_ = nullptr;
  lua_State* previous_;
};

// "file:line" of the innermost script frame of the script calling into native
// code now, on this thread; empty outside such a call or when no script frame has a line.
std::string CallerWhere();

}  // namespace bc::lua
