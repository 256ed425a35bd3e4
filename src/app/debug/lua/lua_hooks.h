#pragma once
// The Lua side of the debugger: where scripts stop. With no breakpoint and no
// step asked, only a call hook runs, and it turns the line hook on just in
// functions that hold a breakpoint; stepping turns it on everywhere it may stop.
#include <functional>
#include <string>
#include <vector>

#include "app/debug/lua/breakpoints.h"

struct lua_State;
struct lua_Debug;

namespace bc::lua {
class Env;
}

namespace bc::app::debug {

// A script stopped: its frames are `thread`'s from `firstLevel` on; code the
// debugger runs meanwhile runs on `runner` (the running thread).
struct Stop {
  lua_State* thread = nullptr;
  lua_State* runner = nullptr;
  int firstLevel = 0;
  std::string reason;       // breakpoint, step, pause, exception
  std::string description;  // shown by the editor
  std::string text;         // an error's message
  std::vector<int> breakpointIds;
};

enum class Step { None, In, Over, Out, Pause };

class LuaHooks {
 public:
  using StopHandler = std::function<Step(const Stop&)>;  // serves the debugger until it resumes
  using LogPoint = std::function<void(const Stop&, const Breakpoint&)>;
  using Evaluator = std::function<bool(const Stop&, const std::string& condition, std::string& error)>;

  LuaHooks(bc::lua::Env& env, BreakpointTable& breakpoints, StopHandler onStop, Evaluator condition, LogPoint log);
  ~LuaHooks();  // takes the hooks out of the machine, unless it has closed
  // The machine is closing: nothing of it may be touched any more.
  void Forget() { closed_ = true; }
  LuaHooks(const LuaHooks&) = delete;
  LuaHooks& operator=(const LuaHooks&) = delete;

  // The call hook goes on the main thread when a debugger attaches, and off
  // when it leaves (each coroutine drops it at its next call). Threads made
  // while it is on inherit it.
  void Arm();
  void Disarm();
  bool Idle() const { return breakpoints_.Empty() && step_ == Step::None; }
  bool Armed() const { return armed_; }
  void StopOnErrors(bool on) { stopOnErrors_ = on; }
  // Stops at the next line run (between frames: in the next frame's scripts).
  void Pause() {
    step_ = Step::Pause;
    Wake();
  }
  // Breakpoints were set: the call hook goes back on. With none and no step
  // asked, each thread drops it at its next call, so an attached debugger
  // without breakpoints costs nothing either.
  void Wake();
  // While the debugger runs code of its own (an evaluation), nothing stops.
  class Serving {
   public:
    explicit Serving(LuaHooks& h) : h_(h), was_(h.serving_) { h.serving_ = true; }
    ~Serving() { h_.serving_ = was_; }

   private:
    LuaHooks& h_;
    bool was_;
  };

 private:
  static void Hook(lua_State* L, lua_Debug* ar);
  static void OnError(lua_State* failing, void* self);
  static void OnResume(lua_State* co, void* self);
  // A coroutine about to run on: its mask as its own frames need it (it may
  // have been made before the debugger came, or stopped mid-function).
  void Prepare(lua_State* co);
  void WatchResume(lua_State* L, lua_Debug* ar);  // a native function, pushed, is being called
  void OnCall(lua_State* L, lua_Debug* ar, bool tail);
  void OnReturn(lua_State* L);
  void OnLine(lua_State* L, lua_Debug* ar);
  bool Needs(lua_State* L, lua_Debug* ar);  // ar filled by lua_getstack or the hook
  void SetMask(lua_State* L, bool here, bool below);
  void StopAt(Stop& stop);
  static int Depth(lua_State* L);

  bc::lua::Env& env_;
  // The coroutine library's own resume and the function wrap makes.
  int (*resume_)(lua_State*) = nullptr;
  int (*wrapped_)(lua_State*) = nullptr;
  BreakpointTable& breakpoints_;
  StopHandler onStop_;
  Evaluator condition_;
  LogPoint log_;
  bool armed_ = false;
  bool closed_ = false;
  bool stopOnErrors_ = false;
  bool serving_ = false;
  Step step_ = Step::None;
  lua_State* stepThread_ = nullptr;
  int stepDepth_ = 0;
};

}  // namespace bc::app::debug
