/*
 * Finds functions in a script table whose names are close to, but not among, the names a native
 * owner looks up. RecordScriptTableNames stores the owner's names in the Lua registry;
 * NearMissCallbacks reads them back, compares the table's function fields with them and returns
 * the texts, and WarnNearMissCallbacks passes those to the sink. An owner without recorded names
 * gives no warnings, so recording has to come first. The two registry tables belong to one Lua
 * state, while the sink is shared by the whole process.
 */
#include "platform/lua/strict/near_miss_callbacks.h"

#include <atomic>
#include <cstdio>

#include "platform/lua/strict/nearest_name.h"

namespace bc::lua {
namespace {

// The addresses of these two objects are the registry keys, so their equal values do not matter.
const char kNamesKey = 0;    // registry: owner -> sequence of the names it looks up
const char kCheckedKey = 0;  // registry: weak-keyed, script table -> {owner = true}

void DefaultSink(const std::string& text) { std::fprintf(stderr, "warning: %s\n", text.c_str()); }
std::atomic<WarningSink> g_sink{&DefaultSink};

// Leaves the registry table under `key` on the stack, made with `mode` when missing.
void PushRegistryTable(lua_State* L, const char* key, const char* mode) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  if (mode) {
    lua_createtable(L, 0, 1);
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
  }
  // rawsetp pops the copy, which leaves the original on the stack for the caller.
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

// True the first time the table at idx is looked at for `owner`.
bool FirstLook(lua_State* L, int idx, std::string_view owner) {
  // Weak keys let a script table be collected although it has been looked at. idx must be
  // absolute, since the pushes here shift relative indices.
  PushRegistryTable(L, &kCheckedKey, "k");
  lua_pushvalue(L, idx);
  if (lua_rawget(L, -2) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    // The inner table is pushed a second time because rawset pops it as the value; the first one
    // stays on top for the owner lookup below.
    lua_pushvalue(L, idx);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  lua_pushlstring(L, owner.data(), owner.size());
  const bool first = lua_rawget(L, -2) == LUA_TNIL;
  lua_pop(L, 1);
  if (first) {
    lua_pushlstring(L, owner.data(), owner.size());
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
  }
  lua_pop(L, 2);
  return first;
}

std::vector<std::string> NamesOf(lua_State* L, std::string_view owner) {
  std::vector<std::string> names;
  PushRegistryTable(L, &kNamesKey, nullptr);
  lua_pushlstring(L, owner.data(), owner.size());
  if (lua_rawget(L, -2) == LUA_TTABLE) {
    for (lua_Integer i = 1, n = static_cast<lua_Integer>(lua_rawlen(L, -1)); i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      names.emplace_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 2);
  return names;
}

}  // namespace

void RecordScriptTableNames(lua_State* L, std::string_view owner, const std::vector<std::string>& names) {
  PushRegistryTable(L, &kNamesKey, nullptr);
  lua_pushlstring(L, owner.data(), owner.size());
  lua_createtable(L, static_cast<int>(names.size()), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    lua_pushstring(L, names[i].c_str());
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

std::vector<std::string> NearMissCallbacks(lua_State* L, int idx, std::string_view owner) {
  std::vector<std::string> warnings;
  idx = lua_absindex(L, idx);
  if (lua_type(L, idx) != LUA_TTABLE) return warnings;
  const std::vector<std::string> known = NamesOf(L, owner);
  // The empty test comes first: a table seen before its owner's names are recorded is not marked,
  // and can still be examined later.
  if (known.empty() || !FirstLook(L, idx, owner)) return warnings;
  std::string list;
  for (const auto& k : known) list += (list.empty() ? "" : ", ") + k;
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    // Testing the key's type first also protects the traversal: lua_tostring would turn a number
    // key into a string in place and confuse lua_next.
    if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION) {
      const std::string field = lua_tostring(L, -2);
      if (auto nearest = NearestName(field, known)) {
        // NearestName skips an equal name and may still offer another. With "OnOpen" and
        // "OnOpened" both known, the field "OnOpen" is two edits from the second, so only this
        // check keeps it from being reported.
        bool exact = false;
        for (const auto& k : known) exact = exact || k == field;
        if (!exact)
          warnings.push_back("the script table given to " + std::string(owner) + " has a function '" + field +
                             "' that it never calls (did you mean '" + *nearest + "'?); it calls " + list);
      }
    }
    lua_pop(L, 1);
  }
  return warnings;
}

void SetWarningSink(WarningSink sink) { g_sink.store(sink ? sink : &DefaultSink); }

void WarnNearMissCallbacks(const Table& table, std::string_view owner) {
  lua_State* L = table.State();
  if (!L) return;
  table.Push(L);
  // The texts are complete and the table is popped before the sink runs.
  const std::vector<std::string> warnings = NearMissCallbacks(L, -1, owner);
  lua_pop(L, 1);
  for (const auto& w : warnings) g_sink.load()(w);
}

}  // namespace bc::lua
