/*
 * Connects a client's Lua environment to the test runner written in Lua. EnvReady loads the runner
 * and installs its globals, and must come before StartScripts, which hands the runner the test
 * file's text and a report callback. Each event the runner reports goes through Heard, which
 * tracks the running test, passes finished ones to onCase_ and notes the end. The client's loop
 * reads that state through Done, Current and Restarted.
 */
#include "app/testing/test_file_tool.h"

#include "app/testing/lua/lua_library.h"
#include "app/testing/lua/test_globals.h"
#include "app/testing/lua/test_runner_lua.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/runtime/lua_env.h"
#include "platform/lua/runtime/lua_watchdog.h"
#include "platform/lua/strict/nearest_name.h"
#include "platform/lua/strict/nil_global_hint.h"

namespace bc::app {

ScriptTestFileTool::ScriptTestFileTool(Options options, std::function<void(const ScriptTestCase&)> onCase)
    : options_(std::move(options)), onCase_(std::move(onCase)) {}

void ScriptTestFileTool::EnvReady(bc::lua::Env& env) {
  // A runner already held means a second environment has been made, which is taken as a restart.
  // Only the flag is set: runner_ still refers to the first environment and must not be used with
  // the new one.
  if (runner_) {
    restarted_ = true;
    return;
  }
  auto results = env.DoString(kScriptTestRunnerLua, kScriptTestRunnerChunkName);
  runner_ = bc::lua::Table(results.at(0));
  bc::lua::Table libs = env.NewTable();
  // The runner gets each library as text plus path, keyed by module name.
  for (const auto& [name, file] : Luassert()) {
    bc::lua::Table entry = env.NewTable();
    entry.Set("source", file.source);
    entry.Set("path", file.path.string());
    libs.Set(name, entry);
  }
  bc::lua::Table names = env.NewTable();
  lua_Integer i = 0;
  // Lua arrays count from 1, hence the increment before use.
  for (const auto& global : kScriptTestGlobals) names.Set(++i, std::string(global.name));
  lua_State* L = env.State();
  // The lambda keeps the bare state pointer, so it may be called only while this environment
  // lives.
  runner_.Set("global_hint", std::function<std::string(std::string)>(
                                 [L](const std::string& message) { return bc::lua::NilGlobalHint(L, message); }));
  runner_.Set("did_you_mean", std::function<std::string(std::string, bc::lua::Table)>(
                                  [](const std::string& name, const bc::lua::Table& names) {
                                    std::vector<std::string> known;
                                    for (size_t i = 1, n = names.Length(); i <= n; ++i)
                                      known.push_back(names.Get<std::string>(static_cast<lua_Integer>(i)));
                                    return bc::lua::DidYouMean(name, known);
                                  }));
  runner_.GetFunction("install").Call(libs, names);
}

bool ScriptTestFileTool::StartScripts(bc::lua::Env& env) {
  if (restarted_) return true;  // the run ends at this frame; nothing starts again
  if (options_.withMain) env.DoString("require 'main'", "main");
  bc::lua::Table runOptions = env.NewTable();
  if (options_.filter) runOptions.Set("filter", *options_.filter);
  // Lua integers are signed, so a seed of 2^63 or more arrives as a negative number with the same
  // bits.
  runOptions.Set("seed", static_cast<lua_Integer>(options_.seed));
  // Each outcome is answered with whether more tests may run.
  std::function<bool(bc::lua::Table)> report = [this](bc::lua::Table event) {
    Heard(event);
    return !bc::lua::Interrupted();
  };
  // The leading "@" marks the chunk name as a file name, so Lua's messages read like
  // "tests/board_test.lua:12:".
  runner_.GetFunction("run").Call(report, runOptions, options_.source, "@" + options_.file);
  return true;
}

// The references go with the machine they point into.
void ScriptTestFileTool::Ending() { runner_ = {}; }

// Means something only while Current is set, as the start time is not cleared when a test ends.
double ScriptTestFileTool::CurrentSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - currentSince_).count();
}

void ScriptTestFileTool::Heard(const bc::lua::Table& event) {
  // Fields are read as optional, so an event that lacks one gives an empty text or 0.
  const std::string status = event.Get<std::optional<std::string>>("status").value_or("");
  if (status == "done") {
    done_ = true;
    current_.reset();
    return;
  }
  ScriptTestCase c;
  c.file = options_.file;
  c.name = event.Get<std::optional<std::string>>("name").value_or("");
  c.line = static_cast<int>(event.Get<std::optional<lua_Integer>>("line").value_or(0));
  c.message = event.Get<std::optional<std::string>>("message").value_or("");
  c.traceback = event.Get<std::optional<std::string>>("traceback").value_or("");
  c.seconds = event.Get<std::optional<double>>("seconds").value_or(0);
  if (status == "started") {
    current_ = std::move(c);
    currentSince_ = std::chrono::steady_clock::now();
    return;
  }
  // A status that is neither "passed" nor "skipped" counts as a failure, so an unexpected word
  // cannot pass for success.
  c.status = status == "passed" ? ScriptTestCase::Status::Passed
             : status == "skipped" ? ScriptTestCase::Status::Skipped
                                   : ScriptTestCase::Status::Failed;
  current_.reset();
  onCase_(c);
}

}  // namespace bc::app
