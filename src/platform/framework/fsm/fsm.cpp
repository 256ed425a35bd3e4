/*
 * Drives state machines through their states' callbacks: OnInit on registration, OnEnter and
 * OnLeave around each change, OnUpdate per frame and OnDestroy at shutdown. Start and ChangeState
 * first resolve a state, by name or by type, then hand it to StartAt or ChangeTo, which run the
 * callbacks before returning. FsmManager owns the machines by name, forwards the frame times to
 * them and shuts them down.
 */
#include "platform/framework/fsm/fsm.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>
#include <utility>

#include "platform/engine/log/log.h"
#include "platform/framework/fsm/first_failure.h"

namespace bc::framework {

void FsmState::SetStateName(std::string name) {
  // The name is the lookup key and was checked for duplicates on registration, so changing it
  // later could make two states answer to one name.
  if (added_) throw Fsm::Error("the state " + stateName_ + " is in a machine; its name is fixed");
  stateName_ = std::move(name);
}

void FsmState::ChangeState(Fsm& fsm, std::string_view stateName) { fsm.ChangeState(stateName); }

std::string FsmState::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence the std::free deleter. If it fails, the
  // mangled name is used. Otherwise "bc::framework::ProcedureBase" ends up as "ProcedureBase".
  std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && d ? d.get() : mangled;
  // Script-facing names have no namespace.
  if (auto pos = name.rfind("::"); pos != std::string::npos) name = name.substr(pos + 2);
  return name;
}

Fsm::Fsm(std::string name, std::vector<std::unique_ptr<FsmState>> states) : name_(std::move(name)) {
  if (states.empty()) throw Error("the state machine " + name_ + " needs at least one state");
  for (auto& s : states) {
    if (!s) throw Error("the state machine " + name_ + " was given a null state");
    // The default name is filled in before the duplicate check, so two unnamed states of one class
    // collide and raise the error below.
    if (s->stateName_.empty()) s->stateName_ = s->ClassName();
    if (HasState(s->stateName_))
      throw Error("the state machine " + name_ + " already has a state named " + s->stateName_);
    s->added_ = true;
    states_.push_back(std::move(s));
    // Runs while later states are still unregistered: in a machine of three, the second state's
    // OnInit sees a StateCount of 2.
    states_.back()->OnInit(*this);
  }
}

Fsm::~Fsm() {
  try {
    // Does nothing if the machine was already shut down. An exception leaving a destructor would
    // end the process, so failures are logged instead.
    Shutdown();
  } catch (const std::exception& e) {
    bc::engine::log::Error("state machine {}: shutting down failed: {}", name_, e.what());
  }
}

std::vector<FsmState*> Fsm::GetAllStates() const {
  std::vector<FsmState*> out;
  for (const auto& s : states_) out.push_back(s.get());
  return out;
}

FsmState* Fsm::GetState(std::string_view stateName) const {
  for (const auto& s : states_)
    if (s->StateName() == stateName) return s.get();
  return nullptr;
}

FsmState* Fsm::Require(FsmState* s, std::string_view what) const {
  if (destroyed_) throw Error("the state machine " + name_ + " has been shut down");
  if (!s) throw Error("the state machine " + name_ + " has no such state to " + std::string(what));
  return s;
}

FsmState* Fsm::RequireNamed(std::string_view stateName) const {
  if (destroyed_) throw Error("the state machine " + name_ + " has been shut down");
  FsmState* s = GetState(stateName);
  if (!s) throw Error("the state machine " + name_ + " has no state named " + std::string(stateName));
  return s;
}

void Fsm::Start(std::string_view stateName) { StartAt(RequireNamed(stateName)); }

void Fsm::StartAt(FsmState* s) {
  if (current_) throw Error("the state machine " + name_ + " is already running");
  // Set before OnEnter, so a state that changes state from inside its OnEnter is the one that
  // leaves.
  current_ = s;
  currentStateTime_ = 0;
  s->OnEnter(*this);
}

void Fsm::ChangeState(std::string_view stateName) { ChangeTo(RequireNamed(stateName)); }

void Fsm::ChangeTo(FsmState* s) {
  if (!current_) throw Error("the state machine " + name_ + " is not running");
  // The clock is reset only after this call: after updates of 0.5 and 0.25 seconds OnLeave reads
  // 0.75, and the next state's OnEnter reads 0.
  current_->OnLeave(*this, false);
  current_ = s;
  currentStateTime_ = 0;
  s->OnEnter(*this);
}

void Fsm::Update(double elapseSeconds, double realElapseSeconds) {
  if (!current_ || destroyed_) return;
  // Added before the callback, so the first OnUpdate already sees its own frame's time. A state
  // entered during OnUpdate gets its first update on the next call.
  currentStateTime_ += elapseSeconds;
  current_->OnUpdate(*this, elapseSeconds, realElapseSeconds);
}

// The leaving state still reads as current while it leaves, as in a change.
// Every state is destroyed even when a step fails; the first failure is
// raised afterwards.
void Fsm::Shutdown() {
  if (destroyed_) return;
  // Set before any callback runs, so a state that calls Shutdown again returns at once and one
  // that tries to change state gets an Error.
  destroyed_ = true;
  FirstFailure steps;
  if (current_) steps.Run([&] { current_->OnLeave(*this, true); });
  current_ = nullptr;
  for (auto& s : states_) steps.Run([&] { s->OnDestroy(*this); });
  steps.Finish();
}

FsmManager::~FsmManager() {
  try {
    Shutdown();
  } catch (const std::exception& e) {
    bc::engine::log::Error("state machines: shutting down failed: {}", e.what());
  }
}

Fsm& FsmManager::CreateFsm(std::string name, std::vector<std::unique_ptr<FsmState>> states) {
  if (HasFsm(name)) throw Fsm::Error("a state machine named " + name + " already exists");
  // The constructor runs every OnInit before the machine joins the list, so GetFsm does not find
  // it during those calls. Machines are held by pointer, so the returned reference survives growth
  // of the list.
  fsms_.push_back(std::make_unique<Fsm>(std::move(name), std::move(states)));
  return *fsms_.back();
}

Fsm* FsmManager::GetFsm(std::string_view name) const {
  for (const auto& f : fsms_)
    if (f->Name() == name) return f.get();
  return nullptr;
}

bool FsmManager::DestroyFsm(std::string_view name) {
  auto it = std::find_if(fsms_.begin(), fsms_.end(), [&](const auto& f) { return f->Name() == name; });
  if (it == fsms_.end()) return false;
  std::unique_ptr<Fsm> f = std::move(*it);
  // Removed before its callbacks run, so they can no longer find it by name. If Shutdown throws,
  // the machine is still freed.
  fsms_.erase(it);
  f->Shutdown();
  return true;
}

std::vector<Fsm*> FsmManager::GetAllFsms() const {
  std::vector<Fsm*> out;
  for (const auto& f : fsms_) out.push_back(f.get());
  return out;
}

void FsmManager::Update(double elapseSeconds, double realElapseSeconds) {
  // A state may create machines while updating; update those from the next frame.
  const size_t n = fsms_.size();
  // The second bound covers machines destroyed during the loop: with n = 3, if the second machine
  // destroys the third, the size drops to 2 and the loop ends.
  for (size_t i = 0; i < n && i < fsms_.size(); ++i) fsms_[i]->Update(elapseSeconds, realElapseSeconds);
}

// Newest first, so later machines (built on earlier ones) go first. One
// machine's failing step must not keep the others from shutting down.
void FsmManager::Shutdown() {
  while (!fsms_.empty()) {
    std::unique_ptr<Fsm> f = std::move(fsms_.back());
    fsms_.pop_back();
    try {
      f->Shutdown();
    } catch (const std::exception& e) {
      bc::engine::log::Error("state machine {}: shutting down failed: {}", f->Name(), e.what());
    }
  }
}

}  // namespace bc::framework
