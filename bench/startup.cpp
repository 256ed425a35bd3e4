// Start-up cost: from process start to the script "main" having required 500
// modules of 2 KiB each out of the enciphered bundle, beside the plain lua5.4
// interpreter requiring the same 500 modules from plain files. Each iteration
// starts a fresh process and waits for it to end (main quits at once).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/bench_ratio.h"
#include "script/bundle/script_packer.h"
#include "support/package_scene.h"

using bc::script::PackScripts;

// Handed to posix_spawnp below, so the child starts with this process's environment.
extern char** environ;
namespace fs = std::filesystem;

namespace {

constexpr int kModules = 500;
constexpr size_t kModuleBytes = 2048;

// A module of plain Lua code (functions, a table) of about 2 KiB.
std::string ModuleSource(int i) {
  // The source comes to exactly kModuleBytes for each module index, since the padding absorbs the
  // varying length of the numbers.
  std::string s = "local M = { id = " + std::to_string(i) + " }\n";
  const std::string tail = "return M\n";
  for (int f = 0;; ++f) {
    std::string fn = "function M.f" + std::to_string(f) + "(a, b)\n  local t = {a, b, " + std::to_string(f) +
                     "}\n  for k = 1, #t do a = a + t[k] * " + std::to_string(i % 7 + 1) + " end\n  return a, b\nend\n";
    // The 1 is the newline written after the padding. Stopping here keeps the sum within
    // kModuleBytes, so the unsigned subtraction for the padding cannot wrap.
    if (s.size() + fn.size() + tail.size() + 1 > kModuleBytes) break;
    s += fn;
  }
  // With 1990 bytes in s and the 9 of the tail, pad is 2048 - 1990 - 9 - 1 = 48: two dashes and 46
  // spaces. A pad of 0 or 1 has no room for the dashes and becomes plain blanks.
  const size_t pad = kModuleBytes - s.size() - tail.size() - 1;  // a comment line pads to size
  s += pad >= 2 ? "--" + std::string(pad - 2, ' ') : std::string(pad, ' ');
  return s + "\n" + tail;
}

struct Project {
  fs::path dir = fs::temp_directory_path() / ("bc_bench_startup_" + std::to_string(getpid()));

  Project() {
    fs::remove_all(dir);
    fs::create_directories(dir / "scripts" / "mods");
    std::string requireAll;
    for (int i = 0; i < kModules; ++i) {
      std::ofstream(dir / "scripts" / "mods" / ("m" + std::to_string(i) + ".lua")) << ModuleSource(i);
      requireAll += "require 'mods.m" + std::to_string(i) + "'\n";
    }
    // The same main for both: the host's quits through the engine, the plain
    // interpreter simply ends.
    std::ofstream(dir / "scripts" / "main.lua")
        << requireAll << "if Engine then Engine.Application.Quit(0) end\n";
    fs::create_directories(dir / "StreamingAssets");
    PackScripts(dir / "scripts", dir / "StreamingAssets" / "Lua.dat");
    std::ofstream(dir / "scene.json") << testing_support::PackageSceneJson();
  }
  ~Project() { fs::remove_all(dir); }
};

// Built on first use, which both benchmarks do ahead of their timed loop, so writing and packing
// the files is not measured. The destructor removes the directory at normal exit.
Project& TheProject() {
  static Project p;
  return p;
}

void RunProcess(const std::vector<std::string>& args, const fs::path& cwd) {
  // These pointers refer to the strings in args, which must stay unchanged until the spawn has
  // returned.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Changes the directory of the child alone; the benchmark process keeps its own.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  // The error comes back as the return value, not in errno. A program name without a slash is
  // looked up in PATH.
  const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that crashed or gave up early would otherwise count as a very fast start.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed");
}

void BundleStartup(benchmark::State& state) {
  Project& p = TheProject();
  for (auto _ : state) RunProcess({BOARDCORE_EXE, "run", p.dir.string(), "--fps", "0", "--frames", "10"}, p.dir);
  state.SetLabel("boardcore run, 500 enciphered modules");
}
// The work happens in a child process, whose CPU time is not this thread's, so wall time has to
// drive the measurement. It also adds the "/real_time" suffix that main uses to name the results.
BENCHMARK(BundleStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlainInterpreter(benchmark::State& state) {
  Project& p = TheProject();
  const fs::path scripts = p.dir / "scripts";
  // Lua turns the dots of a module name into directory separators, so 'mods.m0' is found as
  // ./mods/m0.lua under the working directory.
  for (auto _ : state) RunProcess({"lua5.4", "-e", "package.path='./?.lua'", "main.lua"}, scripts);
  state.SetLabel("lua5.4, 500 plain files");
}
BENCHMARK(PlainInterpreter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(
      argc, argv, {{"start-up with 500 bundled modules / plain lua5.4", {"BundleStartup/real_time"}, {"PlainInterpreter/real_time"}, 1.5}});
}
