// The SDKs' thread and the end of the process: a task still running as the
// program exits (an SDK callback that logs) finishes before the log is torn
// down, and tasks not yet started never run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/ads/timed_worker.h"
#include "platform/engine/log/log.h"

namespace {

using namespace std::chrono_literals;

TEST(SdkThreadAtExit, ARunningTaskFinishesBeforeTheLogGoesAndLaterOnesNeverRun) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    if (FILE* null = std::fopen("/dev/null", "w")) dup2(fileno(null), 2);
    // Never destroyed, as the SDKs' workers of the process's own client are not.
    auto& worker = *new bc::ads::TimedWorker;
    static std::atomic<bool> started{false};
    worker.Post(0ms, [fd = out[1]] {
      started = true;
      // Logs all through the exit that the main thread runs meanwhile: without
      // the wait, the process ends (or crashes) long before the last line.
      for (int i = 0; i < 200; ++i) {
        bc::engine::log::Warning("SDK callback line {}", i);
        std::this_thread::sleep_for(1ms);
      }
      const char done = 'd';
      (void)!write(fd, &done, 1);
    });
    worker.Post(10ms, [fd = out[1]] {
      const char late = 'l';
      (void)!write(fd, &late, 1);
    });
    while (!started) std::this_thread::yield();
    std::exit(0);
  }
  close(out[1]);
  std::string seen;
  char c;
  while (read(out[0], &c, 1) == 1) seen += c;
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(seen, "d") << "the running task finished; the one due later never ran";
}

}  // namespace
