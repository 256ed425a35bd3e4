#pragma once
// The real program started in the background, its stderr read line by line
// as it comes, so a test can wait for what it prints and for its end.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/wait_until.h"

namespace bc::test {

class BackgroundProgram {
 public:
  // Runs BOARDCORE_EXE with `args`; stdout goes to `stdoutFile`.
  BackgroundProgram(const std::vector<std::string>& args, const std::string& stdoutFile) {
    int err[2];
    if (pipe(err) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(err[1], 2);
      close(err[0]);
      close(err[1]);
      const int out = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      std::vector<char*> argv{const_cast<char*>(BOARDCORE_EXE)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(BOARDCORE_EXE, argv.data());
      _exit(127);
    }
    close(err[1]);
    reader_ = std::thread([this, fd = err[0]] {
      char buf[4096];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) {
        std::lock_guard lock(mutex_);
        stderr_.append(buf, static_cast<size_t>(n));
      }
      close(fd);
      drained_ = true;
    });
  }
  ~BackgroundProgram() {
    if (!code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    reader_.join();
  }
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  void Signal(int signal) { kill(pid_, signal); }

  std::string Stderr() const {
    std::lock_guard lock(mutex_);
    return stderr_;
  }
  // The first match's group 1 once stderr holds a match of `pattern`.
  std::optional<std::string> WaitForStderr(const std::string& pattern,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const std::regex re(pattern);
    std::smatch m;
    std::string text;
    if (!WaitUntil([&] { return (text = Stderr(), std::regex_search(text, m, re)); }, timeout)) return std::nullopt;
    return m.size() > 1 ? m[1].str() : m[0].str();
  }
  // The exit code, once the program has ended within `timeout`; what it
  // wrote to stderr is then all in Stderr().
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    WaitUntil(
        [&] {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) == pid_)
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return code_.has_value() && drained_;
        },
        timeout);
    return code_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> code_;
  mutable std::mutex mutex_;
  std::string stderr_;
  std::atomic<bool> drained_{false};  // the reader has seen the pipe's end
  std::thread reader_;
};

}  // namespace bc::test
