// `boardcore devserver` as a script author runs it: prints its ports, serves,
// and stops cleanly on SIGINT or SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "raw_client.h"

namespace bc::test {
namespace {

struct Running {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Running Launch() {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(BOARDCORE_EXE, BOARDCORE_EXE, "devserver", "--route-port", "0", "--id-port", "0", "--seed", "3",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  return {pid, fdopen(fds[0], "r")};
}

int ReadPort(FILE* out, const std::string& label) {
  char line[256];
  if (!fgets(line, sizeof line, out)) return -1;
  std::string text(line);
  EXPECT_EQ(text.rfind(label + " port ", 0), 0u) << text;
  return std::atoi(text.c_str() + label.size() + 6);
}

int Stop(Running& r, int sig) {
  kill(r.pid, sig);
  int status = 0;
  waitpid(r.pid, &status, 0);
  fclose(r.out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DevServerCommand, PrintsItsPortsServesAndStopsOnASignal) {
  for (int sig : {SIGTERM, SIGINT}) {
    Running r = Launch();
    int route = ReadPort(r.out, "route-addressed");
    int id = ReadPort(r.out, "id-framed");
    ASSERT_GT(route, 0);
    ASSERT_GT(id, 0);
    {
      RawClient c(static_cast<uint16_t>(route));
      c.Send({1, 0, 0, 2, '{', '}'});
      auto answer = c.ReadRoutePacket();
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->first, 1);
      RawClient i(static_cast<uint16_t>(id));
      i.Send({2, 0, 0, 0, 0x13, 0x27});  // HeartBeat
      auto beat = i.ReadIdPacket();
      ASSERT_TRUE(beat);
      EXPECT_EQ(beat->first, 10003);
    }
    EXPECT_EQ(Stop(r, sig), 0) << "signal " << sig;
  }
}

}  // namespace
}  // namespace bc::test
