#include "platform/lua/runtime/deferred_classes.h"

#include <stdexcept>
#include <string>

#include "platform/lua/runtime/lua_env.h"
#include "platform/lua/strict/strict_tables.h"

namespace bc::lua {
namespace {

std::string_view ParentOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(0, dot);
}

std::string_view LeafOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// Leaves the table at the dotted path `parent` on the stack; "": the globals.
void PushParent(lua_State* L, std::string_view parent) {
  if (parent.empty()) lua_pushglobaltable(L);
  else PushGlobalPath(L, parent);
}

const char kPlaceholderKey = 0;  // registry: the metatable every placeholder shares

// The placeholder at 1 becomes its class table, with the class's metatable;
// an error building it raises in Lua, after the C++ frames are gone.
void BuildPlaceholder(lua_State* L) {
  std::string failure;
  try {
    Env::From(L).BuildPlaceholder(lua_topointer(L, 1));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) luaL_error(L, "building a class: %s", failure.c_str());
}

// Each does what the class table would have done, once it is one.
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

int PlaceholderNext(lua_State* L) {
  lua_settop(L, 2);
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

int PlaceholderPairs(lua_State* L) {  // (placeholder)
  BuildPlaceholder(L);
  lua_settop(L, 1);
  if (luaL_getmetafield(L, 1, "__pairs") != LUA_TNIL) {
    lua_pushvalue(L, 1);
    lua_call(L, 1, 3);
    return 3;
  }
  lua_pushcfunction(L, &PlaceholderNext);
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

}  // namespace

bool IsPlaceholder(lua_State* L, int idx) {
  if (!lua_istable(L, idx) || !lua_getmetatable(L, idx)) return false;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kPlaceholderKey);
  const bool is = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return is;
}

void BuildPlaceholderAt(lua_State* L, int idx) {
  if (IsPlaceholder(L, idx)) Env::From(L).BuildPlaceholder(lua_topointer(L, idx));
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
  // A name a table already holds (an enumeration registered below it first)
  // becomes the class table at once, as it would have.
  const std::string_view leaf = LeafOf(name);
  PushParent(L_, ParentOf(name));
  lua_pushlstring(L_, leaf.data(), leaf.size());
  if (lua_rawget(L_, -2) != LUA_TNIL) return step(L_, full);
  lua_pop(L_, 1);
  lua_pushlstring(L_, leaf.data(), leaf.size());
  lua_newtable(L_);
  PushPlaceholderMetatable(L_);
  lua_setmetatable(L_, -2);
  const void* placeholder = lua_topointer(L_, -1);
  lua_pushvalue(L_, -1);
  const int ref = luaL_ref(L_, LUA_REGISTRYINDEX);
  lua_rawset(L_, -3);  // raw: the table may already refuse unknown names
  waiting_.push_back({full, key, &type, {}, placeholder, ref});
  waiting_.back().steps.push_back(std::move(step));
  classesByTypeInfo_.clear();  // a type missed before may be this class now
}

void Env::BuildWaiting(size_t index) {
  WaitingClass w = std::move(waiting_[index]);
  waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(index));
  StackGuard guard(L_);
  // The class is built into its placeholder, which registration finds at its
  // name: put back for the while if a script has put something else there.
  const std::string_view leaf = LeafOf(w.name);
  PushParent(L_, ParentOf(w.name));
  const int parent = lua_gettop(L_);
  lua_pushlstring(L_, leaf.data(), leaf.size());
  lua_rawget(L_, parent);
  int displaced = LUA_NOREF;
  if (lua_topointer(L_, -1) != w.placeholder) {
    displaced = luaL_ref(L_, LUA_REGISTRYINDEX);
    lua_pushlstring(L_, leaf.data(), leaf.size());
    lua_rawgeti(L_, LUA_REGISTRYINDEX, w.placeholderRef);
    lua_rawset(L_, parent);
  }
  luaL_unref(L_, LUA_REGISTRYINDEX, w.placeholderRef);
  for (ClassStep& step : w.steps) step(L_, w.name);
  if (displaced != LUA_NOREF) {
    lua_pushlstring(L_, leaf.data(), leaf.size());
    lua_rawgeti(L_, LUA_REGISTRYINDEX, displaced);
    lua_rawset(L_, parent);
    luaL_unref(L_, LUA_REGISTRYINDEX, displaced);
  }
  // What the build made after SealCoreTables (constant tables) is sealed as it would have been.
  auto it = tables_.find(w.key);
  if (!coreSealed_ || it == tables_.end()) return;
  lua_rawgeti(L_, LUA_REGISTRYINDEX, it->second.classTable);
  SealTablesIn(L_, -1, w.name);
}

void Env::BuildPlaceholder(const void* table) {
  for (size_t i = 0; i < waiting_.size(); ++i) {
    if (waiting_[i].placeholder != table) continue;
    BuildWaiting(i);
    return;
  }
}

void Env::BuildAllDeferred() const {
  // Building changes what the machine holds, not what it means: a class
  // waiting to be built is already part of it.
  auto* self = const_cast<Env*>(this);
  while (!self->waiting_.empty()) self->BuildWaiting(0);
}

const std::string* Env::KnownClassName(const void* key) const {
  if (auto it = classes_.find(key); it != classes_.end()) return &it->second->name;
  for (const WaitingClass& w : waiting_)
    if (w.key == key) return &w.name;
  return nullptr;
}

}  // namespace bc::lua
