#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/lua/weak_object.h"

namespace bc::framework {

class Fsm;

// A state of a finite-state machine. Several states of one class may live in
// one machine; they are told apart by their state name (the class name when
// none is given).
// Native-owned; scripts hold weak handles to states and machines.
class FsmState : public bc::lua::WeakObject {
 public:
  virtual ~FsmState() = default;

  const std::string& StateName() const { return stateName_; }
  // Only before the state is added to a machine (std::logic_error after).
  void SetStateName(std::string name);

  // Public so scripts can drive their own machines.
  void ChangeState(Fsm& fsm, std::string_view stateName);
  template <class T>
  void ChangeState(Fsm& fsm);

  // Lifecycle, called by the machine.
  virtual void OnInit(Fsm& fsm) {}
  virtual void OnEnter(Fsm& fsm) {}
  virtual void OnUpdate(Fsm& fsm, double elapseSeconds, double realElapseSeconds) {}
  virtual void OnLeave(Fsm& fsm, bool isShutdown) {}
  virtual void OnDestroy(Fsm& fsm) {}

  // The name used when the state has none of its own.
  virtual std::string ClassName() const;

 private:
  friend class Fsm;
  std::string stateName_;
  bool added_ = false;
};

// A named machine over a fixed set of states. Changes happen at once: the
// current state leaves, the next one enters.
class Fsm : public bc::lua::WeakObject {
 public:
  class Error : public std::logic_error {
   public:
    using std::logic_error::logic_error;
  };

  // Registers the states in order under their names and runs each one's
  // OnInit as it is registered. Duplicate names or no states: Error.
  Fsm(std::string name, std::vector<std::unique_ptr<FsmState>> states);
  ~Fsm();
  Fsm(const Fsm&) = delete;
  Fsm& operator=(const Fsm&) = delete;

  const std::string& Name() const { return name_; }
  size_t StateCount() const { return states_.size(); }
  std::vector<FsmState*> GetAllStates() const;
  bool IsRunning() const { return current_ != nullptr; }
  bool IsDestroyed() const { return destroyed_; }
  FsmState* CurrentState() const { return current_; }
  std::string CurrentStateName() const { return current_ ? current_->StateName() : std::string(); }
  double CurrentStateTime() const { return currentStateTime_; }

  FsmState* GetState(std::string_view stateName) const;
  template <class T>
  T* GetState() const {
    for (const auto& s : states_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }
  bool HasState(std::string_view stateName) const { return GetState(stateName) != nullptr; }

  void Start(std::string_view stateName);
  template <class T>
  void Start() {
    StartAt(Require(GetState<T>(), "start"));
  }
  void ChangeState(std::string_view stateName);
  template <class T>
  void ChangeState() {
    ChangeTo(Require(GetState<T>(), "change to"));
  }

  void Update(double elapseSeconds, double realElapseSeconds);
  // The current state leaves with isShutdown = true, then every state is destroyed.
  void Shutdown();

 private:
  FsmState* Require(FsmState* s, std::string_view what) const;
  FsmState* RequireNamed(std::string_view stateName) const;
  void StartAt(FsmState* s);
  void ChangeTo(FsmState* s);

  std::string name_;
  std::vector<std::unique_ptr<FsmState>> states_;
  FsmState* current_ = nullptr;
  double currentStateTime_ = 0;
  bool destroyed_ = false;
};

template <class T>
void FsmState::ChangeState(Fsm& fsm) {
  fsm.ChangeState<T>();
}

// Owns every machine by name and updates them each frame.
class FsmManager {
 public:
  ~FsmManager();

  // Error when a machine of that name exists.
  Fsm& CreateFsm(std::string name, std::vector<std::unique_ptr<FsmState>> states);
  Fsm* GetFsm(std::string_view name) const;
  bool HasFsm(std::string_view name) const { return GetFsm(name) != nullptr; }
  bool DestroyFsm(std::string_view name);
  size_t Count() const { return fsms_.size(); }
  std::vector<Fsm*> GetAllFsms() const;

  void Update(double elapseSeconds, double realElapseSeconds);
  void Shutdown();

 private:
  std::vector<std::unique_ptr<Fsm>> fsms_;
};

}  // namespace bc::framework
