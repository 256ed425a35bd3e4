// `boardcore run --capture` as users start it: a script plays against the dev
// server on both transports, and tshark with the project's dissector reads
// the file the program wrote.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/tshark.h"
#include "devserver/dev_server.h"
#include "support/temp_folder.h"

namespace bc::test {
namespace {

namespace fs = std::filesystem;

// The code stays -1 until a program has been waited for.
struct Outcome {
  int code = -1;
  std::string out;  // stdout and stderr together
};

Outcome RunProgram(const std::string& args) {
  const std::string cmd = std::string(BOARDCORE_EXE) + " " + args + " 2>&1";
  Outcome o;
  FILE* p = ::popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) o.out.append(buf.data(), n);
  const int status = ::pclose(p);
  // A program ended by a signal gets 128 plus the signal's number, as a shell reports it, so it
  // cannot pass for exit code 0.
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

// Logs in and throws once on the route-addressed side, and trades one
// heartbeat on the id-framed side, then quits.
constexpr const char* kMain = R"(
local routePort, idPort, quitWhenDone = ...
local pending = 2
local function done()
  pending = pending - 1
  if pending == 0 then
    print("played both transports")
    if quitWhenDone then Engine.Application.Quit(0) end
  end
end

local t = {}
-- Connected events of every channel reach every helper: greet once.
local greeted = false
function t.OnNetworkConnected()
  if greeted then return end
  greeted = true
  helper:SendHandshake('{"sys":{"platform":"headless"}}')
end
function t.OnPacket(ptype, body)
  if ptype ~= 1 then return end
  helper:SendHandACK()
  helper:SendRequest(1, "board.login", Ptm.ClientVertifyReq{ UID = 42, Token = "desk-token" }:ToByteArray())
end
function t.OnMessage(id, mtype, payload, err, route)
  if mtype ~= RezuraClient.EMessageType.Response then return end
  if id == 1 then helper:SendRequest(2, "board.throwDice", Ptm.ThrowDiceReq():ToByteArray()) end
  if id == 2 then done() end
end
helper = RezuraChannelHelper(t)
GameEntry.Network:CreateNetworkChannel("game", helper)
helper:Connect("127.0.0.1", routePort)

local it = {}
function it.OnMessage(cmd, payload) if cmd == 10003 then done() end end
idHelper = NetworkChannelHelper(it)
local idChannel = GameEntry.Network:CreateNetworkChannel("ids", idHelper)
idHelper:Connect("127.0.0.1", idPort)
Engine.StartCoroutine(function()
  while not idChannel.Connected do coroutine.yield(nil) end
  idHelper:Send(10003, "")
end)
)";

// Each test has a dev server running in the test process and a project folder whose main.lua plays
// against it. The programs under test are processes of their own that reach the server through its
// ports.
class CaptureRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devserver::DevServerOptions o;
    o.turnSeconds = 0;
    // The server comes first: its ports are known once it has started, and the script needs them.
    ports = server.Start(o);
    WriteMain(true);
  }
  // The script with its first line replaced by the values it needs.
  void WriteMain(bool quitWhenDone) {
    // The raw string begins with a line break, so the search starts at 1 to find the end of the
    // first line of Lua. All up to there is dropped, and the same three locals are written with
    // their values, for example "= 4000, 4001, true".
    dir.Write("Assets/Lua/main.lua", "local routePort, idPort, quitWhenDone = " + std::to_string(ports.route) + ", " +
                                         std::to_string(ports.id) + ", " + (quitWhenDone ? "true" : "false") + "\n" +
                                         std::string(kMain).substr(std::string(kMain).find('\n', 1) + 1));
  }
  void TearDown() override {
    server.Stop();
  }

  devserver::DevServer server;
  devserver::BoundPorts ports;
  bc::test::TempFolder dir{"capture_run"};
};

TEST_F(CaptureRunTest, RunWritesBothConnectionsForTheDissector) {
  const fs::path file = dir / "run.pcapng";
  // The script quits the program when both transports are done; the seconds are the limit if an
  // answer does not come.
  const Outcome o = RunProgram("run " + dir.Path().string() + " --capture " + file.string() + " --seconds 10");
  ASSERT_EQ(o.code, 0) << o.out;
  ASSERT_NE(o.out.find("played both transports"), std::string::npos) << o.out;
  // Runs the dissector over the capture and returns one string for each packet that passes the
  // filter, its fields joined by "|" in the order of the names.
  auto fields = [&](const std::string& filter, const std::vector<std::string>& names) {
    std::vector<std::string> args = {"-Y", filter, "-T", "fields", "-E", "separator=|"};
    for (const auto& n : names) args.insert(args.end(), {"-e", n});
    // No port preferences: the dissector recognises the dev server's free ports by how each connection begins.
    const auto r = RunTshark(file, 0, 0, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return Lines(r.out);
  };
  EXPECT_EQ(fields("boardcore.route == \"board.login\"", {"boardcore.id", "pbf.ptm.ClientVertifyReq.UID",
                                                           "pbf.ptm.ClientVertifyReq.Token"}),
            std::vector<std::string>{"1|42|desk-token"});
  const auto dice = fields("boardcore.message == \"ThrowDiceResp\"", {"boardcore.id", "pbf.ptm.ThrowDiceResp.Steps"});
  // The first two characters are the request's id and the separator, so the steps start at 2:
  // "2|5" gives 5. The single entry is asserted before it is indexed.
  ASSERT_EQ(dice.size(), 1u);
  const int steps = std::stoi(dice[0].substr(2));
  EXPECT_EQ(dice[0].substr(0, 2), "2|");
  EXPECT_GE(steps, 1);
  EXPECT_LE(steps, 6);
  // Both ways on the id-framed connection, to the server's real port.
  const auto heartbeats = fields("boardcore_id", {"boardcore_id.cmd", "boardcore_id.length", "tcp.srcport",
                                                 "tcp.dstport"});
  ASSERT_EQ(heartbeats.size(), 2u);
  const std::string id = std::to_string(ports.id);
  // These are the 8 characters of the command and the length. The client's packet comes first and
  // must end in the server's port; its own port was picked by the system and is not compared.
  EXPECT_EQ(heartbeats[0].substr(0, 8), "10003|2|");
  EXPECT_EQ(heartbeats[0].substr(heartbeats[0].size() - id.size() - 1), "|" + id);
  // In the answer the server's port stands third, as the source. The length compared is 8, the
  // digits of the port and one more for the separator behind it.
  EXPECT_EQ(heartbeats[1].substr(0, 9 + id.size()), "10003|2|" + id + "|");
  // Every connection opened and closed once: two streams, each with SYN and two FINs.
  EXPECT_EQ(fields("tcp.flags.syn == 1 && tcp.flags.ack == 0", {"tcp.stream"}).size(), 2u);
  EXPECT_EQ(fields("tcp.flags.fin == 1", {"tcp.stream"}).size(), 4u);
}

// Nothing waits in a buffer of the program's own: while it runs, and after it
// is killed without any chance to clean up, the file reads whole.
TEST_F(CaptureRunTest, TheFileIsCompleteWhileRunningAndAfterAKill) {
  // Writes over the script from SetUp with one that does not quit, so that the program is still
  // running when it is killed.
  WriteMain(false);
  const fs::path file = dir / "killed.pcapng";
  const std::string exe = BOARDCORE_EXE, d = dir.Path().string(), f = file.string();
  std::vector<std::string> args = {exe, "run", d, "--capture", f, "--seconds", "30"};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must live and stay unchanged until the
  // program is spawned. The list has to end with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Spawned directly and not through a shell, so that pid is the program itself and the kill below
  // hits it.
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Three packets are expected: the answer to the dice throw and the heartbeat in both directions.
  const std::vector<std::string> query = {"-Y", "boardcore.message == \"ThrowDiceResp\" || boardcore_id.cmd == 10003",
                                          "-T", "fields", "-e", "frame.number"};
  bool seen = false;
  // The sleeps add up to ten seconds at most, well within the 30 the program is given.
  for (int i = 0; i < 100 && !seen; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!fs::exists(file)) continue;
    const auto r = RunTshark(file, 0, 0, query);
    // The status counts as well as the number: tshark reports an error for a file that breaks off
    // in the middle of a packet.
    seen = r.status == 0 && Lines(r.out).size() == 3;
  }
  int status = 0;
  // With WNOHANG a result of 0 means that the child has not ended, so the capture above was read
  // from a living program.
  ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program ended before it was killed";
  ::kill(pid, SIGKILL);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Checked after the kill, so that a failure here does not leave the program running.
  ASSERT_TRUE(seen) << "the dice answer and both heartbeats never showed in the running program's capture";
  // The same query on the dead program's file: SIGKILL cannot be caught, so whatever is in it had
  // been written before.
  const auto after = RunTshark(file, 0, 0, query);
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(Lines(after.out).size(), 3u) << after.out;
}

TEST_F(CaptureRunTest, AFileThatCannotBeCreatedIsACommandLineError) {
  const Outcome o = RunProgram("run " + dir.Path().string() + " --capture " + (dir / "no/such/folder/run.pcapng").string() +
                               " --frames 2");
  // Exit code 2 marks a command line that cannot be used, and the message must name the whole
  // path.
  EXPECT_EQ(o.code, 2) << o.out;
  EXPECT_NE(o.out.find("cannot create capture file " + (dir / "no/such/folder/run.pcapng").string()),
            std::string::npos)
      << o.out;
}

TEST(CaptureDemoTest, EachPlayerGetsACaptureOfItsOwn) {
  const bc::test::TempFolder dir{"capture_demo"};
  const Outcome o = RunProgram("demo --turns 1 --players 2 --capture " + (dir / "session.pcapng").string());
  ASSERT_EQ(o.code, 0) << o.out;
  for (const char* player : {"Marigold", "Tobin"}) {
    SCOPED_TRACE(player);
    // The player's name goes between the stem and the extension: session.pcapng becomes
    // session-Marigold.pcapng.
    const fs::path file = dir / (std::string("session-") + player + ".pcapng");
    ASSERT_TRUE(fs::exists(file));
    const auto r = RunTshark(file, 0, 0,
                             {"-Y", "boardcore.route == \"board.login\"", "-T", "fields", "-e",
                              "pbf.ptm.ClientVertifyReq.UID"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each of the two players logs in, so a capture that held both their connections would show
    // two logins.
    EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
  }
}

}  // namespace
}  // namespace bc::test
