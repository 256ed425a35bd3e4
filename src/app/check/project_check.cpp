/*
 * Checks a project's Lua scripts by running luacheck with a configuration generated from the
 * bindings registered in a real Lua machine. CheckProject gathers the files, builds the standard,
 * writes it to a temporary folder and runs luacheck separately for scripts and tests, whose
 * configuration also allows the test runner's functions. Both runs add to one CheckResult, which
 * ReportCheck prints and turns into an exit code. A missing luacheck, a project without Lua files
 * or a failed run throws CheckUnavailable instead of counting as a finding.
 */
#include "app/check/project_check.h"

#include <lua.hpp>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "app/check/luacheck_process.h"
#include "app/deployment_settings.h"
#include "app/testing/lua/test_globals.h"
#include "app/lua_bindings.h"
#include "platform/lua/runtime/lua_env.h"

namespace fs = std::filesystem;

namespace bc::app {
namespace {

// A folder of its own for the generated configurations, gone with the check.
class ConfigFolder {
 public:
  ConfigFolder() {
    std::string pattern = (fs::temp_directory_path() / "boardcore-check-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards. A throw here
    // skips the destructor, and there is no folder to remove yet.
    if (!mkdtemp(pattern.data())) throw CheckUnavailable("cannot make a temporary folder " + pattern);
    path_ = pattern;
  }
  ~ConfigFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path Write(const std::string& name, const std::string& text) const {
    const fs::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out << text;
    // The text is buffered, so a full disk may show only at this flush, which also catches a
    // failed open. luacheck must not start on a partial configuration.
    if (!out.flush()) throw CheckUnavailable("cannot write " + file.string());
    return file;
  }

 private:
  fs::path path_;
};

// Paths come back relative to the project, since luacheck runs in that folder and SourceLines
// opens them from it. A missing folder gives an empty list, and an error while walking ends the
// walk with the files found so far. Sorting makes the order independent of the file system's.
std::vector<std::string> LuaFiles(const fs::path& project, const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  if (!fs::is_directory(project / folder, ec)) return files;
  for (auto it = fs::recursive_directory_iterator(project / folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) && it->path().extension() == ".lua")
      files.push_back(fs::relative(it->path(), project, ec).generic_string());
  std::sort(files.begin(), files.end());
  return files;
}

bool DeploymentTrusts(const fs::path& project) {
  std::ifstream in(project / "scene.json", std::ios::binary);
  if (!in) return false;
  // With exceptions off, malformed JSON comes back as a discarded value, which counts as not
  // trusted.
  const nlohmann::json root = nlohmann::json::parse(in, nullptr, false);
  if (root.is_discarded() || !root.is_object() || !root.contains(DeploymentSettings::kSection)) return false;
  // A section the client would refuse is for the client to report; the check assumes the sandbox.
  try {
    return DeploymentSettings::Parse(root[DeploymentSettings::kSection]).trustedScripts;
  } catch (const std::exception&) {
    return false;
  }
}

std::string ScriptTestConfig(const std::string& standard) {
  std::string text = standard + "\n-- The script test runner's functions, in test files only.\nstds.boardcore_tests = {\n  read_globals = {\n";
  for (const auto& name : ScriptTestGlobals()) {
    // luassert's tables: their members are luassert's, not checked here.
    const bool table = name == "assert" || name == "spy" || name == "stub" || name == "mock" || name == "match";
    text += "    " + name + (table ? " = { other_fields = true },\n" : " = {},\n");
  }
  return text + "  },\n}\nstd = \"lua54+boardcore+boardcore_tests\"\n";
}

// The project's own .luacheckrc, run after the generated settings as luacheck
// runs one: its globals, files, limits and the rest count, and what it sets of
// std, ignore and not_globals adds to the generated ones instead of replacing
// them. luacheck may run on Lua 5.1 (setfenv) or a later Lua (_ENV).
constexpr const char* kProjectConfig = R"(
-- The project's own .luacheckrc.
do
  local base = {std = std, ignore = ignore, not_globals = not_globals}
  local path = PROJECT_CONFIG_PATH
  local chunk, err
  if setfenv then
    chunk, err = loadfile(path)
    if chunk then setfenv(chunk, getfenv(1)) end
  else
    chunk, err = loadfile(path, "t", _ENV)
  end
  if not chunk then error(err, 0) end
  chunk()
  if std ~= base.std then std = base.std .. "+" .. std end
  if ignore ~= base.ignore and base.ignore and type(ignore) == "table" then
    for _, code in ipairs(base.ignore) do ignore[#ignore + 1] = code end
  end
  if not_globals ~= base.not_globals and base.not_globals and type(not_globals) == "table" then
    for _, name in ipairs(base.not_globals) do not_globals[#not_globals + 1] = name end
  end
end
)";

std::string LuaStringLiteral(const std::string& text) {
  std::string out = "\"";
  // The unsigned type keeps UTF-8 bytes from 0x80 up out of the c < 0x20 branch, where a signed
  // char would be negative.
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      // A newline followed by "1" becomes \0101; without the padding, \101 would be read as the
      // letter e.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03u", c);  // three digits: a digit after it stays its own
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string WithProjectConfig(std::string config, const fs::path& project) {
  const fs::path rc = project / ".luacheckrc";
  std::error_code ec;
  if (!fs::is_regular_file(rc, ec)) return config;
  std::string tail = kProjectConfig;
  // The path is made absolute here because luacheck runs in the project folder, where a relative
  // one would be resolved against the wrong place. As the tail comes last, it sees whatever std,
  // ignore and not_globals the generated part has set.
  tail.replace(tail.find("PROJECT_CONFIG_PATH"), std::string_view("PROJECT_CONFIG_PATH").size(),
               LuaStringLiteral(fs::absolute(rc).string()));
  return config + tail;
}

// Keys of the machine's plain tables (the standard library) at a dotted path.
std::vector<std::string> MachineKeys(lua_State* L, std::string_view dotted) {
  std::vector<std::string> keys;
  const int top = lua_gettop(L);
  lua_pushglobaltable(L);
  while (!dotted.empty() && lua_istable(L, -1)) {
    const size_t dot = dotted.find('.');
    lua_pushlstring(L, dotted.data(), std::min(dot, dotted.size()));
    // A raw read, so a table with a strict __index cannot raise an error for a missing name; the
    // loop condition has already made sure there is a table to read. If the path breaks off early,
    // dotted is not empty after the loop and no keys are returned.
    lua_rawget(L, -2);
    dotted = dot == std::string_view::npos ? std::string_view() : dotted.substr(dot + 1);
  }
  if (dotted.empty() && lua_istable(L, -1)) {
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      // The type is tested first because lua_tostring turns a number key into a string in place,
      // which would confuse lua_next.
      if (lua_type(L, -2) == LUA_TSTRING) keys.emplace_back(lua_tostring(L, -2));
      lua_pop(L, 1);
    }
  }
  lua_settop(L, top);
  return keys;
}

class SourceLines {
 public:
  explicit SourceLines(fs::path project) : project_(std::move(project)) {}
  std::string Line(const std::string& file, int line) {
    auto it = files_.find(file);
    // A file is read once, on the first request for one of its lines. One that cannot be opened is
    // kept as an empty list, so its lines come back empty and the finding keeps luacheck's column.
    if (it == files_.end()) {
      std::vector<std::string> lines;
      std::ifstream in(project_ / file, std::ios::binary);
      for (std::string l; std::getline(in, l);) lines.push_back(std::move(l));
      it = files_.emplace(file, std::move(lines)).first;
    }
    const auto& lines = it->second;
    return line >= 1 && static_cast<size_t>(line) <= lines.size() ? lines[static_cast<size_t>(line) - 1] : "";
  }

 private:
  fs::path project_;
  std::map<std::string, std::vector<std::string>> files_;
};

void RunLuacheck(const fs::path& luacheck, const fs::path& config, const std::vector<std::string>& files,
                 const fs::path& project, const FindingContext& context, CheckResult& result) {
  if (files.empty()) return;
  // These options give the "file:line:from-to: (code) message" lines that ReadLuacheckLine parses;
  // lines it does not recognise are dropped below.
  std::vector<std::string> args = {"--config", config.string(), "--formatter", "plain", "--codes", "--ranges"};
  args.insert(args.end(), files.begin(), files.end());
  // A luacheck ended by a signal gives more than 128 and so counts as failed too.
  const ProcessResult run = RunProcess(luacheck, args, project);
  // 1 and 2 are warnings and errors found; beyond that luacheck itself failed.
  if (run.exitCode > 2)
    throw CheckUnavailable(luacheck.string() + " failed (exit " + std::to_string(run.exitCode) + "): " +
                           (run.err.empty() ? run.out : run.err));
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (auto finding = ReadLuacheckLine(line, context)) {
      (finding->error ? result.errors : result.warnings)++;
      result.findings.push_back(std::move(*finding));
    }
}

}  // namespace

const std::vector<std::string>& ScriptTestGlobals() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& g : kScriptTestGlobals) v.emplace_back(g.name);
    return v;
  }();
  return names;
}

CheckResult CheckProject(const CheckOptions& options) {
  const fs::path project = options.projectDir;
  std::optional<fs::path> luacheck = options.luacheck;
  if (!luacheck) {
    const char* path = std::getenv("PATH");
    luacheck = FindLuacheck(path ? path : "");
  }
  std::error_code ec;
  if (!luacheck || !fs::is_regular_file(*luacheck, ec))
    throw CheckUnavailable("luacheck not found" + (luacheck ? " at " + luacheck->string() : " on PATH or in /usr/bin") +
                           ": install Debian's package lua-check (apt-get install lua-check)");

  CheckResult result;
  std::vector<std::string> scripts = LuaFiles(project, "Assets/Lua");
  for (auto& f : LuaFiles(project, "Resources")) scripts.push_back(std::move(f));
  const std::vector<std::string> tests = LuaFiles(project, "tests");
  if (scripts.empty() && tests.empty())
    throw CheckUnavailable("nothing to check: no .lua files under " + (project / "Assets/Lua").string() + ", " +
                           (project / "Resources").string() + " or " + (project / "tests").string());
  result.files = scripts;
  result.files.insert(result.files.end(), tests.begin(), tests.end());

  // env, standard and sources must outlive both runs: the context holds the raw Lua state, a
  // pointer to the standard and a reference to the sources.
  bc::lua::Env env;
  RegisterAllBindings(env);
  // An explicit option wins over scene.json, which is read either way because the argument of
  // value_or is evaluated first.
  const bool trusted = options.trustedScripts.value_or(DeploymentTrusts(project));
  const bc::lua::LuacheckStandard standard = bc::lua::BuildLuacheckStandard(env, !trusted);
  const std::string config = bc::lua::RenderLuacheckStandard(standard);

  SourceLines sources(project);
  FindingContext context;
  context.standard = &standard;
  context.machineKeys = [L = env.State()](std::string_view dotted) { return MachineKeys(L, dotted); };
  context.sourceLine = [&sources](const std::string& file, int line) { return sources.Line(file, line); };

  // Lives until the function returns, so the generated files are there for both runs.
  ConfigFolder folder;
  RunLuacheck(*luacheck, folder.Write("boardcore.luacheckrc", WithProjectConfig(config, project)), scripts, project,
              context, result);
  if (!tests.empty()) {
    std::vector<std::string> testKnown = ScriptTestGlobals();
    FindingContext testContext = context;
    // The runner's names are added only for the empty path, which Known asks for even when the
    // standard has globals of its own. A misspelt runner function can then get a suggestion in
    // test files.
    testContext.machineKeys = [base = context.machineKeys, testKnown](std::string_view dotted) {
      auto keys = base(dotted);
      if (dotted.empty()) keys.insert(keys.end(), testKnown.begin(), testKnown.end());
      return keys;
    };
    RunLuacheck(*luacheck, folder.Write("tests.luacheckrc", WithProjectConfig(ScriptTestConfig(config), project)), tests,
                project, testContext, result);
  }
  return result;
}

int ReportCheck(const CheckResult& result, const CheckOptions& options, std::ostream& out) {
  for (const auto& f : result.findings) out << FormatFinding(f) << "\n";
  auto plural = [](size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); };
  out << "checked " << plural(result.files.size(), "file") << ": " << plural(result.errors, "error") << ", "
      << plural(result.warnings, "warning") << "\n";
  // Two warnings and no errors give 0, or 1 when warningsFail is set.
  return result.errors > 0 || (options.warningsFail && result.warnings > 0) ? 1 : 0;
}

}  // namespace bc::app
