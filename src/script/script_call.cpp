#include "script/script_call.h"

#include <fmt/format.h>

namespace script {

bc::lua::Function RequiredFunction(const bc::lua::Table& table, std::string_view name, std::string_view caller) {
  if (!table || !table.IsTable())
    throw MissingFunction(fmt::format("{}: no script table to call the required function '{}' on", caller, name));
  bc::lua::Function fn = table.GetFunction(name);
  if (!fn) throw MissingFunction(fmt::format("{}: the script table has no function '{}' (required)", caller, name));
  return fn;
}

}  // namespace script
