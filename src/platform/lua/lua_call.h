#pragma once
// Template members of the handles: reading values and calling into Lua.
#include <tuple>

#include "platform/lua/lua_object.h"

namespace bc::lua {

[[noreturn]] void ThrowClosed();
// The message handler of every native-to-Lua call: the message with the Lua traceback.
int TracebackHandler(lua_State* L);
// Runs the function and arguments pushed above `base + 1` (the traceback
// handler) and throws LuaError on failure, leaving the results on the stack.
void ProtectedCall(lua_State* L, int base, int nargs, int nresults);
// After a failed lua_pcall: pops the message (and the handler below it when
// `pop` is 2), then throws.
[[noreturn]] void ThrowCallError(lua_State* L, int pop = 2);
// A value handed back by Lua that does not convert is the script's error.
[[noreturn]] void ThrowBadResult(const ArgError& e, std::string_view what);

template <class T>
T ReadValue(lua_State* L, int idx, std::string_view what) {
  try {
    if constexpr (ObjectType<T>) return T(ArgGet<T&>(L, idx));
    else return ArgGet<T>(L, idx);
  } catch (const ArgError& e) {
    ThrowBadResult(e, what);
  }
}

template <class T>
T Ref::As() const {
  lua_State* L = State();
  if (!L) ThrowClosed();
  StackGuard guard(L);
  Push(L);
  return ReadValue<T>(L, -1, "value");
}

template <class V>
V Table::Get(std::string_view key) const {
  lua_State* L = State();
  if (!L) ThrowClosed();
  StackGuard guard(L);
  Push(L);
  lua_pushlstring(L, key.data(), key.size());
  lua_gettable(L, -2);
  return ReadValue<V>(L, -1, key);
}

template <class V>
void Table::Set(std::string_view key, const V& value) const {
  lua_State* L = State();
  if (!L) ThrowClosed();
  StackGuard guard(L);
  Push(L);
  lua_pushlstring(L, key.data(), key.size());
  PushResult<const V&>(L, value);
  lua_settable(L, -3);
}

template <class V>
V Table::Get(lua_Integer index) const {
  lua_State* L = State();
  if (!L) ThrowClosed();
  StackGuard guard(L);
  Push(L);
  lua_geti(L, -1, index);
  return ReadValue<V>(L, -1, "[" + std::to_string(index) + "]");
}

template <class V>
void Table::Set(lua_Integer index, const V& value) const {
  lua_State* L = State();
  if (!L) ThrowClosed();
  StackGuard guard(L);
  Push(L);
  PushResult<const V&>(L, value);
  lua_seti(L, -2, index);
}

template <class R>
struct CallResult {
  static constexpr int kCount = 1;
  static R Read(lua_State* L, int first) { return ReadValue<R>(L, first, "result"); }
};
template <>
struct CallResult<void> {
  static constexpr int kCount = 0;
  static void Read(lua_State*, int) {}
};
template <>
struct CallResult<std::vector<Ref>> {
  static constexpr int kCount = LUA_MULTRET;
  static std::vector<Ref> Read(lua_State* L, int first) {
    std::vector<Ref> out;
    for (int i = first, top = lua_gettop(L); i <= top; ++i) out.push_back(Ref::FromStack(L, i));
    return out;
  }
};
template <class... E>
struct CallResult<std::tuple<E...>> {
  static constexpr int kCount = sizeof...(E);
  static std::tuple<E...> Read(lua_State* L, int first) {
    return [&]<size_t... I>(std::index_sequence<I...>) {
      return std::tuple<E...>{ReadValue<E>(L, first + static_cast<int>(I), "result")...};
    }(std::index_sequence_for<E...>{});
  }
};

template <class R, class... A>
R Function::Call(A&&... args) const {
  if (!slot_) throw LuaError("call of an empty Lua function handle");
  lua_State* L = core_->L;
  if (!L) ThrowClosed();
  // Timed only while a watchdog is on; the usual path carries no scope to unwind.
  if (core_->clock) [[unlikely]] {
    CallScope scope(*core_);
    return CallOn<R>(L, std::forward<A>(args)...);
  }
  return CallOn<R>(L, std::forward<A>(args)...);
}

template <class R, class... A>
R Function::CallOn(lua_State* L, A&&... args) const {
  constexpr int kArgs = static_cast<int>(sizeof...(A));
  constexpr int kResults = CallResult<R>::kCount;
  if constexpr (kResults == LUA_MULTRET) {
    StackGuard guard(L);
    int base = guard.Top();
    lua_rawgeti(L, LUA_REGISTRYINDEX, core_->tracebackRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    (PushResult<A&&>(L, std::forward<A>(args)), ...);
    ProtectedCall(L, base, kArgs, kResults);
    return CallResult<R>::Read(L, base + 2);
  } else {
    // The hot path. Called from native code that Lua is not running, the
    // handler Env keeps at the bottom of the stack is index 1; inside a C
    // function called from Lua it is pushed as a light C function. Either
    // way the stack needs neither reading nor restoring beyond what the call pushed.
    const bool kept = lua_tocfunction(L, 1) == &TracebackHandler;
    if (!kept) lua_pushcfunction(L, &TracebackHandler);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    (PushResult<A&&>(L, std::forward<A>(args)), ...);
    if (lua_pcall(L, kArgs, kResults, kept ? 1 : -(kArgs + 2)) != LUA_OK) ThrowCallError(L, kept ? 1 : 2);
    const int below = kept ? 0 : 1;
    if constexpr (kResults == 0) {
      if (below) lua_pop(L, 1);
    } else {
      struct Pop {
        lua_State* L;
        int n;
        ~Pop() { lua_pop(L, n); }
      } pop{L, kResults + below};
      return CallResult<R>::Read(L, lua_absindex(L, -kResults));
    }
  }
}

template <class... A>
Coroutine::Result Coroutine::Resume(A&&... args) const {
  [[maybe_unused]] lua_State* co = Thread();
  (PushResult<A&&>(co, std::forward<A>(args)), ...);
  return ResumeWith(static_cast<int>(sizeof...(A)));
}

}  // namespace bc::lua
