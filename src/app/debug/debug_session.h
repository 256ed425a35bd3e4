#pragma once
// One client's debugging: the requests of the debug adapter protocol answered
// on the client's frame thread, between frames or inside a stopped script.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/debug/lua/breakpoints.h"
#include "app/debug/protocol/debug_server.h"
#include "app/debug/lua/lua_hooks.h"
#include "app/debug/lua/lua_variables.h"
#include "app/debug/script_sources.h"

namespace bc::lua {
class Env;
}

namespace bc::app::debug {

class DebugSession {
 public:
  DebugSession(DebugServer& server, ScriptSources sources);
  ~DebugSession();

  // A new Lua machine (the first, or one after a restart); breakpoints carry over.
  void Bind(bc::lua::Env& env);
  void Unbind();
  // The machine closes (it went without an Unbind: a restart's old one).
  void Closed(lua_State* L);
  // Answers what has come in, without waiting.
  void ServePending();
  // Answers requests until the debugger sends configurationDone.
  void WaitConfigured();
  bool Configured() const { return configured_; }
  // An output event (stdout, console, stderr) for the attached debugger.
  void Output(const std::string& category, const std::string& text);
  // Lines that wait for the next chance to be sent (log lines come from any thread).
  std::function<void()> beforeServing;
  // The run is over: `exited` with its code, then `terminated`.
  void Exited(int exitCode);

 private:
  using Json = nlohmann::json;
  struct FrameRef {
    lua_State* thread;
    int level;  // -1: a label between a coroutine's frames and its resumer's
  };

  void Handle(DebugServer::Incoming item);
  void Request(const Json& request);
  Json Dispatch(const std::string& command, const Json& args);
  void Event(const std::string& name, Json body = Json::object());
  Step OnStop(const Stop& stop);
  void BuildFrames(const Stop& stop);
  const FrameRef& Frame(const Json& args) const;
  void Detach();

  Json Initialize(const Json& args);
  Json SetBreakpoints(const Json& args);
  Json SetExceptionBreakpoints(const Json& args);
  Json StackTrace(const Json& args);
  Json Scopes(const Json& args);
  Json GetVariables(const Json& args);
  Json EvaluateRequest(const Json& args);
  Json SetVariable(const Json& args);
  Json Resume(Step step);
  Json Pause();
  Json Disconnect(const Json& args);

  DebugServer& server_;
  ScriptSources sources_;
  BreakpointTable breakpoints_;
  bc::lua::Env* env_ = nullptr;
  std::unique_ptr<LuaHooks> hooks_;
  std::unique_ptr<Variables> variables_;
  bool stopOnErrors_ = false;
  bool configured_ = false;
  int nextBreakpointId_ = 1;
  const Stop* stop_ = nullptr;
  std::optional<Step> resume_;
  std::vector<FrameRef> frames_;
};

}  // namespace bc::app::debug
