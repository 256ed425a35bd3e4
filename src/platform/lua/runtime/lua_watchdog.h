#pragma once
// Stops scripts that never return to the engine and reports slow calls.
// Nothing is installed unless a deadline or a budget is set, so ordinary runs
// pay only a null check per native-to-Lua call.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace bc::lua {

struct WatchdogOptions {
  using Clock = std::chrono::steady_clock;
  // From this moment any running Lua code raises an error naming the line it
  // stands at (again at each check, so a pcall loop cannot keep it alive).
  std::optional<Clock::time_point> deadline;
  std::string deadlineReason = "the time limit";  // shown in the error, e.g. "--seconds 1"
  // A native-to-Lua call running longer than this is reported once, with the
  // script's traceback at the moment it went over.
  std::optional<std::chrono::duration<double, std::milli>> callBudget;
  std::function<void(const std::string& warning)> report;  // budget warnings
  std::function<void(const std::string& error)> stopped;   // once, when the deadline first stops a script
};

// How long the outermost native-to-Lua call has been running (lua_ref.h keeps
// a pointer to it in the Env's core while a watchdog is on).
struct CallClock {
  int depth = 0;
  std::chrono::steady_clock::time_point start;
  bool reported = false;
};

class Env;

// Ctrl-C for a single run. The handler asks the Lua machine set as the target
// to stop at its next instruction (lua_sethook may be called from a signal
// handler), so the error names the line it was on and carries the traceback;
// a Ctrl-C between frames finds nothing running and the frame loop sees
// Interrupted(). A second Ctrl-C ends the process at once.
void CatchInterrupts();
void SetInterruptTarget(Env* env);
void ForgetInterruptTarget(Env* env);  // as `env` is destroyed
bool Interrupted();

}  // namespace bc::lua
