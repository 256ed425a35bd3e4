#pragma once
// Child processes of the swarm benchmark: started with their output in files,
// reaped with their peak memory, and killed when the benchmark ends or dies
// (each child asks the kernel for SIGKILL when its parent goes away).
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Kill(); }

  // Starts args[0] with stdout and stderr going to the files given.
  void Start(const std::vector<std::string>& args, const std::filesystem::path& out, const std::filesystem::path& err) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("cannot start " + args[0]);
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec: the parent has threads.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (o < 0 || e < 0 || in < 0) _exit(126);
      dup2(in, STDIN_FILENO);
      dup2(o, STDOUT_FILENO);
      dup2(e, STDERR_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }

  // True once the child has ended; its exit code and peak memory are then known.
  bool Poll() {
    if (pid_ <= 0 || ended_) return true;
    int status = 0;
    rusage usage{};
    const pid_t r = wait4(pid_, &status, WNOHANG, &usage);
    if (r == 0) return false;
    ended_ = true;
    if (r < 0) {
      exitCode_ = 127;
      return true;
    }
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    peakBytes_ = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
    cpuSeconds_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return true;
  }

  void Kill() {
    if (pid_ <= 0 || ended_) return;
    kill(pid_, SIGKILL);
    while (!Poll()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  bool Started() const { return pid_ > 0; }
  int ExitCode() const { return exitCode_; }
  uint64_t PeakBytes() const { return peakBytes_; }  // the kernel's high-water mark of resident memory
  pid_t Pid() const { return pid_; }
  double CpuSeconds() const { return cpuSeconds_; }  // user and system time, once ended

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int exitCode_ = -1;
  uint64_t peakBytes_ = 0;
  double cpuSeconds_ = 0;
};

}  // namespace bench
