#pragma once
#include <lua.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lua/lua_error.h"
#include "platform/lua/runtime/lua_watchdog.h"

namespace bc::lua {

class Env;

// Shared by an Env and every reference into it. A reference that outlives its
// Env then releases nothing instead of touching a closed state.
struct EnvCore : std::enable_shared_from_this<EnvCore> {
  lua_State* L = nullptr;  // null once the Env is closed
  CallClock* clock = nullptr;  // set while a watchdog is on; beside L, as every call reads both
  Env* env = nullptr;
  int tracebackRef = LUA_NOREF;
  // A debugger's: the message handler of native-to-Lua calls calls onError
  // with the error on top and the failing frames still on the stack; a
  // coroutine resumed from native code is shown to onResume first.
  void (*onError)(lua_State* L, void* data) = nullptr;
  void (*onResume)(lua_State* co, void* data) = nullptr;
  void* debugData = nullptr;
  std::mutex mutex;
  std::vector<int> dropped;  // registry slots released since the last step

  // Any thread; the slot is freed at the next ReleaseDropped on the main thread.
  void Drop(int ref);
  void ReleaseDropped();
};

EnvCore& CoreOf(lua_State* L);

// A registry reference with value semantics: copies share the slot, which is
// released when the last copy goes. Empty means nil.
class Ref {
 public:
  Ref() = default;
  // References the value at idx (not popped). Nil gives an empty Ref.
  static Ref FromStack(lua_State* L, int idx);

  bool IsNil() const { return !slot_; }
  explicit operator bool() const { return !IsNil(); }
  int Type() const;  // LUA_T* of the value, LUA_TNIL when empty
  bool IsTable() const { return Type() == LUA_TTABLE; }
  bool IsFunction() const { return Type() == LUA_TFUNCTION; }
  // Pushes the value, or nil when empty or when the Env is closed. Inline:
  // every argument handle of a native-to-Lua call goes through it.
  void Push(lua_State* L) const {
    if (!slot_ || !core_->L) [[unlikely]] return lua_pushnil(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  }
  lua_State* State() const { return slot_ ? core_->L : nullptr; }
  template <class T>
  T As() const;  // lua_stack.h
  bool operator==(const Ref& other) const;  // raw equality

 protected:
  struct Slot {
    std::shared_ptr<EnvCore> core;
    int ref;
    ~Slot() { core->Drop(ref); }
  };
  std::shared_ptr<Slot> slot_;
  // The slot's core and registry index, copied beside it: a call reads them
  // from the handle itself instead of from the shared slot. Valid while slot_ is set.
  EnvCore* core_ = nullptr;
  int ref_ = LUA_NOREF;
  friend class Env;
};

class Function;

class Table : public Ref {
 public:
  Table() = default;
  explicit Table(Ref r) : Ref(std::move(r)) {}

  template <class V = Ref>
  V Get(std::string_view key) const;
  template <class V>
  void Set(std::string_view key, const V& value) const;
  template <class V = Ref>
  V Get(lua_Integer index) const;
  template <class V>
  void Set(lua_Integer index, const V& value) const;
  size_t Length() const;  // raw length
  // Empty when the key is absent or does not hold a function.
  Function GetFunction(std::string_view key) const;
  void SetMetatable(const Table& metatable) const;
};

// The one path for native calls into Lua: every call runs under a traceback
// handler and leaves the stack as it found it.
class Function : public Ref {
 public:
  Function() = default;
  explicit Function(Ref r) : Ref(std::move(r)) {}

  // R: void, one value, std::tuple<...>, or std::vector<Ref> for all results.
  template <class R = void, class... A>
  R Call(A&&... args) const;  // lua_call.h

 private:
  template <class R, class... A>
  [[gnu::always_inline]] inline R CallOn(lua_State* L, A&&... args) const;
};

// A Lua thread running a function that may yield.
class Coroutine : public Ref {
 public:
  Coroutine() = default;
  static Coroutine Create(const Function& fn);

  struct Result {
    bool finished = false;
    std::vector<Ref> values;  // yielded or returned values
  };
  // The first resume passes args to the function, later ones return them from yield.
  template <class... A>
  Result Resume(A&&... args) const;  // lua_stack.h
  bool IsDead() const;
  // Throws LuaError with the message at the script line where the coroutine
  // stands (its last yield) and its traceback: for faults found in what it yielded.
  [[noreturn]] void Raise(std::string_view message) const;
  // Where it stands, innermost first: "demo/await.lua:20 < demo/net.lua:138",
  // at most `frames` script lines; "" when it has not started or has ended.
  std::string Where(int frames = 4) const;

 private:
  explicit Coroutine(Ref r) : Ref(std::move(r)) {}
  lua_State* Thread() const;
  Result ResumeWith(int nargs) const;  // args already pushed on Thread()
};

// Marks one native-to-Lua call for the watchdog; a null check when none is on.
class CallScope {
 public:
  explicit CallScope(const EnvCore& core) : clock_(core.clock) {
    if (clock_ && clock_->depth++ == 0) {
      clock_->start = std::chrono::steady_clock::now();
      clock_->reported = false;
    }
  }
  ~CallScope() {
    if (clock_) --clock_->depth;
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  CallClock* clock_;
};

// Restores the stack top on scope exit; in debug builds also checks that
// nothing was left behind by the code it guards.
class StackGuard {
 public:
  explicit StackGuard(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  ~StackGuard() { lua_settop(L_, top_); }
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;
  int Top() const { return top_; }

 private:
  lua_State* L_;
  int top_;
};

}  // namespace bc::lua
