/*
 * Ties a debug session to a running client's Lua machines. EnvReady binds a new machine to the
 * session, wraps its print so the line also reaches the debugger, and plants an object whose
 * finalizer tells the session that the machine is closing. It may then hold the scripts until the
 * debugger is configured. AfterFrame serves requests between frames. Captured log lines go out
 * through ForwardLogs, the session's beforeServing hook, which Ending calls once more before it
 * unbinds.
 */
#include "app/debug/debug_tool.h"

#include <lua.hpp>

#include <cstdio>

#include "platform/lua/runtime/lua_env.h"
#include "platform/lua/runtime/lua_print.h"

namespace bc::app::debug {
namespace {

// Only the address counts, as a registry key that no other code can collide with; the value is not
// read.
const char kClosedKey = 0;

// print as the scripts had it, and the same line to the debugger.
int ForwardedPrint(lua_State* L) {
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  for (int i = 1; i <= n; ++i) lua_pushvalue(L, i);
  lua_call(L, n, 0);
  bc::lua::PushPrintedLine(L, n);
  auto* session = static_cast<DebugSession*>(lua_touserdata(L, lua_upvalueindex(2)));
  session->Output("stdout", lua_tostring(L, -1));
  return 0;
}

// Collected as the machine closes, so the session lets go of it first.
int ClosedSentinel(lua_State* L) {
  auto* session = static_cast<DebugSession*>(lua_touserdata(L, lua_upvalueindex(1)));
  session->Closed(L);
  return 0;
}

std::string_view Category(bc::engine::LogLevel level) {
  return level >= bc::engine::LogLevel::Warning ? "stderr" : "console";
}

}  // namespace

DebugTool::DebugTool(const DebugOptions& options, const std::filesystem::path& projectDir)
    : options_(options), server_(options.address), session_(server_, ScriptSources(projectDir)) {
  session_.beforeServing = [this] { ForwardLogs(); };
  std::fprintf(stderr, "boardcore: debugger listening on %s:%u\n", server_.Host().c_str(), server_.Port());
  if (!server_.Loopback())
    std::fprintf(stderr,
                 "boardcore: warning: the debug port is reachable from other machines; whoever connects can run any "
                 "code in this client\n");
  std::fflush(stderr);
}

DebugTool::~DebugTool() { session_.Unbind(); }

void DebugTool::EnvReady(bc::lua::Env& env) {
  lua_State* L = env.State();
  session_.Bind(env);
  lua_getglobal(L, "print");
  lua_pushlightuserdata(L, &session_);
  lua_pushcclosure(L, &ForwardedPrint, 2);
  lua_setglobal(L, "print");
  // The userdata holds no bytes and exists for its finalizer. The registry keeps it reachable
  // until the machine closes, and __gc has to be in the metatable before lua_setmetatable, or Lua
  // does not mark the object for finalization.
  lua_newuserdatauv(L, 0, 0);
  lua_createtable(L, 0, 1);
  lua_pushlightuserdata(L, &session_);
  lua_pushcclosure(L, &ClosedSentinel, 1);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kClosedKey);
  // Once: a restart's new machine starts at once with the debugger already set up.
  if (options_.wait && !waited_) {
    waited_ = true;
    if (!session_.Configured()) {
      std::fprintf(stderr, "boardcore: scripts wait for the debugger's configurationDone (--debug-nowait not to wait)\n");
      std::fflush(stderr);
    }
    session_.WaitConfigured();
  }
}

void DebugTool::AfterFrame() { session_.ServePending(); }

void DebugTool::Ending() {
  ForwardLogs();
  session_.Unbind();
}

void DebugTool::Exited(int exitCode) { session_.Exited(exitCode); }

void DebugTool::ForwardLogs() {
  const std::string own = "[client " + std::to_string(options_.client) + "] ";
  for (const auto& line : logs_.Take()) {
    // For client 1, "[client 2] x" is dropped, while a line without a client prefix passes. The
    // closing bracket in `own` keeps client 1 from matching "[client 12] ".
    if (options_.client != 0 && line.message.rfind("[client ", 0) == 0 && line.message.rfind(own, 0) != 0) continue;
    session_.Output(std::string(Category(line.level)),
                    "[" + std::string(bc::engine::LogLevelName(line.level)) + "] " + line.message + "\n");
  }
}

}  // namespace bc::app::debug
