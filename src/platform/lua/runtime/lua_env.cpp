/*
 * Sets up and runs one Lua machine: it opens the libraries, compiles and runs text chunks, answers
 * require and looks up registered classes. The constructor puts the core's address in the state's
 * extra space, so that static callbacks can get from a lua_State back to their Env through From. A
 * require tries built-in modules, then custom loaders, then package.path, and kFileSearcher
 * depends on that order. Lookups by key or type build a waiting class before they answer, so they
 * can run registration code even though they are const.
 */
#include "platform/lua/runtime/lua_env.h"
#include "platform/lua/sandbox/lua_chunks.h"
#include "platform/lua/runtime/lua_watchdog.h"
#include "platform/lua/runtime/lua_memory.h"
#include "platform/lua/sandbox/lua_sandbox.h"
#include "platform/lua/strict/nil_global_hint.h"

#include <algorithm>
#include <sstream>

namespace bc::lua {

// Turns the error value at index 1 into text with a traceback. A value whose __tostring gives a
// string is returned as that string, with no traceback. The debugger hook comes first, while the
// error value is still on top of the stack.
int TracebackHandler(lua_State* L) {
  if (EnvCore& core = CoreOf(L); core.onError) [[unlikely]]
    core.onError(L, core.debugData);
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
    msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  } else if (const std::string hint = NilGlobalHint(L, msg); !hint.empty()) {
    msg = lua_pushfstring(L, "%s%s", msg, hint.c_str());
  }
  // Level 1 leaves this handler itself out of the trace.
  luaL_traceback(L, L, msg, 1);
  return 1;
}

Env::Env(Documentation docs)
    : L_(NewLimitedState()), core_(std::make_shared<EnvCore>()), collectDocs_(docs == Documentation::Collect) {
  if (!L_) throw std::bad_alloc();
  core_->L = L_;
  core_->env = this;
  *static_cast<EnvCore**>(lua_getextraspace(L_)) = core_.get();
  luaL_openlibs(L_);
  lua_pushcfunction(L_, &TracebackHandler);
  core_->tracebackRef = luaL_ref(L_, LUA_REGISTRYINDEX);
  // Stays at the bottom of the stack for the Env's life: calls made from
  // native code that Lua is not running (the frame loop) name it as their
  // handler instead of pushing and popping one each (lua_call.h).
  lua_pushcfunction(L_, &TracebackHandler);
  // Must come before the next call: the file searcher reaches position kFileSearcher only once the
  // list has been shifted.
  InstallSearchers();
  InstallTextOnlyLoading(L_, kFileSearcher);
}

Env::~Env() {
  ForgetInterruptTarget(this);
  {
    // References may be dropped on other threads, so the state pointer is cleared under the mutex.
    std::lock_guard lock(core_->mutex);
    core_->L = nullptr;
    core_->dropped.clear();
  }
  CloseLimitedState(L_);
  core_->clock = nullptr;
  // Cleared only after the close, because finalizers run by lua_close can still call From.
  core_->env = nullptr;
}

Env& Env::From(lua_State* L) { return *CoreOf(L).env; }

void Env::SetDebugHooks(DebugHook onError, DebugHook onResume, void* data) {
  core_->onError = onError;
  core_->onResume = onResume;
  core_->debugData = data;
}

void Env::Sandbox(SandboxOptions options) {
  ApplySandbox(L_, std::move(options));
  // Past the file searcher come the two that load native libraries.
  StackGuard guard(L_);
  lua_getglobal(L_, "package");
  lua_getfield(L_, -1, "searchers");
  // Removes from the end so that the list never has a hole: of six entries, 6 and 5 go and 1 to 4
  // stay.
  for (auto i = static_cast<lua_Integer>(lua_rawlen(L_, -1)); i > kFileSearcher; --i) {
    lua_pushnil(L_);
    lua_rawseti(L_, -2, i);
  }
  sandboxed_ = true;
}

void Env::InstallSearchers() {
  StackGuard guard(L_);
  lua_getglobal(L_, "package");
  lua_getfield(L_, -1, "searchers");
  auto n = static_cast<lua_Integer>(lua_rawlen(L_, -1));
  // Moves the highest entry first so that none is overwritten: with four searchers, 4 goes to 6, 3
  // to 5 and 2 to 4, which frees 2 and 3.
  for (lua_Integer i = n; i >= 2; --i) {
    lua_rawgeti(L_, -1, i);
    lua_rawseti(L_, -2, i + 2);
  }
  lua_pushcfunction(L_, &BuiltinSearcher);
  lua_rawseti(L_, -2, 2);
  lua_pushcfunction(L_, &LoaderSearcher);
  lua_rawseti(L_, -2, 3);
}

// A lone string tells require that nothing was found and joins its error message; a function is
// called with the module name and the second value.
int Env::BuiltinSearcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  Env& env = From(L);
  auto it = env.builtins_.find(name);
  if (it == env.builtins_.end()) {
    lua_pushfstring(L, "no built-in module '%s'", name);
    return 1;
  }
  lua_pushcfunction(L, it->second);
  lua_pushliteral(L, ":built-in:");
  return 2;
}

int Env::LoaderSearcher(lua_State* L) {
  std::string requested = luaL_checkstring(L, 1);
  Env& env = From(L);
  {
    bool failed = false;
    try {
      for (auto& loader : env.loaders_) {
        // A fresh copy for each loader, so that a name rewritten by one that returned nothing does
        // not reach the next.
        std::string name = requested;
        std::optional<std::string> bytes = loader(name);
        if (!bytes) continue;
        std::string chunkName = "@" + name;
        if (LoadText(L, *bytes, chunkName.c_str()) != LUA_OK) {
          lua_pushfstring(L, "error loading module '%s' from file '%s':\n\t%s", requested.c_str(), name.c_str(),
                          lua_tostring(L, -1));
          // A module that was found but does not compile ends the search with an error; later
          // loaders are not asked.
          failed = true;
          break;
        }
        lua_pushstring(L, name.c_str());
        return 2;
      }
    } catch (const std::exception& e) {
      lua_pushfstring(L, "error loading module '%s': %s", requested.c_str(), e.what());
      failed = true;
    }
    if (!failed) {
      lua_pushfstring(L, "no module '%s' from the custom loaders", requested.c_str());
      return 1;
    }
  }
  return lua_error(L);
}

void Env::AddBuiltin(const std::string& name, lua_CFunction opener) { builtins_[name] = opener; }

void Env::AddLoader(Loader loader) { loaders_.push_back(std::move(loader)); }

std::vector<Ref> Env::DoString(std::string_view code, std::string_view chunkName) {
  StackGuard guard(L_);
  int base = guard.Top();
  lua_rawgeti(L_, LUA_REGISTRYINDEX, core_->tracebackRef);
  std::string name(chunkName);
  if (LoadText(L_, code, name.c_str()) != LUA_OK) {
    std::string msg = lua_tostring(L_, -1);
    throw LuaError(msg);
  }
  CallScope scope(*core_);
  ProtectedCall(L_, base, 0, LUA_MULTRET);
  // The handler still sits at base + 1, so three results put the top at base + 4 and the count
  // passed below is 3.
  std::vector<Ref> results;
  // Registry slots allocate: the results are referenced under protection (lua_call.h).
  Protect(L_, lua_gettop(L_) - base - 1, [&](lua_State* S) {
    for (int i = 2, top = lua_gettop(S); i <= top; ++i) results.push_back(Ref::FromStack(S, i));
  });
  return results;
}

Table Env::Globals() const {
  Table t;
  Protect(L_, [&](lua_State* S) {
    lua_pushglobaltable(S);
    t = Table(Ref::FromStack(S, -1));
  });
  return t;
}

// Creating the table and referencing it both allocate, and a memory error outside a protected call
// would end in the panic handler.
Table Env::NewTable() const {
  Table t;
  Protect(L_, [&](lua_State* S) {
    lua_newtable(S);
    t = Table(Ref::FromStack(S, -1));
  });
  return t;
}

void Env::Step() { core_->ReleaseDropped(); }

void Env::FullGc() { lua_gc(L_, LUA_GCCOLLECT, 0); }

// A class still waiting is built when native code first needs it: finding a
// class is never a question of whether a script reached it yet.
ClassData* Env::FindClass(const void* key) const {
  if (auto it = classes_.find(key); it != classes_.end()) return it->second.get();
  for (size_t i = 0; i < waiting_.size(); ++i) {
    if (waiting_[i].key != key) continue;
    // The lookup starts afresh after the build, so neither the index nor an iterator from before
    // it is used again.
    const_cast<Env*>(this)->BuildWaiting(i);
    return FindClass(key);
  }
  return nullptr;
}

ClassData* Env::FindClassByType(std::type_index type) const {
  if (auto it = classesByType_.find(type); it != classesByType_.end()) return it->second;
  for (size_t i = 0; i < waiting_.size(); ++i) {
    if (std::type_index(*waiting_[i].type) != type) continue;
    const_cast<Env*>(this)->BuildWaiting(i);
    return FindClassByType(type);
  }
  return nullptr;
}

const ClassTables* Env::ClassOfTable(const void* table) const {
  auto it = byClassTable_.find(table);
  return it == byClassTable_.end() ? nullptr : it->second;
}

// Caches by the address of the type_info, null results included, so the cache must be emptied
// whenever a class is added. The slower lookup may itself build a class, which is why the entry is
// inserted only afterwards.
ClassData* Env::FindClassByType(const std::type_info& type) const {
  if (auto it = classesByTypeInfo_.find(&type); it != classesByTypeInfo_.end()) return it->second;
  ClassData* found = FindClassByType(std::type_index(type));
  classesByTypeInfo_.emplace(&type, found);  // a miss too: most pushed objects are of their class's own type
  return found;
}

const std::map<std::string, Env::ClassDoc>& Env::Docs() const {
  if (collectDocs_) BuildAllDeferred();  // a machine without texts has nothing to list
  return docs_;
}

// Creates the entry on first request. The returned reference survives later additions, since a
// std::map does not move its elements.
Env::ClassDoc& Env::DocFor(std::string_view name) {
  auto [it, added] = docs_.try_emplace(std::string(name));
  if (added) it->second.name = std::string(name);
  return it->second;
}

// The search resumes after the inserted name, so a name that contains the mangled text cannot
// loop: a 19-character name put in at 0 continues at 19.
std::string Env::ResolveTypeNames(std::string text) const {
  for (const auto& [type, data] : classesByType_) {
    const std::string mangled = type.name();
    for (size_t at = text.find(mangled); at != std::string::npos; at = text.find(mangled, at + data->name.size()))
      text.replace(at, mangled.size(), data->name);
  }
  return text;
}

}  // namespace bc::lua
