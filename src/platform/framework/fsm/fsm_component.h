/*
 * Ties a state-machine manager to the component life cycle, passing requests for machines straight
 * on to it.
 */
#pragma once
#include "platform/framework/core/framework_component.h"
#include "platform/framework/fsm/fsm.h"

namespace bc::framework {

// Owns the state-machine manager and advances every machine once per frame.
class FsmComponent : public FrameworkComponent {
 public:
  FsmManager& Manager() { return manager_; }
  Fsm& CreateFsm(std::string name, std::vector<std::unique_ptr<FsmState>> states) {
    return manager_.CreateFsm(std::move(name), std::move(states));
  }
  // The manager keeps ownership; the pointer is valid only until the machine is destroyed.
  Fsm* GetFsm(std::string_view name) const { return manager_.GetFsm(name); }
  bool HasFsm(std::string_view name) const { return manager_.HasFsm(name); }
  bool DestroyFsm(std::string_view name) { return manager_.DestroyFsm(name); }
  size_t Count() const { return manager_.Count(); }
  std::vector<Fsm*> GetAllFsms() const { return manager_.GetAllFsms(); }

 protected:
  void Update() override;
  // Runs the states' last callbacks at component teardown; the manager's destructor then finds its
  // list already empty.
  void OnDestroy() override { manager_.Shutdown(); }

 private:
  FsmManager manager_;
};

}  // namespace bc::framework
