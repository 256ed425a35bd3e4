#pragma once
// Template members of the handles: reading values and calling into Lua.
#include <optional>
#include <tuple>
#include <type_traits>

#include "platform/lua/lua_object.h"

namespace bc::lua {

[[noreturn]] void ThrowClosed();
// The message handler of every native-to-Lua call: the message with the Lua traceback.
int TracebackHandler(lua_State* L);
// Runs the function and arguments pushed above `base + 1` (the traceback
// handler) and throws LuaError on failure, leaving the results on the stack.
void ProtectedCall(lua_State* L, int base, int nargs, int nresults);
// After lua_pcall failed with `status`: pops the message (and the handler
// below it when `pop` is 2), then throws; a memory error gets the place where
// the memory ran out.
[[noreturn]] void ThrowCallError(lua_State* L, int status, int pop = 2);

// Runs body(L) under lua_pcall. Native code that Lua is not running has no
// protection of its own: a push that allocates (a string, a table, a
// registry slot, a new object) would abort the process on a full heap
// instead of failing. A Lua error inside is thrown as LuaError, a memory
// error with its place; a C++ exception from body is rethrown as it was.
// The top `nargs` values are handed to body at indices 2.. and popped.
void RunProtected(lua_State* L, void (*thunk)(lua_State*, void*), void* body, int nargs);
template <class F>
void Protect(lua_State* L, int nargs, F&& body) {
  using B = std::remove_reference_t<F>;
  RunProtected(L, [](lua_State* S, void* b) { (*static_cast<B*>(b))(S); }, &body, nargs);
}
template <class F>
void Protect(lua_State* L, F&& body) {
  Protect(L, 0, std::forward<F>(body));
}

// Values Lua takes without allocating: a call passing only these needs no
// protection for its pushes (the call itself runs under lua_pcall).
template <class T, class D = std::remove_cvref_t<T>>
inline constexpr bool kPushesWithoutAllocating =
    std::is_arithmetic_v<D> || std::is_enum_v<D> || std::is_same_v<D, std::nullptr_t> || std::is_base_of_v<Ref, D>;
// Results read without allocating (a Ref takes a registry slot, a number read
// as a string is converted in place).
template <class R, class D = std::remove_cvref_t<R>>
inline constexpr bool kReadsWithoutAllocating =
    std::is_void_v<D> || std::is_arithmetic_v<D> || std::is_enum_v<D>;
template <class... E>
inline constexpr bool kReadsWithoutAllocating<std::tuple<E...>, std::tuple<E...>> = (kReadsWithoutAllocating<E> && ...);
// A call that failed before the function ran (its arguments could not be
// made): the error names the function, as no script line was running.
[[noreturn]] void ThrowArgumentsError(lua_State* L, int functionRef, const LuaError& e);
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

// Reads and writes run under Protect: keys and values allocate, and a
// metamethod may run script code.
template <class T>
T Ref::As() const {
  lua_State* L = State();
  if (!L) ThrowClosed();
  std::optional<T> out;
  Protect(L, [&](lua_State* S) {
    Push(S);
    out.emplace(ReadValue<T>(S, -1, "value"));
  });
  return std::move(*out);
}

template <class V>
V Table::Get(std::string_view key) const {
  lua_State* L = State();
  if (!L) ThrowClosed();
  std::optional<V> out;
  Protect(L, [&](lua_State* S) {
    Push(S);
    lua_pushlstring(S, key.data(), key.size());
    lua_gettable(S, -2);
    out.emplace(ReadValue<V>(S, -1, key));
  });
  return std::move(*out);
}

template <class V>
void Table::Set(std::string_view key, const V& value) const {
  lua_State* L = State();
  if (!L) ThrowClosed();
  Protect(L, [&](lua_State* S) {
    Push(S);
    lua_pushlstring(S, key.data(), key.size());
    PushResult<const V&>(S, value);
    lua_settable(S, -3);
  });
}

template <class V>
V Table::Get(lua_Integer index) const {
  lua_State* L = State();
  if (!L) ThrowClosed();
  std::optional<V> out;
  Protect(L, [&](lua_State* S) {
    Push(S);
    lua_geti(S, -1, index);
    out.emplace(ReadValue<V>(S, -1, "[" + std::to_string(index) + "]"));
  });
  return std::move(*out);
}

template <class V>
void Table::Set(lua_Integer index, const V& value) const {
  lua_State* L = State();
  if (!L) ThrowClosed();
  Protect(L, [&](lua_State* S) {
    Push(S);
    PushResult<const V&>(S, value);
    lua_seti(S, -2, index);
  });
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
  if constexpr (!(kPushesWithoutAllocating<A> && ...) || !kReadsWithoutAllocating<R>) {
    // Pushes and reads that allocate run inside the protected call, so a full
    // heap is this call's "not enough memory" instead of an abort.
    bool called = false;
    auto run = [&](lua_State* S) {
      const int base = lua_gettop(S);
      lua_rawgeti(S, LUA_REGISTRYINDEX, ref_);
      (PushResult<A&&>(S, std::forward<A>(args)), ...);
      called = true;
      lua_call(S, kArgs, kResults);
      return CallResult<R>::Read(S, base + 1);
    };
    try {
      if constexpr (std::is_void_v<R>) {
        Protect(L, run);
      } else {
        std::optional<R> out;
        Protect(L, [&](lua_State* S) { out.emplace(run(S)); });
        return std::move(*out);
      }
    } catch (const LuaError& e) {
      if (called) throw;
      ThrowArgumentsError(L, ref_, e);
    }
  } else {
    // The hot path. Called from native code that Lua is not running, the
    // handler Env keeps at the bottom of the stack is index 1; inside a C
    // function called from Lua it is pushed as a light C function. Either
    // way the stack needs neither reading nor restoring beyond what the call pushed.
    const bool kept = lua_tocfunction(L, 1) == &TracebackHandler;
    if (!kept) lua_pushcfunction(L, &TracebackHandler);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    (PushResult<A&&>(L, std::forward<A>(args)), ...);
    if (int status = lua_pcall(L, kArgs, kResults, kept ? 1 : -(kArgs + 2)); status != LUA_OK)
      ThrowCallError(L, status, kept ? 1 : 2);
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
  constexpr int kArgs = static_cast<int>(sizeof...(A));
  if constexpr ((kPushesWithoutAllocating<A> && ...)) {
    (PushResult<A&&>(co, std::forward<A>(args)), ...);
  } else {
    // Made on the caller's state under protection, then moved: an error
    // raised on a suspended thread has no handler to go to.
    Protect(State(), [&](lua_State* S) {
      (PushResult<A&&>(S, std::forward<A>(args)), ...);
      lua_xmove(S, co, kArgs);
    });
  }
  return ResumeWith(kArgs);
}

}  // namespace bc::lua
