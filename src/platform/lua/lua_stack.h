/*
 * Gives native types a struct of static functions, chosen at compile time, that push a value on
 * the Lua stack, read it back, test a slot and name the type for messages. Scalars and strings
 * convert directly, while containers, optionals and callbacks go through the conversion of the
 * type they hold, so nested types work by recursion. No state is kept here between calls; the Lua
 * stack is the only thing the conversions share. A vector or map catches an ArgError from one of
 * its elements and hands it on together with the place it came from.
 */
#pragma once
// Conversions between Lua values and native values. Get throws ArgError for a
// value of the wrong type; Is answers without raising (overload resolution).
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/lua/lua_ref.h"

namespace bc::lua {

// Registered classes use the primary template (lua_object.h); everything else
// has a specialization here.
template <class T, class Enable = void>
struct Stack;

// Does not return, so the Get functions below use it as a guard and carry on as if the type were
// right.
[[noreturn]] void ThrowTypeMismatch(lua_State* L, int idx, std::string_view expected);
std::string TypeNameAt(lua_State* L, int idx);

// Covers the integral types, char included. bool has its own conversion because Lua keeps booleans
// apart from numbers.
template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  // An unsigned 64-bit value above the signed maximum reaches Lua as the negative integer with the
  // same bits: 18446744073709551615 is pushed as -1, and Get turns it back.
  static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
  static T Get(lua_State* L, int idx) {
    int isnum = 0;
    // Lua also converts floats with an integral value and numeric strings here, so 3.0 gives 3 and
    // "10" gives 10. 3.5 is a number but fails, which is why the failure branch tells the two
    // errors apart.
    lua_Integer v = lua_tointegerx(L, idx, &isnum);
    if (!isnum) {
      if (lua_type(L, idx) == LUA_TNUMBER) throw ArgError(idx, "number has no integer representation");
      ThrowTypeMismatch(L, idx, "integer");
    }
    // 64-bit values pass as their bits; narrower ones must fit.
    if constexpr (sizeof(T) < sizeof(lua_Integer)) {
      // Without this the cast below would wrap: for uint8_t, 256 would become 0 and -1 would
      // become 255. Both raise instead.
      if (v < static_cast<lua_Integer>(std::numeric_limits<T>::min()) ||
          v > static_cast<lua_Integer>(std::numeric_limits<T>::max()))
        throw ArgError(idx, "value out of range");
    }
    return static_cast<T>(v);
  }
  // Stricter than Get: 3.0 and "10" answer false, so an overload set can tell an integer from a
  // float or a string.
  static bool Is(lua_State* L, int idx) { return lua_isinteger(L, idx); }
  static std::string Name() { return "integer"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static T Get(lua_State* L, int idx) {
    int isnum = 0;
    // Integers and numeric strings are taken too. Narrowing to float may lose precision and is not
    // reported.
    lua_Number v = lua_tonumberx(L, idx, &isnum);
    if (!isnum) ThrowTypeMismatch(L, idx, "number");
    return static_cast<T>(v);
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static std::string Name() { return "number"; }
};

template <>
struct Stack<bool> {
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static bool Get(lua_State* L, int idx) {
    // Lua's truthiness is not applied: nil and 0 raise instead of turning into false and true.
    if (lua_type(L, idx) != LUA_TBOOLEAN) ThrowTypeMismatch(L, idx, "boolean");
    return lua_toboolean(L, idx);
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
  static std::string Name() { return "boolean"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
  using U = std::underlying_type_t<T>;
  static void Push(lua_State* L, T v) { Stack<U>::Push(L, static_cast<U>(v)); }
  // The range check is that of the underlying type, not of the declared enumerators: over uint8_t,
  // 300 raises, but 200 passes even if no enumerator has that value.
  static T Get(lua_State* L, int idx) { return static_cast<T>(Stack<U>::Get(L, idx)); }
  static bool Is(lua_State* L, int idx) { return lua_isinteger(L, idx); }
  static std::string Name() { return "integer"; }
};

inline std::string_view ToStringView(lua_State* L, int idx) {
  // Numbers are accepted, and lua_tolstring then replaces the number in the stack slot with its
  // string. The returned view points into that string, which Lua owns. The Is functions of the
  // string types accept real strings only.
  if (lua_type(L, idx) != LUA_TSTRING && lua_type(L, idx) != LUA_TNUMBER) ThrowTypeMismatch(L, idx, "string");
  size_t len = 0;
  const char* s = lua_tolstring(L, idx, &len);
  return {s, len};
}

template <>
struct Stack<std::string> {
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string Get(lua_State* L, int idx) { return std::string(ToStringView(L, idx)); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::string Name() { return "string"; }
};

// Valid while the Lua value stays on the stack, i.e. for the native call.
template <>
struct Stack<std::string_view> {
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string_view Get(lua_State* L, int idx) { return ToStringView(L, idx); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::string Name() { return "string"; }
};

template <>
struct Stack<const char*> {
  // The text ends at the first zero byte, and a null pointer is pushed as nil.
  static void Push(lua_State* L, const char* v) { lua_pushstring(L, v); }
  // Lua ends its strings with a zero byte, so the data serves as a C string. The pointer has the
  // same lifetime as the string_view form, and a zero inside the string hides what follows it.
  static const char* Get(lua_State* L, int idx) { return ToStringView(L, idx).data(); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::string Name() { return "string"; }
};

// Lets string literals be pushed. There is no Get because a function cannot return an array. The
// array must contain a zero byte, since pushing stops there.
template <size_t N>
struct Stack<char[N]> {
  static void Push(lua_State* L, const char (&v)[N]) { lua_pushstring(L, v); }
  static std::string Name() { return "string"; }
};

// Byte arrays are Lua strings; embedded zeros are kept.
template <>
struct Stack<std::vector<uint8_t>> {
  static void Push(lua_State* L, const std::vector<uint8_t>& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
  }
  static std::vector<uint8_t> Get(lua_State* L, int idx) {
    // Unlike the text types, this refuses numbers, so 12 is not silently taken as the two bytes
    // "12".
    if (lua_type(L, idx) != LUA_TSTRING) ThrowTypeMismatch(L, idx, "string");
    size_t len = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(lua_tolstring(L, idx, &len));
    return {s, s + len};
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::string Name() { return "bytes"; }
};

// Element conversions report which element was wrong.
[[noreturn]] void RethrowAsElementError(int idx, std::string_view where, const ArgError& inner);

// lua_object.h: also pushes engine objects held by pointer as their handles.
template <class R>
int PushResult(lua_State* L, R&& r);

template <class T>
struct Stack<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> {
  static void Push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    lua_Integer i = 1;
    for (const auto& e : v) {
      // Goes through PushResult, not Stack<T>::Push, so that pointers to engine objects become
      // handles. The next line pops the pushed value into the table below it.
      PushResult<const T&>(L, e);
      lua_rawseti(L, -2, i++);
    }
  }
  static std::vector<T> Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) ThrowTypeMismatch(L, idx, "table");
    // Elements are pushed while the table is read, which would shift a relative index: -1 would
    // then mean the element.
    idx = lua_absindex(L, idx);
    std::vector<T> out;
    // The raw length ignores a __len metamethod. In a table with holes Lua may report any border,
    // so elements behind a gap can be left out.
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx));
    out.reserve(static_cast<size_t>(n));
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, i);
      try {
        out.push_back(Stack<T>::Get(L, -1));
      } catch (const ArgError& e) {
        // The inner error refers to slot -1. This passes on the table's own index and the 1-based
        // position: for {1, "x"} read as integers, "[2]".
        RethrowAsElementError(idx, "[" + std::to_string(i) + "]", e);
      }
      lua_pop(L, 1);
    }
    return out;
  }
  // Elements are not looked at, so overloads that differ only in element type both match any
  // table.
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
  static std::string Name() { return Stack<T>::Name() + "[]"; }
};

template <class M>
struct MapStack {
  using K = typename M::key_type;
  using V = typename M::mapped_type;
  static void Push(lua_State* L, const M& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [k, v] : m) {
      Stack<K>::Push(L, k);
      Stack<V>::Push(L, v);
      // A value pushed as nil, such as an empty optional, leaves its key out of the table.
      lua_rawset(L, -3);
    }
  }
  static M Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) ThrowTypeMismatch(L, idx, "table");
    idx = lua_absindex(L, idx);
    M out;
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
      try {
        K k = Stack<K>::Get(L, -2);
        // Different Lua keys can become one native key: with an integer K, 1 and "1" both give 1.
        // The pair visited last wins, and Lua does not define the visiting order.
        out.insert_or_assign(std::move(k), Stack<V>::Get(L, -1));
      } catch (const ArgError& e) {
        lua_pop(L, 2);
        RethrowAsElementError(idx, " key or value", e);
      }
      lua_pop(L, 1);
    }
    return out;
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
  static std::string Name() { return "map<" + Stack<K>::Name() + ", " + Stack<V>::Name() + ">"; }
};
// Only maps with the default comparator, or the default hash and equality, match these two.
template <class K, class V>
struct Stack<std::map<K, V>> : MapStack<std::map<K, V>> {};
template <class K, class V>
struct Stack<std::unordered_map<K, V>> : MapStack<std::unordered_map<K, V>> {};

template <class T>
struct Stack<std::optional<T>> {
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v) Stack<T>::Push(L, *v);
    else lua_pushnil(L);
  }
  static std::optional<T> Get(lua_State* L, int idx) {
    // "None" is an argument the script left out, so trailing optional parameters may be omitted.
    if (lua_isnoneornil(L, idx)) return std::nullopt;
    return Stack<T>::Get(L, idx);
  }
  static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || Stack<T>::Is(L, idx); }
  static std::string Name() { return Stack<T>::Name() + "?"; }
};

template <>
struct Stack<Ref> {
  static void Push(lua_State* L, const Ref& v) { v.Push(L); }
  static Ref Get(lua_State* L, int idx) { return Ref::FromStack(L, idx); }
  // Matches every slot, even a missing argument, so it cannot tell overloads apart.
  static bool Is(lua_State*, int) { return true; }
  static std::string Name() { return "any"; }
};

template <>
struct Stack<Table> {
  static void Push(lua_State* L, const Table& v) { v.Push(L); }
  static Table Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) ThrowTypeMismatch(L, idx, "table");
    return Table(Ref::FromStack(L, idx));
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
  static std::string Name() { return "table"; }
};

// nil gives an empty handle: optional callbacks are skipped by their callers.
template <>
struct Stack<Function> {
  static void Push(lua_State* L, const Function& v) { v.Push(L); }
  static Function Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return {};
    if (lua_type(L, idx) != LUA_TFUNCTION) ThrowTypeMismatch(L, idx, "function");
    return Function(Ref::FromStack(L, idx));
  }
  static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_type(L, idx) == LUA_TFUNCTION; }
  static std::string Name() { return "function"; }
};

template <>
struct Stack<Coroutine> {
  static void Push(lua_State* L, const Coroutine& v) { v.Push(L); }
  static Coroutine Get(lua_State* L, int idx);  // lua_ref.cpp
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTHREAD; }
  static std::string Name() { return "thread"; }
};

// A Lua function as a native callback; it must be called on the main thread.
template <class R, class... A>
struct Stack<std::function<R(A...)>> {
  static std::function<R(A...)> Get(lua_State* L, int idx) {
    Function fn = Stack<Function>::Get(L, idx);
    // Returning an empty std::function keeps nil visible to the caller, who can test the callback
    // before calling it; a wrapper around an empty handle would look callable.
    if (!fn) return {};
    return [fn](A... args) -> R { return fn.template Call<R>(std::forward<A>(args)...); };
  }
  static void Push(lua_State* L, const std::function<R(A...)>& f);  // lua_object.h
  static bool Is(lua_State* L, int idx) { return Stack<Function>::Is(L, idx); }
  static std::string Name() { return "function"; }
};

}  // namespace bc::lua
