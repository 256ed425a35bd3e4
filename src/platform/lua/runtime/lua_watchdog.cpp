#include "platform/lua/runtime/lua_watchdog.h"

#include <atomic>
#include <csignal>
#include <cstdio>

#include "platform/lua/runtime/lua_env.h"

namespace bc::lua {

// Instructions between two looks at the clock: often enough to stop a busy
// loop within a millisecond or so, rarely enough to cost nothing measurable.
constexpr int kHookInstructions = 10000;

namespace {
// What Ctrl-C stops, whether it came, and whether a script has been stopped by it yet.
std::atomic<lua_State*> interruptTarget{nullptr};
std::atomic<Env*> interruptEnv{nullptr};
volatile std::sig_atomic_t interrupted = 0;
std::atomic<bool> interruptDelivered{false};
}  // namespace

struct Env::Watch {
  WatchdogOptions options;
  CallClock clock;
  bool expired = false;
};

namespace {

std::string Position(lua_State* L, lua_Debug* ar) {
  lua_getinfo(L, "Sl", ar);
  if (ar->currentline > 0) return std::string(ar->short_src) + ":" + std::to_string(ar->currentline);
  // A native function is running: name the script line that called it.
  lua_Debug caller;
  for (int level = 1; lua_getstack(L, level, &caller); ++level) {
    lua_getinfo(L, "Sl", &caller);
    if (caller.currentline > 0) return std::string(caller.short_src) + ":" + std::to_string(caller.currentline);
  }
  return ar->short_src;
}

}  // namespace

void Env::WatchHook(lua_State* L, lua_Debug* ar) {
  Env* env = CoreOf(L).env;
  if (!env || !env->watch_) return;
  Watch& w = *env->watch_;
  // The signal hooks the main thread only: a coroutine spinning under the watchdog is stopped here.
  if (interrupted && env == interruptEnv.load(std::memory_order_acquire) && !interruptDelivered.exchange(true)) {
    const std::string message = "interrupted (Ctrl-C) while the script was running " + Position(L, ar);
    lua_pushlstring(L, message.data(), message.size());
    lua_error(L);
  }
  const auto now = WatchdogOptions::Clock::now();
  if (w.options.deadline && now >= *w.options.deadline) {
    std::string message = "stopped by " + w.options.deadlineReason + ": the script never returned to the engine; it was running " +
                          Position(L, ar);
    if (!w.expired) {
      w.expired = true;
      if (w.options.stopped) {
        luaL_traceback(L, L, message.c_str(), 0);
        std::string full = lua_tostring(L, -1);
        lua_pop(L, 1);
        w.options.stopped(full);
      }
    }
    // From now on every instruction of this thread raises again: an error
    // caught by a pcall inside a loop then stops the loop around it too.
    lua_sethook(L, &WatchHook, LUA_MASKCOUNT, 1);
    lua_pushlstring(L, message.data(), message.size());
    lua_error(L);
  }
  CallClock& c = w.clock;
  if (w.options.callBudget && c.depth > 0 && !c.reported && now - c.start > *w.options.callBudget) {
    c.reported = true;
    if (w.options.report) {
      char budget[32];
      std::snprintf(budget, sizeof budget, "%g", w.options.callBudget->count());
      std::string message = "a Lua call from the engine has run longer than the frame budget of " + std::string(budget) +
                            " ms; it is at " + Position(L, ar);
      luaL_traceback(L, L, message.c_str(), 0);
      message = lua_tostring(L, -1);
      lua_pop(L, 1);
      w.options.report(message);
    }
  }
}

// Sets the hook from the signal handler (a member, for the private hook).
void Env::HookForInterrupt(lua_State* L) {
  lua_sethook(L, &Env::InterruptHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

namespace {


void OnCtrlC(int) {
  interrupted = 1;
  std::signal(SIGINT, SIG_DFL);  // the next Ctrl-C ends the process whatever runs
  if (lua_State* L = interruptTarget.load(std::memory_order_acquire)) Env::HookForInterrupt(L);
}

}  // namespace

void Env::InterruptHook(lua_State* L, lua_Debug* ar) {
  // Once: the watchdog's own hook (or none) comes back, so the engine's
  // shutdown can still call the scripts.
  Env* env = CoreOf(L).env;
  if (env && env->watch_) lua_sethook(L, &WatchHook, LUA_MASKCOUNT, kHookInstructions);
  else lua_sethook(L, nullptr, 0, 0);
  if (interruptDelivered.exchange(true)) return;  // a coroutine's watchdog hook stopped a script already
  std::string message = "interrupted (Ctrl-C) while the script was running " + Position(L, ar);
  lua_pushlstring(L, message.data(), message.size());
  lua_error(L);
}

void CatchInterrupts() { std::signal(SIGINT, OnCtrlC); }

void SetInterruptTarget(Env* env) {
  interruptEnv.store(env, std::memory_order_release);
  interruptTarget.store(env ? env->State() : nullptr, std::memory_order_release);
}

void ForgetInterruptTarget(Env* env) {
  Env* expected = env;
  if (interruptEnv.compare_exchange_strong(expected, nullptr)) interruptTarget.store(nullptr, std::memory_order_release);
}

bool Interrupted() { return interrupted != 0; }

void Env::SetWatchdog(WatchdogOptions options) {
  const bool on = options.deadline || options.callBudget;
  if (!on) {
    lua_sethook(L_, nullptr, 0, 0);
    core_->clock = nullptr;
    watch_.reset();
    return;
  }
  auto w = std::make_shared<Watch>();
  w->options = std::move(options);
  watch_ = std::move(w);
  core_->clock = &watch_->clock;
  lua_sethook(L_, &WatchHook, LUA_MASKCOUNT, kHookInstructions);
}

bool Env::WatchdogExpired() const { return watch_ && watch_->expired; }

}  // namespace bc::lua
