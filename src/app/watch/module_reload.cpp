#include "app/watch/module_reload.h"

#include <map>
#include <unordered_set>

#include "platform/lua/sandbox/lua_chunks.h"

namespace bc::app {
namespace {

int Traceback(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  luaL_traceback(L, L, message ? message : luaL_tolstring(L, 1, nullptr), 1);
  return 1;
}

std::string SourceOf(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TFUNCTION || lua_iscfunction(L, idx)) return {};
  lua_Debug ar;
  lua_pushvalue(L, idx);
  lua_getinfo(L, ">S", &ar);
  return ar.source ? ar.source : "";
}

// One swap: the old functions' local variables by name, the new functions to
// join to them, and a table on the stack keeping the old functions alive.
class Swap {
 public:
  Swap(lua_State* L, std::string chunkName) : L_(L), chunkName_(std::move(chunkName)) {
    lua_newtable(L_);
    holders_ = lua_gettop(L_);
    lua_newtable(L_);
    newFunctions_ = lua_gettop(L_);
    lua_newtable(L_);
    replaced_ = lua_gettop(L_);
  }

  // Replaces the functions of the table at oldIdx by those of the table at newIdx, recursively.
  void Tables(int oldIdx, int newIdx) {
    if (lua_rawequal(L_, oldIdx, newIdx) || !seenTables_.insert(lua_topointer(L_, newIdx)).second) return;
    luaL_checkstack(L_, 8, "reloading a module");
    lua_pushnil(L_);
    while (lua_next(L_, newIdx)) {
      const int key = lua_gettop(L_) - 1, value = lua_gettop(L_);
      lua_pushvalue(L_, key);
      lua_rawget(L_, oldIdx);
      const int old = lua_gettop(L_);
      if (lua_rawequal(L_, old, value)) {
        // the same object in both versions (another module's table or function): nothing to swap
      } else if (lua_type(L_, value) == LUA_TFUNCTION) {
        if (lua_type(L_, old) == LUA_TFUNCTION) {
          Gather(old, SourceOf(L_, old));
          lua_pushvalue(L_, old);
          lua_pushvalue(L_, value);
          lua_rawset(L_, replaced_);
        }
        if (SourceOf(L_, value) == chunkName_) {
          lua_pushvalue(L_, value);
          lua_rawseti(L_, newFunctions_, static_cast<lua_Integer>(lua_rawlen(L_, newFunctions_)) + 1);
        }
        Set(oldIdx, key, value);
        ++functions_;
      } else if (lua_type(L_, value) == LUA_TTABLE && lua_type(L_, old) == LUA_TTABLE) {
        Tables(old, value);
      } else if (lua_isnil(L_, old)) {
        Set(oldIdx, key, value);  // a member the old version did not have
      }
      lua_settop(L_, value - 1);
    }
  }

  // Points the new functions' local variables at the old ones of the same name.
  void Join() {
    // Joining may swap a local table's functions, which adds to the list.
    for (lua_Integer i = 1; i <= static_cast<lua_Integer>(lua_rawlen(L_, newFunctions_)); ++i) {
      lua_rawgeti(L_, newFunctions_, i);
      JoinFunction(lua_gettop(L_));
      lua_pop(L_, 1);
    }
  }

  // Native objects keep the functions they call as registry references (a
  // procedure's OnUpdate, a channel helper's OnPacket): those to a replaced
  // function now hold the new one.
  void RepointReferences() {
    lua_pushnil(L_);
    while (lua_next(L_, LUA_REGISTRYINDEX)) {
      if (lua_type(L_, -1) == LUA_TFUNCTION && lua_isinteger(L_, -2)) {
        lua_pushvalue(L_, -1);
        if (lua_rawget(L_, replaced_) == LUA_TFUNCTION) {
          lua_pushvalue(L_, -3);
          lua_insert(L_, -2);
          lua_rawset(L_, LUA_REGISTRYINDEX);  // an existing key: the traversal goes on
        } else {
          lua_pop(L_, 1);
        }
      }
      lua_pop(L_, 1);
    }
  }

  size_t Functions() const { return functions_; }

 private:
  void Set(int table, int key, int value) {
    lua_pushvalue(L_, key);
    lua_pushvalue(L_, value);
    lua_rawset(L_, table);
  }

  // Calls visit(function, name, index, value) for each upvalue of the function
  // at fn that is not a function of `source`; those are walked in turn, each once.
  template <class Visit>
  void EachUpvalue(int fn, const std::string& source, std::unordered_set<const void*>& seen, const Visit& visit) {
    if (!seen.insert(lua_topointer(L_, fn)).second) return;
    luaL_checkstack(L_, 4, "reloading a module");
    for (int n = 1;; ++n) {
      const char* name = lua_getupvalue(L_, fn, n);
      if (!name) break;
      const int value = lua_gettop(L_);
      if (lua_type(L_, value) == LUA_TFUNCTION) {
        if (SourceOf(L_, value) == source) EachUpvalue(value, source, seen, visit);
      } else {
        visit(fn, name, n, value);
      }
      lua_settop(L_, value - 1);
    }
  }

  // The old function's upvalues, and those of the local functions it calls,
  // as long as they come from the same file.
  void Gather(int fn, const std::string& source) {
    if (source.empty()) return;
    EachUpvalue(fn, source, seenOld_, [this](int owner, const char* name, int n, int) {
      if (!*name || cells_.count(name)) return;
      lua_pushvalue(L_, owner);
      const auto slot = static_cast<lua_Integer>(lua_rawlen(L_, holders_)) + 1;
      lua_rawseti(L_, holders_, slot);
      cells_.emplace(name, std::make_pair(slot, n));
    });
  }

  void JoinFunction(int fn) {
    EachUpvalue(fn, chunkName_, seenNew_, [this](int owner, const char* name, int n, int value) {
      auto cell = cells_.find(name);
      if (cell == cells_.end()) return;
      lua_rawgeti(L_, holders_, cell->second.first);
      const int holder = lua_gettop(L_);
      // A local table of functions (the table a channel helper was given) is swapped like the module's own.
      if (lua_type(L_, value) == LUA_TTABLE) {
        lua_getupvalue(L_, holder, cell->second.second);
        if (lua_type(L_, -1) == LUA_TTABLE) Tables(lua_gettop(L_), value);
        lua_pop(L_, 1);
      }
      lua_upvaluejoin(L_, owner, n, holder, cell->second.second);
    });
  }

  lua_State* L_;
  std::string chunkName_;
  int holders_ = 0, newFunctions_ = 0, replaced_ = 0;  // replaced_: old function -> new
  std::map<std::string, std::pair<lua_Integer, int>> cells_;  // name -> (holder slot, upvalue index)
  std::unordered_set<const void*> seenTables_, seenOld_, seenNew_;
  size_t functions_ = 0;
};

}  // namespace

ReloadResult ReloadModule(lua_State* L, const std::string& module, std::string_view source, const std::string& chunkName) {
  ReloadResult result;
  const int top = lua_gettop(L);
  luaL_checkstack(L, 12, "reloading a module");
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, module.c_str());
  const int old = lua_gettop(L);
  if (!lua_istable(L, old)) {
    result.wasLoaded = !lua_isnil(L, old);
    result.error = lua_isnil(L, old) ? "module '" + module + "' is not loaded yet: it is read when first required"
                                     : "module '" + module + "' returned a " + luaL_typename(L, old) +
                                           ", not a table: only a module table can be reloaded in place";
    lua_settop(L, top);
    return result;
  }
  lua_pushcfunction(L, &Traceback);
  const int traceback = lua_gettop(L);
  if (bc::lua::LoadText(L, source, chunkName.c_str()) != LUA_OK) {
    result.error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "the chunk does not compile";
    lua_settop(L, top);
    return result;
  }
  // As require runs it: the module's name and where it was found.
  lua_pushstring(L, module.c_str());
  lua_pushstring(L, chunkName.c_str() + (chunkName.starts_with('@') ? 1 : 0));
  if (lua_pcall(L, 2, 1, traceback) != LUA_OK) {
    result.error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "the chunk raised a non-string error";
    lua_settop(L, top);
    return result;
  }
  const int fresh = lua_gettop(L);
  if (!lua_istable(L, fresh)) {
    result.error = std::string("the new version returned ") + (lua_isnil(L, fresh) ? "nothing" : luaL_typename(L, fresh)) +
                   ", not a module table";
    lua_settop(L, top);
    return result;
  }
  Swap swap(L, chunkName);
  swap.Tables(old, fresh);
  swap.Join();
  swap.RepointReferences();
  result.reloaded = true;
  result.functions = swap.Functions();
  lua_settop(L, top);
  return result;
}

}  // namespace bc::app
