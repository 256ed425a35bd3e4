/*
 * Fetches required functions and tables from script values, turning each absence into a
 * MissingFunction that names the caller, so a faulty script is reported by the step that needed
 * it.
 */
#include "script/script_call.h"

#include <fmt/format.h>

namespace bc::script {

bc::lua::Function RequiredFunction(const bc::lua::Table& table, std::string_view name, std::string_view caller) {
  if (!table || !table.IsTable())
    throw MissingFunction(fmt::format("{}: no script table to call the required function '{}' on", caller, name));
  bc::lua::Function fn = table.GetFunction(name);
  if (!fn) throw MissingFunction(fmt::format("{}: the script table has no function '{}' (required)", caller, name));
  return fn;
}

bc::lua::Table RequireTable(const bc::lua::Ref& userData, std::string_view caller) {
  if (userData.IsTable()) return bc::lua::Table(userData);
  // Indexed by Lua's type codes, from 0 for nil to 8 for thread, so the order must not change. A
  // code outside that range, such as -1 for no value, prints as "value".
  static constexpr const char* kNames[] = {"nil", "boolean", "light userdata", "number", "string",
                                           "table", "function", "userdata", "thread"};
  const int type = userData.Type();
  const char* got = type >= 0 && type < 9 ? kNames[type] : "value";
  throw MissingFunction(fmt::format("{}: the user data must be a Lua table, got {}", caller, got));
}

}  // namespace bc::script
