// `boardcore devserver` as a script author runs it: prints its ports, serves,
// and stops cleanly on SIGINT or SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "baseMsg.pb.h"
#include "devserver/game/routes.h"
#include "game.pb.h"
#include "raw_client.h"
#include "support/temp_folder.h"

namespace bc::test {
namespace {

// Runs the boardcore executable as a child process and checks it from outside, by its stdout, its
// sockets and its exit status. Launch forks the dev server with a pipe as its stdout, ReadPort
// takes the port lines off that pipe, the test talks to those ports, and Stop signals the child
// and hands back its exit code. The lines have to be read in the order they are printed:
// route-addressed, id-framed, then http when a resource folder is served. Running carries the pid
// and the pipe's read end from Launch to Stop, after which neither may be used again.
struct Running {
  pid_t pid = -1;
  FILE* out = nullptr;
};

// Port 0 has the kernel pick a free port, so runs side by side do not collide; the real numbers
// come from ReadPort.
Running Launch(std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {BOARDCORE_EXE, "devserver", "--route-port", "0", "--id-port", "0", "--seed", "3"};
  args.insert(args.end(), extra.begin(), extra.end());
  // These pointers lead into the strings of args, so args must not change from here until execv;
  // the null ends the list.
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
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers the child
    // copied from the test process, which would otherwise run and be flushed twice.
    _exit(127);
  }
  // While the parent kept this write end open, a dead child would not bring end-of-file, and
  // ReadPort would block instead of returning -1.
  close(fds[1]);
  return {pid, fdopen(fds[0], "r")};
}

// Blocks until the child has printed a line, so it is also the wait for the server to come up.
// End-of-file gives -1, which the callers' checks for a port above 0 catch.
int ReadPort(FILE* out, const std::string& label) {
  char line[256];
  if (!fgets(line, sizeof line, out)) return -1;
  std::string text(line);
  EXPECT_EQ(text.rfind(label + " port ", 0), 0u) << text;
  // The 6 is the length of " port ": for "http port 8080" the number starts at 4 + 6 = 10.
  return std::atoi(text.c_str() + label.size() + 6);
}

// A child killed by the signal itself gives -1, so a result of 0 shows that it handled the signal
// and exited normally. waitpid also reaps it.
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
      // The fourth byte, 2, is the length of the two-byte body "{}".
      c.Send({1, 0, 0, 2, '{', '}'});
      auto answer = c.ReadRoutePacket();
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->first, 1);
      RawClient i(static_cast<uint16_t>(id));
      // The length 2 covers just the command, sent low byte first: 0x13, 0x27 is 0x2713, or 10003.
      i.Send({2, 0, 0, 0, 0x13, 0x27});  // HeartBeat
      auto beat = i.ReadIdPacket();
      ASSERT_TRUE(beat);
      EXPECT_EQ(beat->first, 10003);
    }
    EXPECT_EQ(Stop(r, sig), 0) << "signal " << sig;
  }
}

TEST(DevServerCommand, ServesTheResourceFolderOverHttpBeside) {
  bc::test::TempFolder dir{"devserver_resources"};
  dir.Write("board.txt", "twenty nodes");
  Running r = Launch({"--resources", dir.Path().string(), "--http-port", "0"});
  ASSERT_GT(ReadPort(r.out, "route-addressed"), 0);
  ASSERT_GT(ReadPort(r.out, "id-framed"), 0);
  int http = ReadPort(r.out, "http");
  ASSERT_GT(http, 0);
  {
    RawClient c(static_cast<uint16_t>(http));
    // Connection: close asks the server to hang up after its answer, so the loop below need not
    // wait for more requests' worth of data.
    std::string get = "GET /oss HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    c.Send(std::vector<uint8_t>(get.begin(), get.end()));
    std::string answer;
    while (auto chunk = c.Receive(1, std::chrono::seconds(2))) answer += static_cast<char>((*chunk)[0]);
    EXPECT_NE(answer.find(" 200 "), std::string::npos) << answer;
    EXPECT_NE(answer.find("/res/"), std::string::npos) << answer;
  }
  EXPECT_EQ(Stop(r, SIGTERM), 0);
}

// The HTTP side's deadline and per-address limit are the command's options.
TEST(DevServerCommand, TheHttpDeadlineAndPerAddressLimitAreOptions) {
  bc::test::TempFolder dir{"devserver_http_limits"};
  dir.Write("board.txt", "twenty nodes");
  Running r = Launch({"--resources", dir.Path().string(), "--http-port", "0", "--http-header-seconds", "0.5",
                      "--http-max-pending-per-address", "1"});
  ASSERT_GT(ReadPort(r.out, "route-addressed"), 0);
  ASSERT_GT(ReadPort(r.out, "id-framed"), 0);
  const int http = ReadPort(r.out, "http");
  ASSERT_GT(http, 0);
  {
    // The order matters: idle connects first and takes the only place, so second is the one
    // refused.
    RawClient idle(static_cast<uint16_t>(http));
    RawClient second(static_cast<uint16_t>(http));
    // The refusal is read first because it comes at once, while idle's answer is due only after
    // its half second.
    const std::string refused = second.ReceiveFor(std::chrono::seconds(3));
    EXPECT_EQ(refused.rfind("HTTP/1.1 503 ", 0), 0u) << refused;
    EXPECT_NE(refused.find("1 connections from 127.0.0.1"), std::string::npos) << refused;
    const std::string timedOut = idle.ReceiveFor(std::chrono::seconds(3));
    EXPECT_EQ(timedOut.rfind("HTTP/1.1 408 ", 0), 0u) << timedOut;
    EXPECT_NE(timedOut.find("within 500 ms of connecting"), std::string::npos) << timedOut;
  }
  EXPECT_EQ(Stop(r, SIGTERM), 0);
}

// A bundle packed into the served folder while the server runs is what the next version check sees.
TEST(DevServerCommand, ServesTheFolderAsItIsAtEachVersionCheck) {
  bc::test::TempFolder dir{"devserver_repack"};
  dir.Write("src/main.lua", "return 1\n");
  // Run twice, before and after the source changes, so the second run replaces the bundle the
  // server is already serving.
  const std::string pack = std::string(BOARDCORE_EXE) + " pack " + (dir / "src").string() + " -o " +
                           (dir / "served" / "Lua.dat").string() + " 2>/dev/null";
  std::filesystem::create_directories(dir / "served");
  ASSERT_EQ(std::system(pack.c_str()), 0);
  Running r = Launch({"--resources", (dir / "served").string(), "--http-port", "0"});
  ASSERT_GT(ReadPort(r.out, "route-addressed"), 0);
  ASSERT_GT(ReadPort(r.out, "id-framed"), 0);
  const int http = ReadPort(r.out, "http");
  ASSERT_GT(http, 0);
  httplib::Client client("127.0.0.1", http);
  auto version = [&] {
    auto res = client.Get("/res/version.json");
    EXPECT_TRUE(res && res->status == 200);
    return res ? nlohmann::json::parse(res->body) : nlohmann::json{};
  };
  const auto before = version();
  EXPECT_EQ(version(), before) << "an unchanged folder keeps its version";

  dir.Write("src/main.lua", "return 2\n");
  ASSERT_EQ(std::system(pack.c_str()), 0);
  const auto after = version();
  EXPECT_NE(after["InternalResourceVersion"], before["InternalResourceVersion"]);
  EXPECT_NE(after["VersionListHashCode"], before["VersionListHashCode"]);
  char list[16];
  // The hash may arrive as a negative number; the cast keeps its low 32 bits, so -1 would be
  // written ffffffff, the eight digits the file name needs.
  std::snprintf(list, sizeof list, "%08x", static_cast<uint32_t>(after["VersionListHashCode"].get<int64_t>()));
  auto res = client.Get("/res/VersionList." + std::string(list) + ".z");
  EXPECT_TRUE(res && res->status == 200) << "the new list is served";
  EXPECT_EQ(Stop(r, SIGTERM), 0);
}

TEST(DevServerCommand, TablesAndLimitsAreOptionsAndBadValuesAreNamed) {
  // Tables of one: two players each have the turn at once.
  Running r = Launch({"--table-size", "1", "--max-players", "2", "--max-clients", "4"});
  ReadPort(r.out, "route-addressed");
  int id = ReadPort(r.out, "id-framed");
  ASSERT_GT(id, 0);
  // Both stay connected: a player who left would hand the turn on at one table too.
  std::vector<std::unique_ptr<RawClient>> clients;
  for (uint64_t uid : {1, 2}) {
    RawClient& c = *clients.emplace_back(std::make_unique<RawClient>(static_cast<uint16_t>(id)));
    ptm::ClientVertifyReq req;
    req.set_uid(uid);
    req.set_token("t");
    const std::string body = req.SerializeAsString();
    const int cmd = devserver::CommandOf(ptm::ClientVertifyReq::descriptor());
    // Four length bytes, then the command, low byte first. The length counts the command too, so a
    // body of 10 bytes gives 12; only its first byte is filled, which limits the body to 253
    // bytes.
    std::vector<uint8_t> packet = {static_cast<uint8_t>(body.size() + 2), 0, 0, 0, static_cast<uint8_t>(cmd),
                                   static_cast<uint8_t>(cmd >> 8)};
    packet.insert(packet.end(), body.begin(), body.end());
    c.Send(packet);
    std::optional<bool> turn;
    // Other packets may come before the turn notice and are skipped. If none comes, turn stays
    // empty and the comparison below fails.
    while (!turn) {
      auto p = c.ReadIdPacket();
      if (!p) break;
      if (p->first != devserver::CommandOf(ptm::TurnStateNotify::descriptor())) continue;
      ptm::TurnStateNotify n;
      n.ParseFromArray(p->second.data(), static_cast<int>(p->second.size()));
      turn = n.isturn();
    }
    EXPECT_EQ(turn, std::optional<bool>(true)) << "player " << uid;
  }
  EXPECT_EQ(Stop(r, SIGTERM), 0);

  for (const char* bad : {"--table-size=-1", "--max-players=0", "--max-clients=0", "--http-header-seconds=0",
                          "--http-max-pending-per-address=0"}) {
    // Standard error joins standard output because popen reads only the latter.
    const std::string cmd = std::string(BOARDCORE_EXE) + " devserver " + bad + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_NE(WEXITSTATUS(status), 0) << bad;
    // Cuts the option at its equals sign: "--max-players=0" has to be reported as "--max-players:
    // Value".
    const std::string name(bad, std::string(bad).find('='));
    EXPECT_NE(out.find(name + ": Value"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace bc::test
