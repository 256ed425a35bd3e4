#pragma once
// The names scripts reach in the core, as a standard for luacheck: every
// class table, its static members, enumeration values, module functions and,
// through static properties, the members of the objects they hold. Made from
// the recorded reference, so `boardcore check` knows exactly what the
// registrations give.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bc::lua {

class Env;

// A name and what may follow it after a dot.
struct CheckedName {
  std::map<std::string, CheckedName, std::less<>> fields;
  bool readOnly = true;
  bool otherFields = false;  // its members are not known here (a plain table, a string, any value)
};

struct LuacheckStandard {
  std::map<std::string, CheckedName, std::less<>> globals;  // the core's global tables
  // Standard-library functions the sandbox leaves out ("os.execute"); empty for trusted scripts.
  std::vector<std::string> removed;
  // Parameters the core passes to script-table functions ("fsm", "self"): a
  // function written to the contract need not use them all.
  std::vector<std::string> contractParameters;
};

// What `env`'s registrations recorded, with the global tables that its machine
// holds (a type that only describes objects, such as a list, is no global).
// Throws std::logic_error for a machine that keeps no reference texts.
LuacheckStandard BuildLuacheckStandard(const Env& env, bool sandboxed);

// A luacheck configuration: `stds.boardcore`, `std = "lua54+boardcore"`, the
// sandbox's removals and the contract parameters' allowance.
std::string RenderLuacheckStandard(const LuacheckStandard& standard);

// The name at a dotted path ("Engine.Time"), or null when the standard lacks it;
// a name with other fields answers for any path below it.
const CheckedName* FindCheckedName(const LuacheckStandard& standard, std::string_view dotted);

// The member names known below `dotted` (the globals for an empty path).
std::vector<std::string> KnownMembers(const LuacheckStandard& standard, std::string_view dotted);

}  // namespace bc::lua
