// `boardcore devserver` as a script author runs it: prints its ports, serves,
// and stops cleanly on SIGINT or SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "raw_client.h"

namespace bc::test {
namespace {

struct Running {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Running Launch(std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {BOARDCORE_EXE, "devserver", "--route-port", "0", "--id-port", "0", "--seed", "3"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(BOARDCORE_EXE, argv.data());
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

TEST(DevServerCommand, ServesTheResourceFolderOverHttpBeside) {
  auto dir = std::filesystem::temp_directory_path() / ("bc_devserver_res_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "board.txt") << "twenty nodes";
  Running r = Launch({"--resources", dir.string(), "--http-port", "0"});
  ASSERT_GT(ReadPort(r.out, "route-addressed"), 0);
  ASSERT_GT(ReadPort(r.out, "id-framed"), 0);
  int http = ReadPort(r.out, "http");
  ASSERT_GT(http, 0);
  {
    RawClient c(static_cast<uint16_t>(http));
    std::string get = "GET /oss HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    c.Send(std::vector<uint8_t>(get.begin(), get.end()));
    std::string answer;
    while (auto chunk = c.Receive(1, std::chrono::seconds(2))) answer += static_cast<char>((*chunk)[0]);
    EXPECT_NE(answer.find(" 200 "), std::string::npos) << answer;
    EXPECT_NE(answer.find("/res/"), std::string::npos) << answer;
  }
  EXPECT_EQ(Stop(r, SIGTERM), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bc::test
