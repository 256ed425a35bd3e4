#include "app/debug/lua/lua_hooks.h"

#include <lua.hpp>

#include <atomic>

#include "platform/lua/lua_ref.h"
#include "platform/lua/runtime/lua_env.h"

namespace bc::app::debug {
namespace {

// One debugged client per process; the hook finds its debugger here.
std::atomic<LuaHooks*> g_active{nullptr};

constexpr int kBase = LUA_MASKCALL;

}  // namespace

LuaHooks::LuaHooks(bc::lua::Env& env, BreakpointTable& breakpoints, StopHandler onStop, Evaluator condition, LogPoint log)
    : env_(env), breakpoints_(breakpoints), onStop_(std::move(onStop)), condition_(std::move(condition)), log_(std::move(log)) {
  g_active = this;
  lua_State* L = env_.State();
  // Taken from a fresh copy of the library: scripts may have replaced the globals.
  lua_pushcfunction(L, &luaopen_coroutine);
  lua_call(L, 0, 1);
  lua_getfield(L, -1, "resume");
  resume_ = lua_tocfunction(L, -1);
  lua_getfield(L, -2, "wrap");
  lua_pushcfunction(L, [](lua_State*) { return 0; });
  lua_call(L, 1, 1);
  wrapped_ = lua_tocfunction(L, -1);
  lua_pop(L, 3);
  env_.SetDebugHooks(&LuaHooks::OnError, &LuaHooks::OnResume, this);
}

LuaHooks::~LuaHooks() {
  if (!closed_) {
    env_.SetDebugHooks(nullptr, nullptr, nullptr);
    lua_sethook(env_.State(), nullptr, 0, 0);
  }
  LuaHooks* self = this;
  g_active.compare_exchange_strong(self, nullptr);
}

void LuaHooks::Arm() {
  armed_ = true;
  Wake();
}

void LuaHooks::Wake() {
  if (armed_ && !Idle() && !lua_gethook(env_.State())) lua_sethook(env_.State(), &LuaHooks::Hook, kBase, 0);
}

void LuaHooks::Disarm() {
  armed_ = false;
  step_ = Step::None;
  lua_sethook(env_.State(), nullptr, 0, 0);
}

void LuaHooks::Hook(lua_State* L, lua_Debug* ar) {
  LuaHooks* h = g_active.load(std::memory_order_relaxed);
  if (!h || !h->armed_ || h->Idle()) {
    lua_sethook(L, nullptr, 0, 0);
    return;
  }
  if (h->serving_) return;
  switch (ar->event) {
    case LUA_HOOKCALL: return h->OnCall(L, ar, false);
    case LUA_HOOKTAILCALL: return h->OnCall(L, ar, true);
    case LUA_HOOKRET: return h->OnReturn(L);
    case LUA_HOOKLINE: return h->OnLine(L, ar);
    default: return;
  }
}

bool LuaHooks::Needs(lua_State* L, lua_Debug* ar) {
  if (step_ == Step::None && breakpoints_.Empty()) return false;
  lua_getinfo(L, "S", ar);
  if (ar->what[0] == 'C') return false;
  if (step_ != Step::None) return true;
  return breakpoints_.InRange(std::string_view(ar->source, ar->srclen), ar->linedefined, ar->lastlinedefined);
}

// `here`: the running function may stop at a line; `below`: a caller may,
// so its return must be seen to turn the line hook back on.
void LuaHooks::SetMask(lua_State* L, bool here, bool below) {
  const int mask = kBase | (here || below ? LUA_MASKRET : 0) | (here ? LUA_MASKLINE : 0);
  if (mask != lua_gethookmask(L)) lua_sethook(L, &LuaHooks::Hook, mask, 0);
}

void LuaHooks::OnCall(lua_State* L, lua_Debug* ar, bool tail) {
  const int mask = lua_gethookmask(L);
  bool below = false;
  if (mask != kBase) {
    // A new coroutine inherits its creator's mask, which says nothing of its own frames.
    lua_Debug caller;
    below = (tail || lua_getstack(L, 1, &caller)) && (mask & (LUA_MASKLINE | LUA_MASKRET)) != 0;
  }
  bool here = false;
  if (step_ != Step::None || !breakpoints_.Empty()) {
    lua_getinfo(L, "S", ar);
    if (ar->what[0] == 'C') {
      lua_getinfo(L, "f", ar);
      WatchResume(L, ar);
      lua_pop(L, 1);
    } else {
      here = step_ != Step::None ||
             breakpoints_.InRange(std::string_view(ar->source, ar->srclen), ar->linedefined, ar->lastlinedefined);
    }
  }
  if (!here && !below && mask == kBase) return;  // the usual case: nothing to change
  SetMask(L, here, below);
}

void LuaHooks::WatchResume(lua_State* L, lua_Debug* ar) {
  const lua_CFunction f = lua_tocfunction(L, -1);
  if (f == resume_) {
    if (!lua_getlocal(L, ar, 1)) return;
  } else if (f == wrapped_) {
    if (!lua_getupvalue(L, -1, 1)) return;
  } else {
    return;
  }
  if (lua_State* co = lua_tothread(L, -1); co && co != L) Prepare(co);
  lua_pop(L, 1);
}

void LuaHooks::OnResume(lua_State* co, void* self) {
  auto* h = static_cast<LuaHooks*>(self);
  if (h->armed_ && !h->serving_ && !h->Idle()) h->Prepare(co);
}

void LuaHooks::Prepare(lua_State* co) {
  lua_Debug a;
  bool here = false, below = false;
  if (lua_getstack(co, 0, &a)) {
    here = Needs(co, &a);
    for (int level = 1; !below && lua_getstack(co, level, &a); ++level) below = Needs(co, &a);
  }
  SetMask(co, here, below);
}

void LuaHooks::OnReturn(lua_State* L) {
  lua_Debug a;
  // Stepping out of the function (or over its last line) stops in the caller
  // at the line that called it, not at the caller's next line.
  if ((step_ == Step::Out || step_ == Step::Over) && L == stepThread_ && Depth(L) <= stepDepth_ &&
      lua_getstack(L, 1, &a) && (lua_getinfo(L, "S", &a), a.what[0] != 'C')) {
    Stop stop;
    stop.thread = L;
    stop.runner = L;
    stop.firstLevel = 1;
    stop.reason = "step";
    StopAt(stop);
  }
  bool here = false, below = false;
  if (lua_getstack(L, 1, &a)) {
    here = Needs(L, &a);
    for (int level = 2; !below && lua_getstack(L, level, &a); ++level) below = Needs(L, &a);
  }
  SetMask(L, here, below);
}

int LuaHooks::Depth(lua_State* L) {
  lua_Debug a;
  int n = 0;
  while (lua_getstack(L, n, &a)) ++n;
  return n;
}

void LuaHooks::OnLine(lua_State* L, lua_Debug* ar) {
  Stop stop;
  stop.thread = L;
  stop.runner = L;
  switch (step_) {
    case Step::In: stop.reason = "step"; break;
    case Step::Pause: stop.reason = "pause"; break;
    case Step::Over:
      if (L == stepThread_ && Depth(L) <= stepDepth_) stop.reason = "step";
      break;
    case Step::Out:
      if (L == stepThread_ && Depth(L) < stepDepth_) stop.reason = "step";
      break;
    case Step::None: break;
  }
  if (!stop.reason.empty()) return StopAt(stop);

  lua_getinfo(L, "S", ar);
  FileBreakpoints* file = breakpoints_.ForSource(std::string_view(ar->source, ar->srclen));
  if (!file) {
    if (step_ == Step::None) SetMask(L, false, true);  // its breakpoints went: only returns matter now
    return;
  }
  auto it = file->lines.find(ar->currentline);
  if (it == file->lines.end()) return;
  Breakpoint& b = it->second;
  stop.reason = "breakpoint";
  if (!b.condition.empty()) {
    std::string error;
    bool holds;
    {
      Serving serving(*this);
      holds = condition_(stop, b.condition, error);
    }
    if (!error.empty()) {
      // A condition that cannot be worked out stops, saying why, rather than never.
      stop.description = "the breakpoint's condition failed: " + error;
      stop.text = stop.description;
      stop.breakpointIds = {b.id};
      return StopAt(stop);
    }
    if (!holds) return;
  }
  ++b.hits;
  if (b.hitRule && !b.hitRule->Stops(b.hits)) return;
  if (!b.logMessage.empty()) {
    Serving serving(*this);
    log_(stop, b);
    return;
  }
  stop.breakpointIds = {b.id};
  StopAt(stop);
}

void LuaHooks::OnError(lua_State* failing, void* self) {
  auto* h = static_cast<LuaHooks*>(self);
  if (!h->armed_ || !h->stopOnErrors_ || h->serving_) return;
  Stop stop;
  stop.thread = failing;
  stop.runner = failing;
  stop.firstLevel = 1;  // level 0 is the message handler
  stop.reason = "exception";
  stop.description = "Paused on a script error";
  const int type = lua_type(failing, -1);
  stop.text = type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(failing, -1)
                                                         : std::string("(error object is a ") + lua_typename(failing, type) + " value)";
  h->StopAt(stop);
}

void LuaHooks::StopAt(Stop& stop) {
  // A machine closing runs its finalizers with nothing left to show them in.
  if (!bc::lua::CoreOf(stop.thread).L) return;
  Step next;
  {
    Serving serving(*this);
    step_ = Step::None;
    next = onStop_(stop);
  }
  step_ = armed_ ? next : Step::None;
  stepThread_ = stop.thread;
  stepDepth_ = Depth(stop.thread) - stop.firstLevel;
  // The stepping starts in this very function: the line hook is needed here now.
  if (step_ != Step::None) {
    Wake();
    if (stop.thread == stop.runner) SetMask(stop.thread, true, true);
  }
}

}  // namespace bc::app::debug
