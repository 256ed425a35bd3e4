/*
 * Tests the state machine and its manager by having states write each callback into one shared
 * text log and comparing the whole log with the expected sequence. Each machine takes over its
 * states from the vector it is given, so a test sets them up before handing them on. Tests that
 * compare the log clear it first, then destroy or shut down the machine so that the closing
 * callbacks are in it too.
 */
#include "platform/framework/fsm/fsm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using bc::framework::Fsm;
using bc::framework::FsmManager;
using bc::framework::FsmState;

namespace {

std::vector<std::string> g_log;

class Recorder : public FsmState {
 public:
  explicit Recorder(std::string name = {}) {
    // An empty name is left unset, so the machine falls back to the class name when it takes the
    // state.
    if (!name.empty()) SetStateName(std::move(name));
  }
  void OnInit(Fsm&) override { g_log.push_back("init " + StateName()); }
  void OnEnter(Fsm&) override { g_log.push_back("enter " + StateName()); }
  void OnUpdate(Fsm& f, double e, double) override {
    // Logs the elapsed time in whole tenths, cut off by the cast: 0.1 becomes "1" and 0.2 becomes
    // "2".
    g_log.push_back("update " + StateName() + " " + std::to_string(static_cast<int>(e * 10)));
    if (next) f.ChangeState(next);
  }
  void OnLeave(Fsm&, bool shutdown) override { g_log.push_back("leave " + StateName() + (shutdown ? " shutdown" : "")); }
  void OnDestroy(Fsm&) override { g_log.push_back("destroy " + StateName()); }
  const char* next = nullptr;
};
// Inherits no constructor taking a name, so it can only be made unnamed.
class Other : public Recorder {};

// Built in a loop because an initializer list cannot hand over move-only pointers. Repeated names
// pass through, which the duplicate-name test relies on.
std::vector<std::unique_ptr<FsmState>> States(std::initializer_list<const char*> names) {
  std::vector<std::unique_ptr<FsmState>> v;
  for (const char* n : names) v.push_back(std::make_unique<Recorder>(n));
  return v;
}

TEST(Fsm, LifecycleInOrder) {
  g_log.clear();
  auto states = States({"a", "b"});
  // Must be set before the vector is moved into the machine. The cast holds because States() makes
  // only Recorders.
  static_cast<Recorder*>(states[0].get())->next = "b";
  {
    Fsm fsm("m", std::move(states));
    EXPECT_FALSE(fsm.IsRunning());
    fsm.Start("a");
    fsm.Update(0.1, 0.1);
    EXPECT_EQ(fsm.CurrentStateName(), "b");
    // The 0.1 of the update that caused the change is not credited to b, whose time starts at zero
    // on entry.
    EXPECT_DOUBLE_EQ(fsm.CurrentStateTime(), 0);
    fsm.Update(0.2, 0.2);
    EXPECT_DOUBLE_EQ(fsm.CurrentStateTime(), 0.2);
    EXPECT_THROW(fsm.Start("a"), Fsm::Error);
  }
  // Only the current state b gets a shutdown leave, while both states are destroyed, in the order
  // they were given.
  EXPECT_EQ(g_log, (std::vector<std::string>{"init a", "init b", "enter a", "update a 1", "leave a", "enter b",
                                             "update b 2", "leave b shutdown", "destroy a", "destroy b"}));
}

TEST(Fsm, StatesAreNamedAndFoundByNameOrClass) {
  std::vector<std::unique_ptr<FsmState>> states;
  states.push_back(std::make_unique<Recorder>("lua.login"));
  states.push_back(std::make_unique<Recorder>("lua.world"));
  states.push_back(std::make_unique<Other>());  // unnamed: its class name
  Fsm fsm("lua", std::move(states));
  EXPECT_TRUE(fsm.HasState("lua.login"));
  EXPECT_TRUE(fsm.HasState("Other"));
  EXPECT_EQ(fsm.GetState<Other>()->StateName(), "Other");
  fsm.Start<Other>();
  fsm.ChangeState("lua.world");
  EXPECT_EQ(fsm.CurrentStateName(), "lua.world");
  fsm.ChangeState<Other>();
  EXPECT_EQ(fsm.CurrentStateName(), "Other");
  EXPECT_THROW(fsm.ChangeState("nowhere"), Fsm::Error);
  // Names are the lookup key, so a state that belongs to a machine can no longer be renamed.
  EXPECT_THROW(fsm.GetState("lua.login")->SetStateName("renamed"), Fsm::Error);
}

TEST(Fsm, BadMachinesAreRefused) {
  EXPECT_THROW(Fsm("empty", {}), Fsm::Error);
  try {
    Fsm("dup", States({"x", "y", "x"}));
    ADD_FAILURE();
  } catch (const Fsm::Error& e) {
    EXPECT_NE(std::string(e.what()).find("already has a state named x"), std::string::npos);
  }
  FsmManager manager;
  manager.CreateFsm("lua", States({"a"}));
  EXPECT_THROW(manager.CreateFsm("lua", States({"b"})), Fsm::Error);
  // The refused second machine leaves the first one registered and the count unchanged.
  EXPECT_EQ(manager.Count(), 1u);
}

TEST(FsmManager, UpdatesStartedMachinesAndExpiresHandlesOfDestroyedOnes) {
  g_log.clear();
  {
    FsmManager manager;
    manager.CreateFsm("first", States({"one"})).Start("one");
    manager.CreateFsm("second", States({"two"}));  // not started: not updated
    manager.Update(0.1, 0.1);
    auto* fsm = manager.GetFsm("first");
    auto token = fsm->LifetimeToken();
    EXPECT_TRUE(manager.DestroyFsm("first"));
    EXPECT_TRUE(token.expired()) << "script handles to a destroyed machine must go null";
    EXPECT_FALSE(manager.DestroyFsm("first"));
  }
  // DestroyFsm writes the lines that end with "destroy one"; "destroy two" comes from the
  // manager's destructor. State two was never entered, so it has no leave line.
  EXPECT_EQ(g_log, (std::vector<std::string>{"init one", "enter one", "init two", "update one 1", "leave one shutdown",
                                             "destroy one", "destroy two"}));
}

class FailingLeave : public Recorder {
 public:
  using Recorder::Recorder;
  void OnLeave(Fsm& f, bool shutdown) override {
    // Logged before throwing, to show that the current state can still be read while it is being
    // left.
    g_log.push_back("leave " + StateName() + " current=" + f.CurrentStateName());
    throw std::runtime_error("leave failed");
  }
};

TEST(Fsm, ShutdownDestroysEveryStateWhenLeavingFailsAndReportsTheFailure) {
  g_log.clear();
  std::vector<std::unique_ptr<FsmState>> states;
  states.push_back(std::make_unique<FailingLeave>("a"));
  states.push_back(std::make_unique<Recorder>("b"));
  Fsm fsm("m", std::move(states));
  fsm.Start("a");
  // The exception comes out only after both states are destroyed, as the log below shows.
  EXPECT_THROW(fsm.Shutdown(), std::runtime_error);
  EXPECT_FALSE(fsm.IsRunning());
  EXPECT_EQ(g_log, (std::vector<std::string>{"init a", "init b", "enter a", "leave a current=a", "destroy a", "destroy b"}));
}

TEST(FsmManager, ShutdownGoesOnPastAMachineWhoseLeaveFails) {
  g_log.clear();
  FsmManager manager;
  manager.CreateFsm("older", States({"o"})).Start("o");
  std::vector<std::unique_ptr<FsmState>> states;
  states.push_back(std::make_unique<FailingLeave>("n"));
  manager.CreateFsm("newer", std::move(states)).Start("n");
  // Unlike a single machine's Shutdown, this one does not pass the exception on. Machines go down
  // newest first, so the failing one comes before "older".
  manager.Shutdown();
  EXPECT_EQ(manager.Count(), 0u);
  EXPECT_EQ(g_log, (std::vector<std::string>{"init o", "enter o", "init n", "enter n", "leave n current=n", "destroy n",
                                             "leave o shutdown", "destroy o"}));
}

}  // namespace
