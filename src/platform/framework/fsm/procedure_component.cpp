/*
 * Builds procedure machines from registered types and tracks the one in use. Types are registered
 * by name first, then Configure checks the scene's lists against them, Start builds the machine
 * and LateUpdate enters the entrance. StartProcedures can install a different machine at run time;
 * its overloads narrow down from a type name to a factory to finished objects. The machines belong
 * to the state-machine component, and this one holds only a pointer guarded by a lifetime token.
 */
#include "platform/framework/fsm/procedure_component.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

#include "platform/engine/scene/field_reader.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/fsm/fsm_component.h"

namespace bc::framework {

namespace {
std::shared_mutex g_typesMutex;  // written at start-up, read as scenes are built
}  // namespace

// Built on first use. The reference itself is unguarded, so callers hold g_typesMutex while they
// use it.
std::map<std::string, ProcedureTypes::Factory, std::less<>>& ProcedureTypes::Map() {
  static std::map<std::string, Factory, std::less<>> map;
  return map;
}

void ProcedureTypes::Register(std::string name, Factory factory) {
  std::unique_lock lock(g_typesMutex);
  // Registering a name again replaces its factory.
  Map()[std::move(name)] = std::move(factory);
}

bool ProcedureTypes::Has(std::string_view name) {
  std::shared_lock lock(g_typesMutex);
  return Map().find(name) != Map().end();
}

std::unique_ptr<ProcedureBase> ProcedureTypes::Create(std::string_view name, const std::string& stateName) {
  Factory factory;
  {
    std::shared_lock lock(g_typesMutex);
    auto it = Map().find(name);
    if (it == Map().end()) throw std::invalid_argument("unknown procedure type " + std::string(name));
    // Copied so that the factory runs after the lock is released; one that registers a type itself
    // would otherwise block on the mutex this thread already holds.
    factory = it->second;
  }
  return factory(stateName);
}

std::vector<std::string> ProcedureTypes::Names() {
  std::shared_lock lock(g_typesMutex);
  std::vector<std::string> names;
  for (const auto& [n, f] : Map()) names.push_back(n);
  return names;
}

void ProcedureComponent::Configure(const bc::engine::FieldReader& fields) {
  std::vector<std::string> names = m_AvailableProcedureTypeNames;
  if (fields.Read("m_AvailableProcedureTypeNames", names)) {
    for (size_t i = 0; i < names.size(); ++i)
      if (!ProcedureTypes::Has(names[i]))
        throw bc::engine::FieldError(fields.PlaceOf("m_AvailableProcedureTypeNames") + "[" + std::to_string(i) +
                                     "]: unknown procedure type \"" + names[i] + "\"");
    // Stored only once every name is known, so an unknown type leaves the previous list in place.
    m_AvailableProcedureTypeNames = std::move(names);
  }
  std::string entrance = m_EntranceProcedureTypeName;
  // Checked against the list stored just above, so the order of the two reads matters.
  if (fields.Read("m_EntranceProcedureTypeName", entrance) &&
      std::find(m_AvailableProcedureTypeNames.begin(), m_AvailableProcedureTypeNames.end(), entrance) ==
          m_AvailableProcedureTypeNames.end())
    fields.Fail("m_EntranceProcedureTypeName", "\"" + entrance + "\" is not one of the available procedures");
  m_EntranceProcedureTypeName = std::move(entrance);
}

FsmComponent& ProcedureComponent::Fsms() const {
  auto* f = LiveComponents::Get<FsmComponent>();
  if (!f) throw std::runtime_error("the procedure component needs the state-machine component in the scene");
  return *f;
}

ProcedureBase* ProcedureComponent::CurrentProcedure() const {
  BC_ASSERT_FRAME_THREAD(Thread());
  // A machine can hold states that are not procedures; the cast gives null for those, as it does
  // when no state is current.
  return Machine() ? dynamic_cast<ProcedureBase*>(Machine()->CurrentState()) : nullptr;
}

ProcedureBase* ProcedureComponent::GetProcedure(std::string_view name) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  return Machine() ? dynamic_cast<ProcedureBase*>(Machine()->GetState(name)) : nullptr;
}

Fsm& ProcedureComponent::StartProcedures(std::string fsmName, std::vector<std::unique_ptr<ProcedureBase>> procedures,
                                         std::string_view entrance) {
  BC_ASSERT_FRAME_THREAD(Thread());
  std::vector<std::unique_ptr<FsmState>> states;
  for (auto& p : procedures) states.push_back(std::move(p));
  Fsm& fsm = Fsms().CreateFsm(std::move(fsmName), std::move(states));
  try {
    fsm.Start(entrance);
  } catch (...) {
    // A failed entrance removes the new machine, which frees its name for another attempt. The
    // previous procedure machine stays tracked, as SetMachine has not run yet.
    Fsms().DestroyFsm(fsm.Name());
    throw;
  }
  SetMachine(&fsm);
  // Keeps LateUpdate from starting this machine a second time, which would raise an Error.
  entered_ = true;
  return fsm;
}

Fsm& ProcedureComponent::StartProcedures(std::string fsmName, const std::vector<std::string>& stateNames,
                                         const ProcedureTypes::Factory& create) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (stateNames.empty())
    throw std::invalid_argument("the procedure machine " + fsmName + " needs at least one procedure name");
  if (HasFsmNamed(fsmName)) throw Fsm::Error("a state machine named " + fsmName + " already exists");
  std::vector<std::unique_ptr<ProcedureBase>> procedures;
  for (const auto& name : stateNames) {
    auto p = create(name);
    if (!p) throw std::invalid_argument("no procedure was made for " + name);
    procedures.push_back(std::move(p));
  }
  // The entrance is looked up by state name, so the factory must give its first procedure exactly
  // the name it was passed; otherwise Start throws and the machine is destroyed.
  return StartProcedures(std::move(fsmName), std::move(procedures), stateNames.front());
}

Fsm& ProcedureComponent::StartProcedures(std::string fsmName, const std::vector<std::string>& stateNames,
                                         std::string_view procedureType) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (!ProcedureTypes::Has(procedureType))
    throw std::invalid_argument("unknown procedure type " + std::string(procedureType));
  return StartProcedures(std::move(fsmName), stateNames, [&](const std::string& name) {
    return ProcedureTypes::Create(procedureType, name);
  });
}

bool ProcedureComponent::HasFsmNamed(std::string_view name) const { return Fsms().HasFsm(name); }

void ProcedureComponent::Start() {
  // An empty list means no start-up machine, and one already set by StartProcedures is kept.
  if (m_AvailableProcedureTypeNames.empty() || Machine()) return;
  std::vector<std::unique_ptr<FsmState>> states;
  for (const auto& name : m_AvailableProcedureTypeNames) {
    auto p = ProcedureTypes::Create(name);
    // Names the state after its registered type rather than its class, because LateUpdate looks up
    // the entrance by that type name.
    p->SetStateName(name);
    states.push_back(std::move(p));
  }
  SetMachine(&Fsms().CreateFsm(std::string(kFsmName), std::move(states)));
}

// The entrance is entered at the end of the first frame, after every other
// component has run its Start (GameEntry's look-ups among them).
void ProcedureComponent::LateUpdate() {
  if (entered_ || !Machine()) return;
  // Set before anything can throw, so a missing or failing entrance is reported once and not again
  // every frame.
  entered_ = true;
  if (m_EntranceProcedureTypeName.empty())
    throw std::runtime_error("the procedure component has no entrance procedure");
  Machine()->Start(m_EntranceProcedureTypeName);
}

// Only drops the pointer; shutting the machine down is left to its owner.
void ProcedureComponent::OnDestroy() { SetMachine(nullptr); }

}  // namespace bc::framework
