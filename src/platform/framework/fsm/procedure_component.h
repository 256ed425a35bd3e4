#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/core/framework_component.h"
#include "platform/framework/fsm/procedure_base.h"

namespace bc::framework {

class FsmComponent;

// Runs the procedure state machine. The start scene lists the available
// procedure types and the entrance; the machine "procedure" is built from
// them before the first frame and entered at the end of the first frame.
class ProcedureComponent : public FrameworkComponent {
 public:
  static constexpr std::string_view kFsmName = "procedure";

  const std::vector<std::string>& AvailableProcedureTypeNames() const { return m_AvailableProcedureTypeNames; }
  void SetAvailableProcedureTypeNames(std::vector<std::string> names) { m_AvailableProcedureTypeNames = std::move(names); }
  const std::string& EntranceProcedureTypeName() const { return m_EntranceProcedureTypeName; }
  void SetEntranceProcedureTypeName(std::string name) { m_EntranceProcedureTypeName = std::move(name); }

  // The machine whose current state is the current procedure: the start-up
  // machine, or one that replaced it (UseProcedureFsm).
  Fsm* ProcedureFsm() const { return Machine(); }
  ProcedureBase* CurrentProcedure() const;
  double CurrentProcedureTime() const { return Machine() ? Machine()->CurrentStateTime() : 0; }
  bool HasProcedure(std::string_view name) const { return Machine() && Machine()->HasState(name); }
  ProcedureBase* GetProcedure(std::string_view name) const;
  template <class T>
  T* GetProcedure() const {
    return Machine() ? Machine()->GetState<T>() : nullptr;
  }

  // Creates a machine named `fsmName` over `procedures` (OnInit runs for each
  // in order), makes it the procedure machine and starts it at `entrance`.
  Fsm& StartProcedures(std::string fsmName, std::vector<std::unique_ptr<ProcedureBase>> procedures,
                       std::string_view entrance);
  // One procedure per state name, built in list order (several of one class
  // are told apart by name), started at the first. An existing machine of that
  // name is refused before anything is built.
  Fsm& StartProcedures(std::string fsmName, const std::vector<std::string>& stateNames,
                       const ProcedureTypes::Factory& create);
  // The same with a registered procedure type (ProcedureTypes).
  Fsm& StartProcedures(std::string fsmName, const std::vector<std::string>& stateNames,
                       std::string_view procedureType);

  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  FsmComponent& Fsms() const;
  bool HasFsmNamed(std::string_view name) const;

  std::vector<std::string> m_AvailableProcedureTypeNames;
  std::string m_EntranceProcedureTypeName;
  // Null once the machine is destroyed (by the state-machine component or a script).
  Fsm* Machine() const { return fsmAlive_.expired() ? nullptr : fsm_; }
  void SetMachine(Fsm* fsm) {
    fsm_ = fsm;
    fsmAlive_ = fsm ? fsm->LifetimeToken() : std::weak_ptr<void>();
  }

  Fsm* fsm_ = nullptr;
  std::weak_ptr<void> fsmAlive_;
  bool entered_ = false;
};

}  // namespace bc::framework
