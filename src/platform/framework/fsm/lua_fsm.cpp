/*
 * Exposes state machines and procedures to scripts. A script gets a machine from the state-machine
 * component or the procedure component, then moves it by state name, as the typed C++ overloads
 * have no counterpart here. The bindings keep no state: they forward to the C++ classes, whose
 * exceptions enforce the rules on unknown names, double starts and machines already shut down. The
 * one binding that creates a machine is StartProcedures.
 */
#include "platform/framework/lua_framework_internal.h"

#include <stdexcept>
#include <string>

#include "platform/framework/fsm/fsm_component.h"
#include "platform/framework/fsm/procedure_component.h"

namespace bc::framework {

void RegisterFrameworkFsmBindings(bc::lua::Env& env) {
  DeferClass<FsmState>(env, "Framework.FsmState", [](Class<FsmState>& cls) {
    // StateName is bound for reading only; SetStateName is not offered, so scripts cannot rename a
    // state even before it joins a machine.
    cls
      .Summary("A state of a state machine, known by its state name.")
      .Property("StateName", [](const FsmState& s) { return s.StateName(); })
      .Doc("The name the state is registered under in its machine.")
      .Method("ChangeState", [](FsmState& s, Fsm* fsm, std::string name) {
        // The machine arrives as a pointer that may be null, so it is checked before the
        // dereference below.
        if (!fsm) throw std::invalid_argument("no state machine given");
        // The state only forwards the call. The one that leaves is fsm's current state, whichever
        // state the script called this on.
        s.ChangeState(*fsm, name);
      })
      .Doc("fsm, stateName", "Changes fsm to its state named stateName: this state leaves, that one enters.");
  });
  DeferClass<ProcedureBase>(env, "Framework.ProcedureBase", [](Class<ProcedureBase>& cls) {
    // ProcedureBase adds no members in C++, so its binding names FsmState as its base and declares
    // nothing but a summary.
    cls.Base<FsmState>().Summary("A state of a procedure machine.");
  });
  DeferClass<Fsm>(env, "Framework.Fsm", [](Class<Fsm>& cls) {
    // After a shutdown CurrentState is null and CurrentStateName is "", but CurrentStateTime keeps
    // its last value because Shutdown does not reset it. ChangeState needs a running machine, so
    // Start must come first.
    cls
      .Summary("A named state machine over a fixed set of named states.")
      .Property("Name", [](const Fsm& f) { return f.Name(); })
      .Doc("The machine's name, unique among machines.")
      .Property("StateCount", &Fsm::StateCount)
      .Doc("How many states the machine holds.")
      .Property("IsRunning", &Fsm::IsRunning)
      .Doc("True once started and until shut down.")
      .Property("CurrentState", [](const Fsm& f) { return f.CurrentState(); })
      .Doc("The current state, nil when not running.")
      .Property("CurrentStateName", &Fsm::CurrentStateName)
      .Doc("The current state's name, \"\" when not running.")
      .Property("CurrentStateTime", &Fsm::CurrentStateTime)
      .Doc("Seconds spent in the current state.")
      .Method("HasState", [](const Fsm& f, std::string name) { return f.HasState(name); })
      .Doc("stateName", "Whether the machine has a state of that name.")
      .Method("GetState", [](const Fsm& f, std::string name) { return f.GetState(name); })
      .Doc("stateName", "The state of that name, or nil.")
      .Method("Start", [](Fsm& f, std::string name) { f.Start(name); })
      .Doc("stateName", "Starts the machine at the named state; an error when running or unknown.")
      .Method("ChangeState", [](Fsm& f, std::string name) { f.ChangeState(name); })
      .Doc("stateName", "Leaves the current state and enters the named one.");
  });
  DeferClass<FsmComponent>(env, "Framework.FsmComponent", [](Class<FsmComponent>& cls) {
    // DestroyFsm runs the OnLeave and OnDestroy callbacks before it returns. If one of them
    // throws, the error reaches the caller although the machine has already been removed.
    Component(cls)
      .Summary("Owns every state machine by name and updates them each frame.")
      .Property("Count", &FsmComponent::Count)
      .Doc("How many machines exist.")
      .Method("HasFsm", [](const FsmComponent& c, std::string n) { return c.HasFsm(n); })
      .Doc("name", "Whether a machine of that name exists.")
      .Method("GetFsm", [](const FsmComponent& c, std::string n) { return c.GetFsm(n); })
      .Doc("name", "The machine of that name, or nil.")
      .Method("DestroyFsm", [](FsmComponent& c, std::string n) { return c.DestroyFsm(n); })
      .Doc("name", "Shuts the machine down and removes it; false when there is none.");
  });
  DeferClass<ProcedureComponent>(env, "Framework.ProcedureComponent", [](Class<ProcedureComponent>& cls) {
    // The two type-name properties hold the start-up settings and do not change when
    // StartProcedures installs another machine. HasProcedure and GetProcedure take state names
    // instead; in the start-up machine both kinds match, since each state there is named after its
    // type.
    Component(cls)
      .Summary("Runs the procedure machine: the start-up one, or one that replaced it.")
      .Property("CurrentProcedure", &ProcedureComponent::CurrentProcedure)
      .Doc("The current procedure of the procedure machine.")
      .Property("CurrentProcedureTime", &ProcedureComponent::CurrentProcedureTime)
      .Doc("Seconds spent in the current procedure.")
      .Property("ProcedureFsm", &ProcedureComponent::ProcedureFsm)
      .Doc("The machine whose current state is the current procedure.")
      .Property("AvailableProcedureTypeNames", [](const ProcedureComponent& c) { return c.AvailableProcedureTypeNames(); })
      .Doc("The start-up procedure types named by the start scene.")
      .Property("EntranceProcedureTypeName", [](const ProcedureComponent& c) { return c.EntranceProcedureTypeName(); })
      .Doc("The start-up procedure entered first.")
      .Method("HasProcedure", [](const ProcedureComponent& c, std::string n) { return c.HasProcedure(n); })
      .Doc("name", "Whether the procedure machine has a procedure of that state name.")
      .Method("GetProcedure", [](const ProcedureComponent& c, std::string n) { return c.GetProcedure(n); })
      .Doc("name", "The procedure of that state name, or nil.")
      .Method("StartProcedures",
              [](ProcedureComponent& c, std::string fsmName, std::vector<std::string> names, std::string type) {
                // The string type selects the overload that looks up a registered procedure type.
                // With names "A" and "B" it builds two states of that one type and enters "A". The
                // address is returned because the component hands back a reference to a machine
                // owned by the manager.
                return &c.StartProcedures(std::move(fsmName), names, type);
              })
      .Doc("fsmName, stateNames, procedureType",
           "Builds one procedure of the registered type per state name over a new machine, makes it the procedure "
           "machine and starts it at the first name; returns the machine.");
  });
}

}  // namespace bc::framework
