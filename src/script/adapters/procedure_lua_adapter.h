#pragma once
#include <string>
#include <vector>

#include "platform/framework/fsm/procedure_base.h"
#include "platform/lua/lua_binding.h"

namespace bc::framework {
class ProcedureComponent;
}

namespace bc::script {

// A procedure whose lifecycle is a Lua table's. Its state name is the Lua
// module it was built from, so one machine holds many of this one class.
class ProcedureLuaAdapter : public bc::framework::ProcedureBase {
 public:
  // Runs the module, calls its "new" with this adapter and keeps the table it
  // returns. Throws when there is no Lua runtime or the module does not fit.
  explicit ProcedureLuaAdapter(std::string luaModuleName);

  const bc::lua::Table& ScriptEnv() const { return scriptEnv; }

  void OnInit(bc::framework::Fsm& fsm) override;
  void OnEnter(bc::framework::Fsm& fsm) override;
  void OnUpdate(bc::framework::Fsm& fsm, double elapseSeconds, double realElapseSeconds) override;
  void OnLeave(bc::framework::Fsm& fsm, bool isShutdown) override;
  void OnDestroy(bc::framework::Fsm& fsm) override;

  std::string ClassName() const override { return "ProcedureLuaAdapter"; }

 private:
  // Taken once: it runs every frame.
  bc::lua::Function onUpdate;
  bc::lua::Table scriptEnv;
};

// Scripts' entry to their own procedures.
class ProcedureComponentExtend {
 public:
  static constexpr const char* kFsmName = "lua";

  // Builds one adapter per module name, in order, over a new machine "lua" and
  // starts it at the first. Refused when the list is empty or "lua" exists.
  static void StartLuaProcedure(bc::framework::ProcedureComponent& procedure, const std::vector<std::string>& luaProcedures);
};

}  // namespace bc::script
