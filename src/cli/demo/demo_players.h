#pragma once
// The client processes of `boardcore demo`: one `boardcore run` per player,
// each with its own project folder and connections, their output read as it
// comes. The framework's list of live components is process-wide, so a player is a
// process, not a second engine in this one.
#include <sys/types.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bc::cli {

// What a player's scripts report when their session ends: the name=value
// fields of the "@result" line.
using PlayerResult = std::map<std::string, std::string>;

// Parses "@result a=1 b=x" into its fields; nullopt for any other line.
std::optional<PlayerResult> ParseResultLine(const std::string& line);

class PlayerProcess {
 public:
  // `show` prints a line for a person (called from reader threads, serialised).
  using Show = std::function<void(const std::string& player, const std::string& line)>;

  PlayerProcess(std::string name, std::filesystem::path projectDir);
  ~PlayerProcess();  // kills a child still running, joins the readers
  PlayerProcess(const PlayerProcess&) = delete;
  PlayerProcess& operator=(const PlayerProcess&) = delete;

  // Starts `exe run DIR --fps 0 --seconds S` and `extraArgs`; throws
  // std::runtime_error naming what failed.
  void Start(const std::string& exe, double seconds, Show show, const std::vector<std::string>& extraArgs = {});
  // True once the child has ended (its exit code is then known).
  bool Poll();
  // Ends a child that overran.
  void Kill();
  // Waits for the readers to drain the pipes.
  void Finish();

  const std::string& Name() const { return name_; }
  const std::filesystem::path& ProjectDir() const { return dir_; }
  int ExitCode() const { return exitCode_; }
  const std::optional<PlayerResult>& Result() const { return result_; }
  // The last lines the child wrote to stderr, for a failure report.
  std::vector<std::string> StderrTail() const;

 private:
  void ReadStdout(int fd);
  void ReadStderr(int fd);

  std::string name_;
  std::filesystem::path dir_;
  Show show_;
  pid_t pid_ = -1;
  int exitCode_ = -1;
  std::thread outReader_, errReader_;
  mutable std::mutex mutex_;
  std::optional<PlayerResult> result_;
  std::deque<std::string> stderrTail_;
};

}  // namespace bc::cli
