#include "platform/lua/runtime/deferred_classes.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/lua/runtime/lua_env.h"
#include "platform/lua/strict/strict_tables.h"

namespace bc::lua {
namespace {

std::string_view ParentOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(0, dot);
}

// Builds the class `table`.`key` when one waits; an error building it raises
// in Lua, after the C++ frames are gone.
bool BuildNamed(lua_State* L, const char* table, int keyIdx) {
  if (lua_type(L, keyIdx) != LUA_TSTRING) return false;
  size_t n = 0;
  const char* key = lua_tolstring(L, keyIdx, &n);
  std::string failure;
  try {
    return Env::From(L).BuildDeferredIn(table, std::string_view(key, n));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  luaL_error(L, "building %s.%s: %s", table, key, failure.c_str());
  return false;
}

// Whether `name` is `table`.`leaf`: a read that misses asks this of every
// waiting class, so it builds no string.
bool NamedIn(std::string_view name, std::string_view table, std::string_view leaf) {
  return name.size() == table.size() + 1 + leaf.size() && name.starts_with(table) && name[table.size()] == '.' &&
         name.ends_with(leaf);
}

bool Sealed(lua_State* L) { return lua_toboolean(L, lua_upvalueindex(2)); }

std::vector<std::string> KnownIn(lua_State* L, const char* table) {
  std::vector<std::string> known;
  AppendStringKeys(L, 1, known);
  Env::From(L).AppendDeferredNames(table, known);
  return known;
}

// Upvalues: the table's dotted name and whether it is sealed.
int DeferringIndex(lua_State* L) {  // (table, key)
  const char* table = lua_tostring(L, lua_upvalueindex(1));
  if (BuildNamed(L, table, 2)) {
    lua_settop(L, 2);
    lua_rawget(L, 1);
    return 1;
  }
  if (!Sealed(L)) return lua_pushnil(L), 1;
  RaiseUnknownMember(L, table, 2, KnownIn(L, table), false);
}

// Setting a waiting name replaces the class, as it would once built: built
// first, so native code still finds its tables.
int DeferringNewIndex(lua_State* L) {  // (table, key, value)
  const char* table = lua_tostring(L, lua_upvalueindex(1));
  if (BuildNamed(L, table, 2) || !Sealed(L)) {
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
  }
  RaiseUnknownMember(L, table, 2, KnownIn(L, table), true);
}

int DeferringNext(lua_State* L) {
  lua_settop(L, 2);
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

// pairs lists every class, as when all were built at registration.
int DeferringPairs(lua_State* L) {  // (table)
  const char* table = lua_tostring(L, lua_upvalueindex(1));
  std::string failure;
  try {
    Env::From(L).BuildDeferredIn(table);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) return luaL_error(L, "building the classes of %s: %s", table, failure.c_str());
  lua_pushcfunction(L, &DeferringNext);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

// The metatable of the table at idx and its __index, pushed, when they are a deferring table's.
bool PushDeferringIndex(lua_State* L, int idx) {
  if (!lua_istable(L, idx) || !lua_getmetatable(L, idx)) return false;
  if (lua_getfield(L, -1, "__index") == LUA_TFUNCTION && lua_tocfunction(L, -1) == &DeferringIndex) return true;
  lua_pop(L, 2);
  return false;
}

// A class table holding waiting classes (Engine.Coroutine in Engine) lists
// them to pairs as well; its __index and __newindex build them (lua_class.cpp).
bool GiveClassTablePairs(lua_State* L, int idx, std::string_view name) {
  lua_getmetatable(L, idx);
  if (lua_getfield(L, -1, "__pairs") == LUA_TNIL) {
    lua_pushlstring(L, name.data(), name.size());
    lua_pushcclosure(L, &DeferringPairs, 1);
    lua_setfield(L, -3, "__pairs");
  }
  lua_pop(L, 2);
  return true;
}

// A class waiting at the top of the globals is a placeholder there: an empty
// table whose first use builds the class into it. The globals keep no
// metatable, so a read of a name scripts never set costs what it did.
const char kPlaceholderKey = 0;  // registry: the metatable every placeholder shares

// The placeholder at 1 becomes its class table, with the class's metatable.
void BuildPlaceholder(lua_State* L) {
  std::string failure;
  try {
    Env::From(L).BuildPlaceholder(lua_topointer(L, 1));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) luaL_error(L, "building a class: %s", failure.c_str());
}

int PlaceholderIndex(lua_State* L) {  // (placeholder, key)
  BuildPlaceholder(L);
  lua_settop(L, 2);
  lua_gettable(L, 1);
  return 1;
}

int PlaceholderNewIndex(lua_State* L) {  // (placeholder, key, value)
  BuildPlaceholder(L);
  lua_settop(L, 3);
  lua_settable(L, 1);
  return 0;
}

int PlaceholderCall(lua_State* L) {  // (placeholder, args...)
  BuildPlaceholder(L);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int PlaceholderPairs(lua_State* L) {  // (placeholder)
  BuildPlaceholder(L);
  lua_settop(L, 1);
  if (luaL_getmetafield(L, 1, "__pairs") != LUA_TNIL) {
    lua_pushvalue(L, 1);
    lua_call(L, 1, 3);
    return 3;
  }
  lua_pushcfunction(L, &DeferringNext);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

void PushPlaceholderMetatable(lua_State* L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kPlaceholderKey) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 4);
  const luaL_Reg fns[] = {{"__index", &PlaceholderIndex},
                          {"__newindex", &PlaceholderNewIndex},
                          {"__call", &PlaceholderCall},
                          {"__pairs", &PlaceholderPairs},
                          {nullptr, nullptr}};
  luaL_setfuncs(L, fns, 0);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kPlaceholderKey);
}

bool IsPlaceholder(lua_State* L, int idx) {
  if (!lua_istable(L, idx) || !lua_getmetatable(L, idx)) return false;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kPlaceholderKey);
  const bool is = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return is;
}

}  // namespace

bool MakeDeferring(lua_State* L, int idx, std::string_view name) {
  idx = lua_absindex(L, idx);
  if (lua_getmetatable(L, idx)) {
    lua_pop(L, 1);
    return IsDeferring(L, idx);
  }
  lua_createtable(L, 0, 3);
  lua_pushlstring(L, name.data(), name.size());
  lua_pushboolean(L, 0);
  lua_pushcclosure(L, &DeferringIndex, 2);
  lua_setfield(L, -2, "__index");
  lua_pushlstring(L, name.data(), name.size());
  lua_pushboolean(L, 0);
  lua_pushcclosure(L, &DeferringNewIndex, 2);
  lua_setfield(L, -2, "__newindex");
  lua_pushlstring(L, name.data(), name.size());
  lua_pushcclosure(L, &DeferringPairs, 1);
  lua_setfield(L, -2, "__pairs");
  lua_setmetatable(L, idx);
  return true;
}

bool IsDeferring(lua_State* L, int idx) {
  if (!PushDeferringIndex(L, idx)) return false;
  lua_pop(L, 2);
  return true;
}

void SealDeferring(lua_State* L, int idx) {
  if (!PushDeferringIndex(L, idx)) return;
  lua_pushboolean(L, 1);
  lua_setupvalue(L, -2, 2);
  lua_getfield(L, -2, "__newindex");
  lua_pushboolean(L, 1);
  lua_setupvalue(L, -2, 2);
  lua_pop(L, 3);
}

void BuildDeferredClassesIn(lua_State* L, int idx) {
  Env& env = Env::From(L);
  if (IsPlaceholder(L, idx)) env.BuildPlaceholder(lua_topointer(L, idx));
  if (const ClassTables* t = lua_istable(L, idx) ? env.ClassOfTable(lua_topointer(L, idx)) : nullptr)
    return env.BuildDeferredIn(t->data->name);
  if (!PushDeferringIndex(L, idx)) return;
  lua_getupvalue(L, -1, 1);
  const std::string table = lua_tostring(L, -1);
  lua_pop(L, 3);
  env.BuildDeferredIn(table);
}

bool BuildDeferredMember(lua_State* L, std::string_view table, int keyIdx) {
  return BuildNamed(L, std::string(table).c_str(), keyIdx);
}

void Env::DeferClass(const void* key, const std::type_info& type, std::string_view name, ClassStep step) {
  StackGuard guard(L_);
  const std::string full(name);
  if (tables_.contains(key)) return step(L_, full);
  for (WaitingClass& w : waiting_) {
    if (w.key != key) continue;
    if (w.name != name) throw std::logic_error("class " + w.name + " registered again as " + full);
    w.steps.push_back(std::move(step));
    return;
  }
  // Built at once where no table of ours would notice a script reaching it:
  // a table with a metatable of someone else's, or a name a table already holds.
  const std::string_view parent = ParentOf(name);
  if (parent.empty()) {
    lua_pushglobaltable(L_);
    lua_pushlstring(L_, full.data(), full.size());
    if (lua_rawget(L_, -2) != LUA_TNIL) return step(L_, full);
    lua_pop(L_, 1);
    lua_pushlstring(L_, full.data(), full.size());
    lua_newtable(L_);
    PushPlaceholderMetatable(L_);
    lua_setmetatable(L_, -2);
    const void* placeholder = lua_topointer(L_, -1);
    lua_pushvalue(L_, -1);
    const int ref = luaL_ref(L_, LUA_REGISTRYINDEX);
    lua_rawset(L_, -3);
    waiting_.push_back({full, key, &type, {}, placeholder, ref});
    waiting_.back().steps.push_back(std::move(step));
    classesByTypeInfo_.clear();
    return;
  }
  const auto waits = [&](std::string_view n) {
    return std::any_of(waiting_.begin(), waiting_.end(), [&](const WaitingClass& w) { return w.name == n; });
  };
  bool defer = !parent.empty();
  if (defer && waits(parent)) {
    // In a class that waits too: its table takes this one in when built (BuildWaiting).
  } else if (defer) {
    PushGlobalPath(L_, parent);
    lua_pushlstring(L_, full.data() + parent.size() + 1, full.size() - parent.size() - 1);
    defer = lua_rawget(L_, -2) == LUA_TNIL &&
            (MakeDeferring(L_, -2, parent) || (ClassOfTable(lua_topointer(L_, -2)) && GiveClassTablePairs(L_, -2, parent)));
  }
  if (!defer) return step(L_, full);
  waiting_.push_back({full, key, &type, {}});
  waiting_.back().steps.push_back(std::move(step));
  classesByTypeInfo_.clear();  // a type missed before may be this class now
}

void Env::BuildWaiting(size_t index) {
  WaitingClass w = std::move(waiting_[index]);
  waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(index));
  StackGuard guard(L_);
  int displaced = LUA_NOREF;  // what a script put in the placeholder's place
  if (w.placeholder) {
    // The class is built into its placeholder, wherever scripts keep it now.
    lua_pushglobaltable(L_);
    lua_pushlstring(L_, w.name.data(), w.name.size());
    lua_rawget(L_, -2);
    if (lua_topointer(L_, -1) != w.placeholder) {
      displaced = luaL_ref(L_, LUA_REGISTRYINDEX);
      lua_pushlstring(L_, w.name.data(), w.name.size());
      lua_rawgeti(L_, LUA_REGISTRYINDEX, w.placeholderRef);
      lua_rawset(L_, -3);
    }
    lua_settop(L_, guard.Top());
    luaL_unref(L_, LUA_REGISTRYINDEX, w.placeholderRef);
  }
  for (ClassStep& step : w.steps) step(L_, w.name);
  if (displaced != LUA_NOREF) {
    lua_pushglobaltable(L_);
    lua_pushlstring(L_, w.name.data(), w.name.size());
    lua_rawgeti(L_, LUA_REGISTRYINDEX, displaced);
    lua_rawset(L_, -3);
    luaL_unref(L_, LUA_REGISTRYINDEX, displaced);
    lua_settop(L_, guard.Top());
  }
  auto it = tables_.find(w.key);
  if (it == tables_.end()) return;
  lua_rawgeti(L_, LUA_REGISTRYINDEX, it->second.classTable);
  if (std::any_of(waiting_.begin(), waiting_.end(), [&](const WaitingClass& c) { return ParentOf(c.name) == w.name; }))
    GiveClassTablePairs(L_, -1, w.name);
  if (coreSealed_) SealTablesIn(L_, -1, w.name);
}

void Env::BuildPlaceholder(const void* table) {
  for (size_t i = 0; i < waiting_.size(); ++i) {
    if (waiting_[i].placeholder != table) continue;
    BuildWaiting(i);
    return;
  }
}

bool Env::BuildDeferred(std::string_view name) {
  for (size_t i = 0; i < waiting_.size(); ++i) {
    if (waiting_[i].name != name) continue;
    BuildWaiting(i);
    return true;
  }
  return false;
}

bool Env::BuildDeferredIn(std::string_view table, std::string_view leaf) {
  for (size_t i = 0; i < waiting_.size(); ++i) {
    if (!NamedIn(waiting_[i].name, table, leaf)) continue;
    BuildWaiting(i);
    return true;
  }
  return false;
}

void Env::BuildDeferredIn(std::string_view table) {
  // A build may build others (its bases), anywhere in the list: look again after each.
  for (;;) {
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const WaitingClass& w) { return ParentOf(w.name) == table; });
    if (it == waiting_.end()) return;
    BuildWaiting(static_cast<size_t>(it - waiting_.begin()));
  }
}

void Env::BuildAllDeferred() const {
  // Building changes what the machine holds, not what it means: a class
  // waiting to be built is already part of it.
  auto* self = const_cast<Env*>(this);
  while (!self->waiting_.empty()) self->BuildWaiting(0);
}

void Env::AppendDeferredNames(std::string_view table, std::vector<std::string>& out) const {
  for (const WaitingClass& w : waiting_)
    if (ParentOf(w.name) == table) out.push_back(w.name.substr(table.size() + 1));
}

const std::string* Env::KnownClassName(const void* key) const {
  if (auto it = classes_.find(key); it != classes_.end()) return &it->second->name;
  for (const WaitingClass& w : waiting_)
    if (w.key == key) return &w.name;
  return nullptr;
}

}  // namespace bc::lua
