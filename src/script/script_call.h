#pragma once
// The native side's calls into script tables. Every call goes through
// bc::lua::Function::Call; these helpers only decide what a missing function
// means: an error naming the function and the caller when it is required, a
// skipped call when it is optional.
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/lua/lua_binding.h"

namespace bc::script {

class MissingFunction : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws MissingFunction when `table` has no function `name`.
bc::lua::Function RequiredFunction(const bc::lua::Table& table, std::string_view name, std::string_view caller);
// An empty handle when absent.
inline bc::lua::Function OptionalFunction(const bc::lua::Table& table, std::string_view name) {
  return table ? table.GetFunction(name) : bc::lua::Function();
}

// Calls `fn` when it is set; an empty handle is skipped.
template <class... A>
void CallIfSet(const bc::lua::Function& fn, A&&... args) {
  if (fn) fn.Call(std::forward<A>(args)...);
}

// Looks `name` up at the time of the call, so a script may add it later.
template <class... A>
void CallOptional(const bc::lua::Table& table, std::string_view name, A&&... args) {
  CallIfSet(OptionalFunction(table, name), std::forward<A>(args)...);
}

// As CallOptional, for callers that must have a table by now: without one the
// call fails (naming the caller) instead of being skipped.
template <class... A>
void CallLookedUp(const bc::lua::Table& table, std::string_view name, std::string_view caller, A&&... args) {
  if (!table) throw MissingFunction(std::string(caller) + ": no script table is bound to call '" + std::string(name) + "' on");
  CallOptional(table, name, std::forward<A>(args)...);
}

// The user data a form or entity was opened with, as its script table;
// throws naming the caller when it is not a table.
bc::lua::Table RequireTable(const bc::lua::Ref& userData, std::string_view caller);

template <class R = void, class... A>
R CallRequired(const bc::lua::Table& table, std::string_view name, std::string_view caller, A&&... args) {
  return RequiredFunction(table, name, caller).template Call<R>(std::forward<A>(args)...);
}

}  // namespace bc::script
