/*
 * Turns Lua values into short texts and JSON items that a client can open level by level, and
 * writes new values back. Describing a value also keeps it if it has children: its reference is
 * its 1-based position in `entries_`, and the same number is its key in one registry table. A
 * scope keeps only a thread and a level, so its frame is looked up again on each request. Children
 * and Set both work from the flat key, value list PushChildList makes. Code the values bring
 * along, such as getters and metamethods, may run on the way.
 */
#include "app/debug/lua/lua_variables.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/lua/lua_class.h"
#include "platform/lua/runtime/deferred_classes.h"
#include "script/console/value_printer.h"

namespace bc::app::debug {
namespace {

// An editor opening a table of a million entries gets the first of them.
constexpr int kMaxChildren = 2000;
constexpr size_t kMaxStringShown = 2000;
// One line per value: nested tables open in the editor, not in the text.
const bc::script::PrintOptions kShown{1, 6, 80};

// False for an empty string, so an empty key is shown in brackets. The casts matter: the <cctype>
// functions are undefined for the negative values a plain char may hold.
bool IsIdentifier(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string Quote(std::string_view s) { return bc::script::QuoteString(s.data(), s.size(), kMaxStringShown); }

// luaL_tolstring may call a `__tostring` that raises, so it is wrapped as a C function that
// lua_pcall can run.
int ToStringThunk(lua_State* L) {
  luaL_tolstring(L, 1, nullptr);
  return 1;
}

// tostring under protection: a __tostring that raises is shown, not raised.
std::string SafeToString(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  lua_pushcfunction(L, &ToStringThunk);
  lua_pushvalue(L, idx);
  if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
    std::string error = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "an error";
    lua_pop(L, 1);
    return "<tostring failed: " + error + ">";
  }
  std::string text = lua_tostring(L, -1);
  lua_pop(L, 1);
  return text;
}

std::string Scalar(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(L, idx) ? "true" : "false";
    case LUA_TNUMBER: {
      // lua_tostring turns a number into a string in its own stack slot, so it gets a copy. Set
      // still uses a key after KeyName has named it, and 1 turned into "1" would be another key.
      lua_pushvalue(L, idx);
      std::string text = lua_tostring(L, -1);
      lua_pop(L, 1);
      return text;
    }
    case LUA_TSTRING: {
      size_t n = 0;
      const char* s = lua_tolstring(L, idx, &n);
      return Quote(std::string_view(s, n));
    }
    default: return {};
  }
}

// The name an entry is shown under: `name`, `[1]`, `["two words"]`.
std::string KeyName(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  if (lua_type(L, idx) == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    std::string_view key(s, n);
    return IsIdentifier(key) ? std::string(key) : "[" + Quote(key) + "]";
  }
  const std::string scalar = Scalar(L, idx);
  return "[" + (scalar.empty() ? SafeToString(L, idx) : scalar) + "]";
}

bool HasMetaField(lua_State* L, int idx, const char* field) {
  // luaL_getmetafield pushes nothing when it finds nothing, so only a found field is popped.
  if (luaL_getmetafield(L, idx, field) == LUA_TNIL) return false;
  lua_pop(L, 1);
  return true;
}

// A bound native class keeps its methods and property getters in the first
// upvalue of its __index; the getters are the userdata among them.
bool PushMembers(lua_State* L, int idx) {
  if (luaL_getmetafield(L, idx, "__index") == LUA_TNIL) return false;
  // Both failures leave just the `__index` value to pop, as lua_getupvalue pushes nothing when
  // there is no such upvalue. On success exactly one table is left pushed; on failure the stack is
  // as it was.
  if (!lua_iscfunction(L, -1) || !lua_getupvalue(L, -1, 1)) {
    lua_pop(L, 1);
    return false;
  }
  lua_remove(L, -2);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

bool Expandable(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  switch (lua_type(L, idx)) {
    case LUA_TTABLE: {
      // An empty table with a metatable still opens, because PushChildList adds the metatable as
      // an entry of its own.
      if (lua_getmetatable(L, idx)) {
        lua_pop(L, 1);
        return true;
      }
      lua_pushnil(L);
      if (!lua_next(L, idx)) return false;
      lua_pop(L, 2);
      return true;
    }
    case LUA_TUSERDATA: {
      // `__pairs` is tried before the bound members, in the same order as in PushChildList; the
      // two must agree on what can be opened.
      if (HasMetaField(L, idx, "__pairs")) return true;
      if (!PushMembers(L, idx)) return false;
      lua_pop(L, 1);
      return true;
    }
    default: return false;
  }
}

// (object, list): appends key, value pairs as the object's __pairs gives them.
int CollectPairs(lua_State* L) {
  // Runs under lua_pcall, as `__pairs` and its iterator may raise. The list is the caller's own
  // table, filled in place, so nothing is returned.
  luaL_getmetafield(L, 1, "__pairs");
  lua_pushvalue(L, 1);
  lua_call(L, 1, 3);  // iterator, state, control at 3, 4, 5
  for (int n = 0; n < kMaxChildren; ++n) {
    lua_pushvalue(L, 3);
    lua_pushvalue(L, 4);
    lua_pushvalue(L, 5);
    lua_call(L, 2, 2);
    if (lua_isnil(L, -2)) break;
    // The new key becomes the next control value, and the pair is then stored from the top down:
    // for n = 0 the value goes to slot 2 and the key to slot 1.
    lua_pushvalue(L, -2);
    lua_replace(L, 5);
    lua_rawseti(L, 2, 2 * n + 2);
    lua_rawseti(L, 2, 2 * n + 1);
  }
  return 0;
}

// This and SetThunk go through metamethods, which may raise, so they are called with lua_pcall.
int GetThunk(lua_State* L) {  // (object, key)
  lua_gettable(L, 1);
  return 1;
}

int SetThunk(lua_State* L) {  // (object, key, value)
  lua_settable(L, 1);
  return 0;
}

// Pushes a list {k1, v1, k2, v2, ...} of the value's children at `idx`.
void PushChildList(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  lua_newtable(L);
  const int list = lua_gettop(L);
  int n = 0;
  if (lua_type(L, idx) == LUA_TTABLE) {
    bc::lua::BuildPlaceholderAt(L, idx);  // a class not built yet shows as built
    lua_pushnil(L);
    // The limit is tested first: once it is reached lua_next is not called, and the last key stays
    // on the stack. When lua_next itself ends the loop, it has already popped the key.
    while (n < kMaxChildren && lua_next(L, idx)) {
      // Stores a copy of the key, since lua_next needs the original on top to go on from.
      lua_pushvalue(L, -2);
      lua_rawseti(L, list, 2 * n + 1);
      lua_rawseti(L, list, 2 * n + 2);
      ++n;
    }
    if (n == kMaxChildren) lua_pop(L, 1);  // the key lua_next left
    if (lua_getmetatable(L, idx)) {
      lua_pushliteral(L, "(metatable)");
      lua_rawseti(L, list, 2 * n + 1);
      lua_rawseti(L, list, 2 * n + 2);
    }
    return;
  }
  if (HasMetaField(L, idx, "__pairs")) {
    lua_pushcfunction(L, &CollectPairs);
    lua_pushvalue(L, idx);
    lua_pushvalue(L, list);
    if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
      // lua_pcall left the message on top. With the name pushed above it, the two writes take
      // first the name, then the message.
      lua_pushliteral(L, "(fields)");
      lua_rawseti(L, list, 1);
      lua_rawseti(L, list, 2);  // the error message
    }
    return;
  }
  if (!PushMembers(L, idx)) return;
  const int members = lua_gettop(L);
  std::vector<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, members)) {
    // Besides choosing the getters, this keeps lua_tostring off number keys, which it would
    // convert in place and so confuse lua_next. The getters run only after the walk, in sorted
    // order.
    if (bc::lua::IsAccessor(lua_type(L, -1)) && lua_type(L, -2) == LUA_TSTRING)
      names.emplace_back(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    if (n >= kMaxChildren) break;
    lua_pushstring(L, name.c_str());
    lua_rawseti(L, list, 2 * n + 1);
    lua_pushcfunction(L, &GetThunk);
    lua_pushvalue(L, idx);
    lua_pushstring(L, name.c_str());
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
      // A getter that fails (an object already destroyed) shows why.
      lua_pushfstring(L, "<%s>", lua_tostring(L, -1));
      // Drops the raw message from under the new text, so that one value is left to store, as
      // after a getter that worked.
      lua_remove(L, -2);
    }
    lua_rawseti(L, list, 2 * n + 2);
    ++n;
  }
}

}  // namespace

std::string TypeName(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  // A `__name` that is not a string is ignored in favour of Lua's own type name.
  if (luaL_getmetafield(L, idx, "__name") != LUA_TNIL) {
    std::string name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : luaL_typename(L, idx);
    lua_pop(L, 1);
    return name;
  }
  return luaL_typename(L, idx);
}

std::string ValueText(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  // A long string alone is cut too: a variables view shows one line of it.
  if (lua_type(L, idx) == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    return bc::script::QuoteString(s, n, kMaxStringShown);
  }
  try {
    return bc::script::DescribeValue(L, idx, kShown);
  } catch (const std::exception& e) {
    return std::string("<") + e.what() + ">";
  }
}

Variables::Variables(lua_State* main) : main_(main) {
  lua_newtable(main_);
  // The registry table keeps the shown values from being collected while the client may still open
  // them.
  anchor_ = luaL_ref(main_, LUA_REGISTRYINDEX);
}

Variables::~Variables() {
  if (main_) luaL_unref(main_, LUA_REGISTRYINDEX, anchor_);
}

// Both halves of a reference go together: the entries, and the table that holds the values.
// Numbering starts again at 1, so a reference from before must not be used afterwards.
void Variables::Clear() {
  entries_.clear();
  if (!main_) return;
  lua_newtable(main_);
  lua_rawseti(main_, LUA_REGISTRYINDEX, anchor_);
}

int Variables::Scope(ScopeKind kind, lua_State* thread, int level) {
  entries_.push_back({kind, true, thread, level});
  // The size after the push is the 1-based reference, which leaves 0 free to mean that there is
  // nothing to open.
  return static_cast<int>(entries_.size());
}

int Variables::Keep(lua_State* L, int idx) {
  if (!Expandable(L, idx)) return 0;
  idx = lua_absindex(L, idx);
  // Only `isScope` being false matters here; the other fields are fillers. The entry is added
  // first so that its number can serve as the key in the registry table. A value described twice
  // gets two references.
  entries_.push_back({ScopeKind::Locals, false, nullptr, 0});
  const int ref = static_cast<int>(entries_.size());
  lua_rawgeti(L, LUA_REGISTRYINDEX, anchor_);
  lua_pushvalue(L, idx);
  lua_rawseti(L, -2, ref);
  lua_pop(L, 1);
  return ref;
}

void Variables::PushKept(lua_State* L, int ref) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, anchor_);
  lua_rawgeti(L, -1, ref);
  lua_remove(L, -2);
}

const Variables::Entry& Variables::Find(int ref) const {
  if (ref < 1 || ref > static_cast<int>(entries_.size()))
    throw std::runtime_error("variablesReference " + std::to_string(ref) +
                             " is not known (references last until the scripts run on)");
  return entries_[static_cast<size_t>(ref - 1)];
}

nlohmann::json Variables::Describe(lua_State* L, int idx, const std::string& name) {
  // Each call resolves `idx` anew, so a relative index such as -1 relies on the stack being as
  // high after each call as before it.
  return {{"name", name}, {"value", ValueText(L, idx)}, {"type", TypeName(L, idx)}, {"variablesReference", Keep(L, idx)}};
}

void Variables::PushScopeTable(lua_State* runner, const Entry& e) {
  lua_Debug ar;
  if (lua_getstack(e.thread, e.level, &ar) && lua_getinfo(e.thread, "f", &ar)) {
    lua_xmove(e.thread, runner, 1);
    // Looks for the `_ENV` the frame's function was closed over. A function that uses no globals
    // has none, and then, as for a frame that is gone, the global table is pushed instead. Either
    // way `runner` gains one value.
    for (int i = 1; const char* name = lua_getupvalue(runner, -1, i); ++i) {
      if (std::string_view(name) == "_ENV") {
        lua_remove(runner, -2);
        return;
      }
      lua_pop(runner, 1);
    }
    lua_pop(runner, 1);
  }
  lua_pushglobaltable(runner);
}

nlohmann::json Variables::Children(lua_State* runner, int ref) {
  // A copy, not a reference: Describe may add to `entries_` through Keep, and a growing vector
  // moves its elements.
  const Entry e = Find(ref);
  nlohmann::json out = nlohmann::json::array();
  const int top = lua_gettop(runner);
  if (e.isScope && e.scope != ScopeKind::Globals) {
    lua_Debug ar;
    if (!lua_getstack(e.thread, e.level, &ar)) throw std::runtime_error("the frame of this scope has returned");
    if (e.scope == ScopeKind::Locals) {
      for (int i = 1; const char* name = lua_getlocal(e.thread, &ar, i); ++i) {
        std::string n = name;
        if (e.thread != runner) lua_xmove(e.thread, runner, 1);
        // Lua gives its internal slots names that start with a parenthesis, such as `(temporary)`;
        // these are left out. Locals stay in slot order and are not sorted.
        if (n.front() != '(') out.push_back(Describe(runner, -1, n));
        lua_pop(runner, 1);
      }
    } else {
      lua_getinfo(e.thread, "f", &ar);
      if (e.thread != runner) lua_xmove(e.thread, runner, 1);
      for (int i = 1; const char* name = lua_getupvalue(runner, -1, i); ++i) {
        // Upvalues of C functions have an empty name. `_ENV` is skipped here, as the globals have
        // a scope of their own.
        std::string n = *name ? name : "?";
        if (n != "_ENV") out.push_back(Describe(runner, -1, n));
        lua_pop(runner, 1);
      }
    }
    lua_settop(runner, top);
    return out;
  }
  if (e.isScope) PushScopeTable(runner, e);
  else PushKept(runner, ref);
  const int value = lua_gettop(runner);
  PushChildList(runner, value);
  const int list = lua_gettop(runner);
  struct Child {
    bool number;
    double n;
    std::string name;
    nlohmann::json item;
  };
  std::vector<Child> children;
  for (lua_Integer i = 1;; i += 2) {
    // Only a nil key ends the list. A getter that returned nil leaves a hole in a value slot, and
    // that entry is still shown.
    if (lua_rawgeti(runner, list, i) == LUA_TNIL) {
      lua_pop(runner, 1);
      break;
    }
    lua_rawgeti(runner, list, i + 1);
    const bool number = lua_type(runner, -2) == LUA_TNUMBER;
    const double n = number ? lua_tonumber(runner, -2) : 0;
    std::string name = KeyName(runner, -2);
    if (name == "[\"(metatable)\"]") name = "(metatable)";
    children.push_back({number, n, name, Describe(runner, -1, name)});
    lua_pop(runner, 2);
  }
  // Numbers come first, by value, then the rest by shown name: 10, "b", 2, "a" become `[2]`,
  // `[10]`, `a`, `b`.
  std::stable_sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
    if (a.number != b.number) return a.number;
    return a.number ? a.n < b.n : a.name < b.name;
  });
  for (auto& c : children) out.push_back(std::move(c.item));
  lua_settop(runner, top);
  return out;
}

nlohmann::json Variables::Set(lua_State* runner, int ref, const std::string& name) {
  const Entry e = Find(ref);
  const int value = lua_gettop(runner);
  const int top = value - 1;
  // Takes the new value and all work above it off `runner` on each way out, throws included.
  // Results are described before it runs.
  struct Restore {
    lua_State* L;
    int top;
    ~Restore() { lua_settop(L, top); }
  } restore{runner, top};
  if (e.isScope && e.scope != ScopeKind::Globals) {
    lua_Debug ar;
    if (!lua_getstack(e.thread, e.level, &ar)) throw std::runtime_error("the frame of this scope has returned");
    if (e.scope == ScopeKind::Locals) {
      int found = 0;  // the last of a name is the one in scope
      for (int i = 1; const char* n = lua_getlocal(e.thread, &ar, i); ++i) {
        if (name == n) found = i;
        lua_pop(e.thread, 1);
      }
      if (!found) throw std::runtime_error("no local '" + name + "' in this frame");
      // A copy is pushed because lua_setlocal pops what it assigns, from the stack of the thread
      // that owns the frame; the original is still needed for the description.
      lua_pushvalue(runner, value);
      if (e.thread != runner) lua_xmove(runner, e.thread, 1);
      lua_setlocal(e.thread, &ar, found);
    } else {
      lua_getinfo(e.thread, "f", &ar);
      if (e.thread != runner) lua_xmove(e.thread, runner, 1);
      const int fn = lua_gettop(runner);
      int found = 0;
      for (int i = 1; const char* n = lua_getupvalue(runner, fn, i); ++i) {
        if (name == n) found = i;
        lua_pop(runner, 1);
      }
      if (!found) throw std::runtime_error("no upvalue '" + name + "' in this frame's function");
      lua_pushvalue(runner, value);
      // Closures that share this upvalue see the new value too.
      lua_setupvalue(runner, fn, found);
    }
    return Describe(runner, value, name);
  }
  if (e.isScope) PushScopeTable(runner, e);
  else PushKept(runner, ref);
  const int object = lua_gettop(runner);
  if (lua_type(runner, object) == LUA_TTABLE && IsIdentifier(name)) {
    lua_pushstring(runner, name.c_str());  // also a global or field not there yet
  } else {
    PushChildList(runner, object);
    const int list = lua_gettop(runner);
    bool found = false;
    // Turns a shown name back into the real key. For {"a", "b"} and `[2]`, slot 1 gives `[1]` and
    // is popped, then slot 3 gives `[2]` and the number 2 stays on top. `(metatable)`, as Children
    // shows it, matches nothing and is refused.
    for (lua_Integer i = 1; !found && lua_rawgeti(runner, list, i) != LUA_TNIL; i += 2) {
      if (KeyName(runner, -1) == name) found = true;
      else lua_pop(runner, 1);
    }
    if (!found) throw std::runtime_error("'" + name + "' is not a member of this value");
  }
  const int key = lua_gettop(runner);
  lua_pushcfunction(runner, &SetThunk);
  lua_pushvalue(runner, object);
  lua_pushvalue(runner, key);
  lua_pushvalue(runner, value);
  if (lua_pcall(runner, 3, 0, 0) != LUA_OK)
    throw std::runtime_error(lua_type(runner, -1) == LUA_TSTRING ? lua_tostring(runner, -1) : "the assignment failed");
  // Reads the child back, since a setter or `__newindex` may have stored something else. If
  // reading fails, the value assigned is described.
  lua_pushcfunction(runner, &GetThunk);
  lua_pushvalue(runner, object);
  lua_pushvalue(runner, key);
  if (lua_pcall(runner, 2, 1, 0) != LUA_OK) lua_pushvalue(runner, value);
  return Describe(runner, -1, name);
}

}  // namespace bc::app::debug
