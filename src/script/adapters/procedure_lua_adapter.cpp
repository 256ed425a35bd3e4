/*
 * Runs a Lua module as one state of a procedure machine. The constructor executes the module,
 * calls its "new" and keeps the returned table, to which the lifecycle methods then forward.
 * StartLuaProcedure builds such an adapter for each module name and hands them to the framework
 * under one machine name.
 */
#include "script/adapters/procedure_lua_adapter.h"

#include <lua.hpp>

#include <stdexcept>

#include "platform/framework/core/live_components.h"
#include "platform/framework/core/framework_exception.h"
#include "platform/framework/fsm/procedure_component.h"
#include "script/lua_component.h"
#include "script/script_call.h"
#include "platform/lua/strict/near_miss_callbacks.h"

namespace bc::script {

namespace {

// Executes the module and returns its first result, which must be a table; further results are
// ignored.
bc::lua::Table RunModule(const std::string& name) {
  auto* lua = bc::framework::LiveComponents::Get<LuaComponent>();
  if (!lua) throw bc::framework::FrameworkException("not load lua componment");
  auto results = lua->DoString(name, true);
  if (results.empty() || !results.front().IsTable())
    throw std::runtime_error("ProcedureLuaAdapter " + name + ": the module must return a table");
  // Kept where require keeps modules: require(name) gives the same table, and a reload (--watch) finds it.
  lua_State* L = lua->GetEnv().State();
  // Stack after the lookup: the loaded-modules table, then the entry or nil. Pushing the module on
  // top puts the loaded table at -3, and lua_setfield pops the module again. Both branches
  // therefore end with two values to pop. An entry that already exists is left as it is.
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  if (lua_getfield(L, -1, name.c_str()) == LUA_TNIL) {
    results.front().Push(L);
    lua_setfield(L, -3, name.c_str());
  }
  lua_pop(L, 2);
  return bc::lua::Table(results.front());
}

}  // namespace

ProcedureLuaAdapter::ProcedureLuaAdapter(std::string luaModuleName) {
  // The runtime is checked before the name is taken, so nothing is half made.
  if (!bc::framework::LiveComponents::Get<LuaComponent>())
    throw bc::framework::FrameworkException("not load lua componment");
  SetStateName(luaModuleName);
  bc::lua::Table module = RunModule(luaModuleName);
  const std::string caller = "ProcedureLuaAdapter " + luaModuleName;
  // The script gets this adapter while scriptEnv is still unbound, so "new" can store the pointer
  // but ScriptEnv() does not yet give its table. Taking the results as a list lets the check below
  // tell an empty return from a wrong type.
  auto made = CallRequired<std::vector<bc::lua::Ref>>(module, "new", caller, this);
  if (made.empty() || !made.front().IsTable())
    throw std::runtime_error(caller + ": the module's \"new\" must return a table");
  scriptEnv = bc::lua::Table(made.front());
  bc::lua::WarnNearMissCallbacks(scriptEnv, "ProcedureLuaAdapter");
  // Read once, after "new" has returned: an OnUpdate assigned to the table later is not called.
  onUpdate = scriptEnv.GetFunction("OnUpdate");
}

void ProcedureLuaAdapter::OnInit(bc::framework::Fsm& fsm) {
  ProcedureBase::OnInit(fsm);
  CallOptional(scriptEnv, "OnInit", scriptEnv, &fsm);
}

void ProcedureLuaAdapter::OnEnter(bc::framework::Fsm& fsm) {
  ProcedureBase::OnEnter(fsm);
  CallOptional(scriptEnv, "OnEnter", scriptEnv, &fsm);
}

void ProcedureLuaAdapter::OnUpdate(bc::framework::Fsm& fsm, double elapseSeconds, double realElapseSeconds) {
  ProcedureBase::OnUpdate(fsm, elapseSeconds, realElapseSeconds);
  CallIfSet(onUpdate, scriptEnv, &fsm, elapseSeconds, realElapseSeconds);
}

// The script leaves before the framework does, so it still sees its machine as it was.
void ProcedureLuaAdapter::OnLeave(bc::framework::Fsm& fsm, bool isShutdown) {
  CallOptional(scriptEnv, "OnLeave", scriptEnv, &fsm, isShutdown);
  ProcedureBase::OnLeave(fsm, isShutdown);
}

void ProcedureLuaAdapter::OnDestroy(bc::framework::Fsm& fsm) {
  // The framework's step comes first here, the reverse of OnLeave.
  ProcedureBase::OnDestroy(fsm);
  CallOptional(scriptEnv, "OnDestroy", scriptEnv, &fsm);
}

void ProcedureComponentExtend::StartLuaProcedure(bc::framework::ProcedureComponent& procedure,
                                                 const std::vector<std::string>& luaProcedures) {
  // Each name serves twice, as the module to run and as the state's name, so scripts refer to a
  // procedure by its module name.
  procedure.StartProcedures(kFsmName, luaProcedures,
                            [](const std::string& name) { return std::make_unique<ProcedureLuaAdapter>(name); });
}

}  // namespace bc::script
