#pragma once
// The program run as users start it, with what it printed, and throw-away
// project folders for it to run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace bc::test {

struct Outcome {
  int code = -1;
  std::string out;  // stdout and stderr together
  double seconds = 0;
};

// `args` go through the shell, so they may redirect; `folder`: where it starts, when not here.
inline Outcome RunProgram(const std::string& args, const std::string& folder = "") {
  const auto start = std::chrono::steady_clock::now();
  std::string cmd = std::string(BOARDCORE_EXE) + " " + args + " 2>&1";
  if (!folder.empty()) cmd = "cd '" + folder + "' && " + cmd;
  Outcome o;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) o.out.append(buf.data(), n);
  int status = pclose(p);
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return o;
}

// The program started with `args` (no shell), sent SIGINT as a terminal's
// Ctrl-C once its output holds `ready`; what it printed until it exited.
struct Interrupted {
  bool interrupted = false;  // `ready` came and the signal went
  bool exited = false;       // ended by exit(), not by the signal itself
  int code = -1;
  std::string out;
};

inline Interrupted RunAndInterrupt(const std::vector<std::string>& args, const std::string& ready) {
  Interrupted r;
  std::vector<char*> argv{const_cast<char*>(BOARDCORE_EXE)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    execv(BOARDCORE_EXE, argv.data());
    _exit(127);
  }
  close(out[1]);
  std::array<char, 4096> buf{};
  while (true) {
    const ssize_t n = read(out[0], buf.data(), buf.size());
    if (n <= 0) break;
    r.out.append(buf.data(), static_cast<size_t>(n));
    if (!r.interrupted && r.out.find(ready) != std::string::npos) {
      r.interrupted = true;
      kill(pid, SIGINT);
    }
  }
  close(out[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return r;
  r.exited = WIFEXITED(status);
  r.code = r.exited ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// A project folder of its own under the temporary folder, removed after.
class ProjectDir {
 public:
  explicit ProjectDir(const std::string& name) : dir_(name) { std::filesystem::create_directories(dir_ / "Assets/Lua"); }

  ProjectDir& Main(const std::string& lua) { return Write("Assets/Lua/main.lua", lua); }
  ProjectDir& Write(const std::string& rel, const std::string& text) {
    dir_.Write(rel, text);
    return *this;
  }
  std::string Dir() const { return dir_.Path().string(); }

 private:
  TempFolder dir_;
};

// A start scene with updatable resources that asks `configUrl` where its
// version file is; `loadingScreen` false leaves the loading screen out.
inline std::string UpdatableSceneJson(const std::string& configUrl, bool loadingScreen = true) {
  std::string scene = R"({"objects": [{"name": "Game", "components": [
    {"type": "Framework.BaseComponent"},
    {"type": "Framework.ResourceComponent", "fields": {"m_ResourceMode": "Updatable"}},
    {"type": "Framework.EventComponent"},
    {"type": "Framework.FsmComponent"},
    {"type": "Framework.ProcedureComponent", "fields": {
      "m_AvailableProcedureTypeNames": ["ProcedureInit", "ProcedureCheckVersion", "ProcedureUpdateResource", "ProcedureLua"],
      "m_EntranceProcedureTypeName": "ProcedureInit"}},
    {"type": "Framework.SettingComponent"},
    {"type": "Framework.UIComponent"},
    {"type": "Framework.WebRequestComponent", "fields": {"m_Timeout": 5}},
    {"type": "LuaComponent"},
    {"type": "GameEntry"}]})";
  if (loadingScreen) scene += R"(, {"name": "UILoading", "components": [{"type": "UILoading"}]})";
  return scene + R"(], "deployment": {"ossPathConfig": ")" + configUrl + R"("}})";
}

}  // namespace bc::test
