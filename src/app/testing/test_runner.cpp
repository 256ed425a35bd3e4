/*
 * Runs a project's Lua test files one after another and turns their outcomes into printed lines, a
 * closing count, an optional JUnit report and an exit code. RunScriptTests first checks the test
 * folder, the filter and the assertion library, so a bad setup ends the run before a client
 * starts. It then builds a ScriptTestFileRun for each file, with a GameConfig of its own when
 * server values are given, and PrintCase shows outcomes as they come. Problems with the input
 * travel as UnusableInput and become exit code 2.
 */
#include "app/testing/test_runner.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/app_components.h"
#include "app/run/exit_codes.h"
#include "app/testing/junit_report.h"
#include "app/testing/lua/lua_library.h"
#include "app/testing/test_file_client.h"
#include "platform/engine/log/log_text.h"
#include "platform/framework/data/text_table.h"
#include "platform/lua/lua_call.h"
#include "platform/lua/lua_error.h"
#include "platform/lua/runtime/lua_env.h"
#include "platform/lua/runtime/lua_watchdog.h"

namespace fs = std::filesystem;

namespace bc::app {
namespace {

constexpr int kExitTestFailed = 1;
constexpr int kExitUnusable = 2;
constexpr size_t kNameLimit = 16;  // the game server's longest player name

// A type of its own so that RunScriptTests can catch just these; other exceptions pass through to
// its caller.
class UnusableInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Tries the pattern out in a throwaway environment. It is passed as a global rather than pasted
// into the chunk, so quotes and backslashes in it need no escaping.
void CheckPattern(const std::string& pattern) {
  bc::lua::Env env(bc::lua::Env::Documentation::Skip);
  env.Globals().Set("pattern", pattern);
  try {
    // The "=" makes Lua use the rest of the chunk name as it stands, so its messages begin with
    // "--filter:1: ", the 12 characters erased below.
    env.DoString("string.find('', pattern)", "=--filter");
  } catch (const bc::lua::LuaError& e) {
    std::string why = e.what();
    if (auto cut = why.find("\nstack traceback"); cut != std::string::npos) why.resize(cut);
    // The place is the check's own one-line chunk, not the author's.
    if (why.starts_with("--filter:1: ")) why.erase(0, 12);
    throw UnusableInput("--filter '" + pattern + "' is not a Lua pattern: " + why);
  }
}

std::optional<std::string> ReadIfThere(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The project's GameConfig with the server's values, and for the file at
// `index` a player of its own, so no file sees another's coins or houses.
std::optional<std::string> GameConfigFor(const ScriptTestOptions& options, const std::optional<std::string>& projectConfig,
                                         const std::string& what, size_t index) {
  // Unset leaves the client with the project's own GameConfig, and the file's index then plays no
  // part.
  if (options.server.empty()) return std::nullopt;
  ConfigValues values = options.server;
  const std::string text = projectConfig.value_or("");
  try {
    // As a swarm's clients do: the uid shifted, the name ending in the file's number and cut to 16 characters.
    for (const auto& [key, value] : bc::framework::ParseKeyValueLines(text, what)) {
      // The first file plays as the project's own player; shifting starts with the second.
      if (index == 0) continue;
      uint64_t uid = 0;
      // The uid is shifted only if the whole value is a number: at index 2, "1001" becomes "1003",
      // while "12a" stops before its end and stays as it is.
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), uid);
      if (key == "PlayerUid" && error == std::errc() && end == value.data() + value.size())
        values.emplace_back("PlayerUid", std::to_string(uid + index));
      const std::string suffix = std::to_string(index);
      // The name gives way to the number: at index 12 a name of 16 characters keeps its first 14
      // and ends in "12", while "Player" simply becomes "Player12".
      if (key == "PlayerName" && !value.empty())
        values.emplace_back("PlayerName", value.substr(0, kNameLimit - std::min(kNameLimit, suffix.size())) + suffix);
    }
    return WithConfigValues(text, values, what);
  } catch (const std::invalid_argument& e) {
    throw UnusableInput(e.what());
  }
}

std::string ShownText(const std::string& text) { return bc::engine::TerminalText(text, true); }

void PrintIndented(const std::string& text) {
  std::istringstream lines(ShownText(text));
  for (std::string line; std::getline(lines, line);) std::printf("      %s\n", line.c_str());
}

void PrintCase(const ScriptTestCase& c) {
  const char* word = c.status == ScriptTestCase::Status::Passed ? "ok" : c.status == ScriptTestCase::Status::Failed ? "FAIL" : "skip";
  // The word is padded to five columns so that the places after it line up.
  std::printf("%-5s %s:%d  %s", word, c.file.c_str(), c.line, ShownText(c.name).c_str());
  if (c.status == ScriptTestCase::Status::Skipped) {
    std::printf("%s\n", c.message.empty() ? "" : (" (" + ShownText(c.message) + ")").c_str());
  } else {
    std::printf(" (%.2f s)\n", c.seconds);
  }
  if (c.status == ScriptTestCase::Status::Failed) {
    PrintIndented(c.message);
    if (!c.traceback.empty()) PrintIndented("stack traceback:\n" + c.traceback);
  }
  // Flushed per test, so progress shows at once even when stdout is a pipe or a file.
  std::fflush(stdout);
}

}  // namespace

std::vector<std::string> FindScriptTestFiles(const fs::path& projectDir) {
  std::vector<std::string> files;
  const fs::path folder = projectDir / "tests";
  // With an error code a missing folder gives an empty list instead of an exception.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The suffix is 9 characters long, so a file named just "_test.lua" is left out.
    if (name.size() > 9 && name.ends_with("_test.lua") && it->is_regular_file(ec))
      files.push_back(it->path().lexically_relative(projectDir).generic_string());
  }
  // Directory order is unspecified. Sorting fixes the order of the run and with it each file's
  // index, from which GameConfigFor derives its player.
  std::sort(files.begin(), files.end());
  return files;
}

int RunScriptTests(const ScriptTestOptions& options) {
  std::vector<ScriptTestCase> cases;
  try {
    const fs::path project = fs::absolute(options.projectDir).lexically_normal();
    std::error_code ec;
    if (!fs::is_directory(project / "tests", ec))
      throw UnusableInput(project.string() + " has no test folder: test files go in tests/, named *_test.lua");
    const auto files = FindScriptTestFiles(project);
    if (files.empty()) throw UnusableInput("no test files in " + (project / "tests").string() + " (names end in _test.lua)");
    if (options.filter) CheckPattern(*options.filter);
    // Called here only for its failure: a missing library is then reported once, with exit code 2,
    // and not in the middle of a client's start-up.
    try {
      Luassert();
    } catch (const std::exception& e) {
      throw UnusableInput(e.what());
    }
    const auto projectConfig = ReadIfThere(project / "Resources" / "GameConfig.txt");
    const std::string configName = (project / "Resources" / "GameConfig.txt").string();
    RegisterProcedureTypes();
    for (size_t i = 0; i < files.size(); ++i) {
      ScriptTestFileRun run;
      run.projectDir = project;
      run.testFile = project / files[i];
      run.shownName = files[i];
      run.gameConfig = GameConfigFor(options, projectConfig, configName, i);
      run.filter = options.filter;
      run.seed = options.seed;
      run.withMain = options.withMain;
      run.timeLimit = options.timeLimit;
      run.onCase = PrintCase;
      auto ran = RunScriptTestFile(run);
      cases.insert(cases.end(), ran.begin(), ran.end());
      if (bc::lua::Interrupted()) break;  // the files not run yet are not counted
    }
  } catch (const UnusableInput& e) {
    bc::engine::PrintError(e.what());
    return kExitUnusable;
  }
  // A mistyped filter would otherwise look like a run in which nothing failed.
  if (cases.empty() && options.filter) {
    bc::engine::PrintError("--filter '" + *options.filter + "' matched no test");
    return kExitUnusable;
  }
  int passed = 0, failed = 0, skipped = 0;
  for (const auto& c : cases) {
    passed += c.status == ScriptTestCase::Status::Passed;
    failed += c.status == ScriptTestCase::Status::Failed;
    skipped += c.status == ScriptTestCase::Status::Skipped;
  }
  std::printf("%d passed, %d failed", passed, failed);
  if (skipped) std::printf(", %d skipped", skipped);
  std::printf("\n");
  std::fflush(stdout);
  // Written even after an interrupt, with the cases gathered so far. A report that cannot be
  // written decides the exit code, whatever the tests did.
  if (!options.junit.empty()) {
    try {
      WriteJUnit(options.junit, cases);
    } catch (const std::exception& e) {
      bc::engine::PrintError(e.what());
      return kExitUnusable;
    }
  }
  // Checked ahead of the failures, because an interrupted file usually adds a failed case of its
  // own.
  if (bc::lua::Interrupted()) return kExitInterrupted;
  return failed ? kExitTestFailed : 0;
}

}  // namespace bc::app
