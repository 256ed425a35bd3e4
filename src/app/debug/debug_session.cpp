/*
 * Answers a debugger's requests about the scripts in the client's Lua machine. Messages from the
 * server pass through Handle and Request to Dispatch, whose result becomes the response body and
 * whose exceptions become failed responses. Bind ties the session to one machine through `hooks_`
 * and `variables_`; breakpoints and the error filter outlive that machine. When a hook reports a
 * stop, OnStop keeps the script waiting inside the hook and serves requests there until one of
 * them sets `resume_`.
 */
#include "app/debug/debug_session.h"

#include <lua.hpp>

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>

#include "app/debug/lua/code_lines.h"
#include "app/debug/lua/lua_evaluate.h"
#include "platform/engine/core/engine.h"
#include "script/console/lua_evaluator.h"
#include "platform/lua/runtime/lua_env.h"
#include "platform/lua/runtime/lua_watchdog.h"

namespace bc::app::debug {
namespace {

using Json = nlohmann::json;

// Bounds each wait for a message, so the loops get to check for an interrupt and call
// `beforeServing` about twenty times a second even when the debugger is silent.
constexpr auto kServeWait = std::chrono::milliseconds(50);
constexpr int kThreadId = 1;  // the client's frame thread, where every script runs

// A request the debugger got wrong: answered with success false and this message.
struct RequestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Missing, text and fractional values are all refused: 12 passes, "12" and 12.5 do not.
int IntArg(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_number_integer()) throw RequestError(std::string("'") + name + "' must be a whole number");
  return it->get<int>();
}

std::string StringArg(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) throw RequestError(std::string("'") + name + "' must be a string");
  return it->get<std::string>();
}

// A value of another type counts as absent, so the caller sees an empty string and no error.
std::string OptionalString(const Json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

DebugSession::DebugSession(DebugServer& server, ScriptSources sources) : server_(server), sources_(std::move(sources)) {}

DebugSession::~DebugSession() { Unbind(); }

void DebugSession::Bind(bc::lua::Env& env) {
  // A restart brings a new machine while the old one may still be bound, so its hooks and variable
  // references go first.
  Unbind();
  env_ = &env;
  variables_ = std::make_unique<Variables>(env.State());
  hooks_ = std::make_unique<LuaHooks>(
      env, breakpoints_, [this](const Stop& stop) { return OnStop(stop); },
      [](const Stop& stop, const std::string& condition, std::string& error) {
        return ConditionHolds(stop.runner, stop.thread, stop.firstLevel, condition, error);
      },
      [this](const Stop& stop, const Breakpoint& b) {
        Output("console", Interpolate(stop.runner, stop.thread, stop.firstLevel, b.logMessage) + "\n");
      });
  // Set again on each new machine, as the debugger sends its filters once and not per machine. The
  // hooks are armed here only if a debugger is attached already; otherwise Handle arms them when
  // one arrives.
  hooks_->StopOnErrors(stopOnErrors_);
  if (server_.Attached()) hooks_->Arm();
}

void DebugSession::Closed(lua_State* L) {
  // The close of a machine other than the bound one changes nothing. Both objects are told to
  // forget their state before Unbind destroys them.
  if (!env_ || env_->State() != L) return;
  if (hooks_) hooks_->Forget();
  if (variables_) variables_->Forget();
  Unbind();
}

void DebugSession::Unbind() {
  // The hooks go first because their stop callback leads to OnStop, which uses `variables_` and
  // `env_`. Calling this with nothing bound does no harm.
  hooks_.reset();
  variables_.reset();
  env_ = nullptr;
}

void DebugSession::Output(const std::string& category, const std::string& text) {
  server_.Send({{"type", "event"}, {"event", "output"}, {"body", {{"category", category}, {"output", text}}}});
}

void DebugSession::Event(const std::string& name, Json body) {
  server_.Send({{"type", "event"}, {"event", name}, {"body", std::move(body)}});
}

void DebugSession::Exited(int exitCode) {
  if (beforeServing) beforeServing();
  Event("exited", {{"exitCode", exitCode}});
  Event("terminated");
  // Comes last, so both events have been handed to the server before the bounded wait for them to
  // go out.
  server_.Flush(std::chrono::seconds(2));
}

void DebugSession::ServePending() {
  if (beforeServing) beforeServing();
  while (auto item = server_.Poll()) Handle(std::move(*item));
}

void DebugSession::WaitConfigured() {
  // Ctrl-C ends the wait too: the run then ends as interrupted.
  while (!configured_ && !bc::lua::Interrupted()) {
    if (beforeServing) beforeServing();
    if (auto item = server_.Wait(kServeWait)) Handle(std::move(*item));
  }
}

void DebugSession::Handle(DebugServer::Incoming item) {
  using Kind = DebugServer::Incoming::Kind;
  switch (item.kind) {
    case Kind::Attached:
      std::fprintf(stderr, "boardcore: debugger attached from %s\n", item.text.c_str());
      // Without a machine there is nothing to arm yet; Bind does it later, on finding the debugger
      // attached.
      if (hooks_) hooks_->Arm();
      break;
    case Kind::Detached: Detach(); break;
    case Kind::BadInput:
      std::fprintf(stderr, "boardcore: debugger sent %s\n", item.text.c_str());
      Output("stderr", "boardcore: not understood: " + item.text + "\n");
      break;
    case Kind::Message: Request(item.message); break;
  }
}

void DebugSession::Detach() {
  // What the debugger set goes with it: the client runs on as if never debugged.
  breakpoints_.Clear();
  stopOnErrors_ = false;
  if (hooks_) {
    hooks_->StopOnErrors(false);
    hooks_->Disarm();
  }
  // Releases a stopped script: this runs inside the serving loop of OnStop, which ends once
  // `resume_` has a value.
  if (stop_) resume_ = Step::None;
  configured_ = true;  // a client waiting for configurationDone starts
}

void DebugSession::Request(const Json& request) {
  const auto type = request.find("type");
  const auto command = request.find("command");
  const auto seq = request.find("seq");
  // Without a usable command and seq there is nothing a response could refer to, so the complaint
  // goes out as an output event. A message that is not a JSON object ends here too, since find
  // then gives end().
  if (type == request.end() || *type != "request" || command == request.end() || !command->is_string() ||
      seq == request.end() || !seq->is_number_integer()) {
    // The replace handler matters: text that is not valid UTF-8 would make a default dump throw,
    // and no try block surrounds this one.
    Output("stderr", "boardcore: not understood: a message that is not a request with seq and command: " +
                         request.dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 200) + "\n");
    return;
  }
  Json response = {{"type", "response"}, {"request_seq", *seq}, {"command", *command}, {"success", true}};
  Json after;
  try {
    const auto args = request.find("arguments");
    // Absent arguments become an empty object, so the handlers can look up names without first
    // testing what they were given.
    const Json& a = args != request.end() && args->is_object() ? *args : Json::object();
    response["body"] = Dispatch(command->get<std::string>(), a);
  } catch (const std::exception& e) {
    // Also a wrongly typed argument (nlohmann's own message names it).
    response["success"] = false;
    response["message"] = e.what();
  }
  // Worked out before the response is moved away. The event follows the response, as the protocol
  // wants the debugger to learn the capabilities before it starts to configure.
  const bool initialize = *command == "initialize" && response["success"] == true;
  server_.Send(std::move(response));
  if (initialize) Event("initialized");
}

// Returns the body of a successful response; a handler throws to make the request fail with its
// message. The commands that resume a script only record the decision, so their response is sent
// before the script moves.
DebugSession::Json DebugSession::Dispatch(const std::string& command, const Json& args) {
  if (command == "initialize") return Initialize(args);
  if (command == "attach" || command == "launch") return Json::object();  // the client is already running
  if (command == "setBreakpoints") return SetBreakpoints(args);
  if (command == "setExceptionBreakpoints") return SetExceptionBreakpoints(args);
  if (command == "configurationDone") {
    configured_ = true;
    return Json::object();
  }
  if (command == "threads") return {{"threads", Json::array({{{"id", kThreadId}, {"name", "frame thread"}}})}};
  if (command == "stackTrace") return StackTrace(args);
  if (command == "scopes") return Scopes(args);
  if (command == "variables") return GetVariables(args);
  if (command == "evaluate") return EvaluateRequest(args);
  if (command == "setVariable") return SetVariable(args);
  if (command == "continue") return Resume(Step::None);
  if (command == "next") return Resume(Step::Over);
  if (command == "stepIn") return Resume(Step::In);
  if (command == "stepOut") return Resume(Step::Out);
  if (command == "pause") return Pause();
  if (command == "disconnect") return Disconnect(args);
  throw RequestError("unknown request '" + command + "'");
}

// These flags have to agree with the rest of the class: terminate is off because Dispatch has no
// such command, and "error" is the filter name that SetExceptionBreakpoints looks for.
DebugSession::Json DebugSession::Initialize(const Json&) {
  return {
      {"supportsConfigurationDoneRequest", true},
      {"supportsConditionalBreakpoints", true},
      {"supportsHitConditionalBreakpoints", true},
      {"supportsLogPoints", true},
      {"supportsEvaluateForHovers", true},
      {"supportsSetVariable", true},
      {"supportsTerminateRequest", false},
      {"exceptionBreakpointFilters",
       Json::array({{{"filter", "error"},
                     {"label", "Script errors"},
                     {"description", "Stop where an error no script catches is raised, before the stack unwinds"},
                     {"default", false}}})},
  };
}

// Takes the whole list for one file, replacing the earlier one, and answers with one entry per
// requested breakpoint in the same order, accepted or not. An absent list is treated as an empty
// one.
DebugSession::Json DebugSession::SetBreakpoints(const Json& args) {
  const auto source = args.find("source");
  if (source == args.end() || !source->is_object()) throw RequestError("'source' must be an object with a path");
  const std::string editorPath = OptionalString(*source, "path");
  std::string error;
  const std::string path = sources_.FromEditor(editorPath, error);
  std::vector<Breakpoint> set;
  Json out = Json::array();
  auto requested = args.value("breakpoints", Json::array());
  if (!requested.is_array()) throw RequestError("'breakpoints' must be an array");
  // A breakpoint on a line without code would never stop: it moves to the next
  // line that has some. A file that cannot be read or compiled keeps the lines asked for.
  std::optional<std::set<int>> codeLines;
  if (!path.empty() && !requested.empty()) {
    std::ifstream file(sources_.ToEditor(path), std::ios::binary);
    std::string compileError;
    if (file) codeLines = CodeLines(std::string(std::istreambuf_iterator<char>(file), {}), compileError);
  }
  for (const auto& r : requested) {
    Breakpoint b;
    b.id = nextBreakpointId_++;
    b.line = IntArg(r, "line");
    b.condition = OptionalString(r, "condition");
    b.logMessage = OptionalString(r, "logMessage");
    // Starts with the path's error, so in a file that maps to no project path every breakpoint is
    // refused with that reason. The first reason found is kept, as each later check runs only
    // while `why` is empty.
    std::string why = error;
    if (why.empty() && b.line < 1) why = "line " + std::to_string(b.line) + " is not a line of the file";
    if (why.empty() && codeLines) {
      if (const int moved = CodeLineFrom(*codeLines, b.line); moved > 0) b.line = moved;
      else why = "no code at or after line " + std::to_string(b.line) + ": the breakpoint would never stop";
    }
    Json result = {{"id", b.id}, {"line", b.line}, {"verified", why.empty()}};
    // Parsed after "verified" has been written, so a bad rule must switch it off again. The reason
    // left in `why` then keeps the breakpoint out of `set`.
    if (const std::string hit = OptionalString(r, "hitCondition"); !hit.empty() && why.empty()) {
      b.hitRule = ParseHitRule(hit, why);
      if (!b.hitRule) result["verified"] = false;
    }
    if (!why.empty()) result["message"] = why;
    else set.push_back(std::move(b));
    if (!editorPath.empty()) result["source"] = {{"path", editorPath}};
    out.push_back(std::move(result));
  }
  if (!path.empty()) breakpoints_.SetFile(path, std::move(set), ScriptSources::ChunkSources(path));
  if (hooks_) hooks_->Wake();
  return {{"breakpoints", std::move(out)}};
}

DebugSession::Json DebugSession::SetExceptionBreakpoints(const Json& args) {
  auto filters = args.value("filters", Json::array());
  if (!filters.is_array()) throw RequestError("'filters' must be an array of filter names");
  // Cleared first because the request carries the full list: one without "error" turns the stop
  // off. The flag is kept in the session for the next Bind.
  stopOnErrors_ = false;
  Json out = Json::array();
  for (const auto& f : filters) {
    const bool known = f == "error";
    if (known) stopOnErrors_ = true;
    Json r = {{"verified", known}};
    if (!known) r["message"] = "unknown exception filter " + f.dump() + "; the one filter is \"error\"";
    out.push_back(std::move(r));
  }
  if (hooks_) hooks_->StopOnErrors(stopOnErrors_);
  return {{"breakpoints", std::move(out)}};
}

Step DebugSession::OnStop(const Stop& stop) {
  // Points at the caller's object, which is good for this call alone; a non-null `stop_` is also
  // how the other methods know that a script is stopped.
  stop_ = &stop;
  // A decision left from the previous stop would end this one before the debugger saw it.
  resume_.reset();
  variables_->Clear();
  BuildFrames(stop);
  Json body = {{"reason", stop.reason}, {"threadId", kThreadId}, {"allThreadsStopped", true}};
  if (!stop.description.empty()) body["description"] = stop.description;
  if (!stop.text.empty()) body["text"] = stop.text;
  if (!stop.breakpointIds.empty()) body["hitBreakpointIds"] = stop.breakpointIds;
  Event("stopped", std::move(body));
  while (!resume_) {
    if (bc::lua::Interrupted()) {
      // The interrupt raises in the script as soon as it goes on.
      resume_ = Step::None;
      break;
    }
    if (beforeServing) beforeServing();
    if (auto item = server_.Wait(kServeWait)) Handle(std::move(*item));
  }
  stop_ = nullptr;
  // Frames and references name stack levels that change as soon as the script goes on, so none may
  // outlive the stop.
  frames_.clear();
  variables_->Clear();
  return *resume_;
}

// Lists the stopped thread's levels from the innermost out, then the main thread's. For a
// coroutine with two levels over a main thread with one, the ids are 1 and 2, then 3 for the
// "resumed by" label (level -1), then 4. An id is the index plus one.
void DebugSession::BuildFrames(const Stop& stop) {
  frames_.clear();
  lua_Debug ar;
  for (int level = stop.firstLevel; lua_getstack(stop.thread, level, &ar); ++level) frames_.push_back({stop.thread, level});
  // A coroutine's resumer waits on the machine's main thread.
  lua_State* main = env_->State();
  if (stop.thread != main && lua_getstack(main, 0, &ar)) {
    frames_.push_back({main, -1});
    for (int level = 0; lua_getstack(main, level, &ar); ++level) frames_.push_back({main, level});
  }
}

const DebugSession::FrameRef& DebugSession::Frame(const Json& args) const {
  if (!stop_) throw RequestError("the client is not stopped");
  const int id = IntArg(args, "frameId");
  // Ids start at 1, so 0 is refused like one past the end. A label has no stack level behind it
  // and is refused as well.
  if (id < 1 || id > static_cast<int>(frames_.size()) || frames_[static_cast<size_t>(id - 1)].level < 0)
    throw RequestError("frameId " + std::to_string(id) + " is not a frame of this stop");
  return frames_[static_cast<size_t>(id - 1)];
}

DebugSession::Json DebugSession::StackTrace(const Json& args) {
  if (!stop_) throw RequestError("the client is not stopped");
  const int start = args.contains("startFrame") ? IntArg(args, "startFrame") : 0;
  const int levels = args.contains("levels") ? IntArg(args, "levels") : 0;
  Json frames = Json::array();
  const int total = static_cast<int>(frames_.size());
  // With five frames, startFrame 2 and levels 2 give the indexes 2 and 3, that is ids 3 and 4;
  // levels 0 or absent gives all from the start on. The total sent back stays 5, so the debugger
  // can ask for the rest.
  for (int i = std::max(start, 0); i < total && (levels <= 0 || i < start + levels); ++i) {
    const FrameRef& f = frames_[static_cast<size_t>(i)];
    Json frame = {{"id", i + 1}, {"line", 0}, {"column", 0}};
    lua_Debug ar;
    if (f.level < 0 || !lua_getstack(f.thread, f.level, &ar)) {
      frame["name"] = "resumed by";
      frame["presentationHint"] = "label";
      frames.push_back(std::move(frame));
      continue;
    }
    lua_getinfo(f.thread, "nSl", &ar);
    // Lua does not find a name for every function, so the fallback tells a file's main chunk from
    // other functions by the first letter of `what`.
    std::string name = ar.name ? ar.name : *ar.what == 'm' ? "main chunk" : "function";
    if (f.thread != env_->State()) name += " (coroutine)";
    if (*ar.what == 'C') {
      frame["name"] = "[native] " + name;
      frame["presentationHint"] = "subtle";
    } else {
      frame["name"] = name;
      frame["line"] = ar.currentline;
      frame["column"] = 1;
      const std::string path = ScriptSources::ProjectPath(std::string_view(ar.source, ar.srclen));
      // A chunk outside the project, such as one made from a string, gets a short name without a
      // path, as there is no file for the editor to open.
      if (!path.empty()) {
        frame["source"] = {{"name", path.substr(path.rfind('/') + 1)}, {"path", sources_.ToEditor(path)}};
      } else {
        frame["source"] = {{"name", ar.short_src}, {"presentationHint", "deemphasize"}};
      }
    }
    frames.push_back(std::move(frame));
  }
  return {{"stackFrames", std::move(frames)}, {"totalFrames", total}};
}

DebugSession::Json DebugSession::Scopes(const Json& args) {
  const FrameRef& f = Frame(args);
  auto scope = [&](const char* name, ScopeKind kind, const char* hint, bool expensive) {
    // The reference is what a later variables request sends back. It lasts no longer than the
    // stop, since OnStop clears `variables_` at both ends.
    Json s = {{"name", name}, {"variablesReference", variables_->Scope(kind, f.thread, f.level)}, {"expensive", expensive}};
    if (hint) s["presentationHint"] = hint;
    return s;
  };
  // Globals are marked expensive so that a debugger waits for the user to open them instead of
  // fetching them at every stop.
  return {{"scopes", Json::array({scope("Locals", ScopeKind::Locals, "locals", false),
                                  scope("Upvalues", ScopeKind::Upvalues, nullptr, false),
                                  scope("Globals", ScopeKind::Globals, nullptr, true)})}};
}

DebugSession::Json DebugSession::GetVariables(const Json& args) {
  // Bind and Unbind change `env_` together with `hooks_` and `variables_`, so this one test covers
  // the uses of all three.
  if (!env_) throw RequestError("no Lua machine yet");
  const int ref = IntArg(args, "variablesReference");
  // A running client can be asked as well, between its frames; the main state then does the work
  // that the stopped script's runner does otherwise.
  lua_State* runner = stop_ ? stop_->runner : env_->State();
  LuaHooks::Serving serving(*hooks_);
  try {
    return {{"variables", variables_->Children(runner, ref)}};
  } catch (const std::runtime_error& e) {
    throw RequestError(e.what());
  }
}

DebugSession::Json DebugSession::EvaluateRequest(const Json& args) {
  if (!env_) throw RequestError("no Lua machine yet");
  const std::string expression = StringArg(args, "expression");
  lua_State* runner = stop_ ? stop_->runner : env_->State();
  LuaHooks::Serving serving(*hooks_);
  if (!args.contains("frameId") || args["frameId"].is_null()) {
    // Among the globals, as the client's console runs a line: under its
    // watchdog and memory limit, an error with its traceback.
    const bc::script::Evaluation e = bc::script::Evaluator().Run(runner, expression);
    if (e.status != bc::script::Evaluation::Status::Done) throw RequestError(e.error);
    std::string text;
    for (const auto& v : e.values) text += (text.empty() ? "" : ", ") + v;
    return {{"result", text}, {"variablesReference", 0}};
  }
  const FrameRef& f = Frame(args);
  // The results are left above this height, at top + 1 to top + n, and must be gone before the
  // script continues on the same stack.
  const int top = lua_gettop(runner);
  int n = 0;
  try {
    n = Evaluate(runner, f.thread, f.level, expression);
  } catch (const std::runtime_error& e) {
    throw RequestError(e.what());
  }
  Json body = {{"result", n == 0 ? "nil" : ""}, {"variablesReference", 0}};
  std::string text;
  // Several results are shown as one text joined by commas, but the type and the reference to
  // expand come from the first alone. No result at all reads as "nil".
  for (int i = 0; i < n; ++i) text += (i ? ", " : "") + ValueText(runner, top + 1 + i);
  if (n > 0) {
    Json first = variables_->Describe(runner, top + 1, "");
    body["result"] = text;
    body["type"] = first["type"];
    body["variablesReference"] = first["variablesReference"];
  }
  lua_settop(runner, top);
  return body;
}

DebugSession::Json DebugSession::SetVariable(const Json& args) {
  if (!env_) throw RequestError("no Lua machine yet");
  const int ref = IntArg(args, "variablesReference");
  const std::string name = StringArg(args, "name");
  const std::string value = StringArg(args, "value");
  lua_State* runner = stop_ ? stop_->runner : env_->State();
  LuaHooks::Serving serving(*hooks_);
  const int top = lua_gettop(runner);
  try {
    // The new value is worked out where the scripts stand: `x + 1` reads the frame's x.
    const FrameRef* f = stop_ && !frames_.empty() ? &frames_.front() : nullptr;
    const int n = Evaluate(runner, f ? f->thread : nullptr, f ? f->level : 0, value);
    if (n == 0) lua_pushnil(runner);
    // Leaves exactly one value above `top` for Set. With top at 5, two results are cut back to the
    // first, in slot 6; with none, the nil pushed above fills that slot.
    lua_settop(runner, top + 1);
    Json set = variables_->Set(runner, ref, name);
    lua_settop(runner, top);
    return {{"value", set["value"]}, {"type", set["type"]}, {"variablesReference", set["variablesReference"]}};
  } catch (const std::runtime_error& e) {
    // A failure may leave values behind at any step, so the height is restored here too before the
    // error is reported.
    lua_settop(runner, top);
    throw RequestError(e.what());
  }
}

DebugSession::Json DebugSession::Resume(Step step) {
  if (!stop_) {
    // Continuing a client that already runs succeeds without effect, whereas a step needs a
    // stopped line to start from and is refused.
    if (step == Step::None) return {{"allThreadsContinued", true}};
    throw RequestError("the client is not stopped");
  }
  resume_ = step;
  return {{"allThreadsContinued", true}};
}

DebugSession::Json DebugSession::Pause() {
  // A second pause during a stop has nothing to do. Otherwise the request is answered right away,
  // and the stop itself is announced later by the event from OnStop.
  if (stop_) return Json::object();
  if (!hooks_) throw RequestError("no Lua machine yet");
  hooks_->Pause();
  return Json::object();
}

DebugSession::Json DebugSession::Disconnect(const Json& args) {
  if (args.value("terminateDebuggee", false)) {
    if (auto* engine = bc::engine::Engine::Current()) engine->GetApplication().Quit(0);
  }
  // Needed when quitting as well: a script held in OnStop keeps the frame thread there, and the
  // client could not get on to its end.
  Detach();
  // Re-armed if another debugger attaches; the breakpoints stay gone.
  return Json::object();
}

}  // namespace bc::app::debug
