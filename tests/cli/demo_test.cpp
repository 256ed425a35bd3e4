// `boardcore demo` as a newcomer runs it: the dev server in the program, one
// client process per player, the start-up downloading the bundle, turns, and
// a summary whose counts agree with the turns played.
#include <arpa/inet.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

// Runs the program's demo and run commands through a shell and judges them by exit code and
// output. The first test reads the printed turns one by one and then holds the summary's figures
// against them. The others cover refused arguments, a session cut short by its time limit or by
// SIGTERM, and a copied demo project started with a faulty configuration or no server. Runs share
// no files: each works in a temporary folder of its own, removed afterwards.
struct Outcome {
  int code = -1;
  std::string out;  // stdout
  std::string err;  // stderr
};

// A pipe from popen carries only stdout, so stderr goes to a file that is read back once the
// process has ended. The scratch folder must live until then.
Outcome RunDemo(const std::string& args) {
  const bc::test::TempFolder scratch{"demo_run"};
  const std::filesystem::path errFile = scratch / "err.txt";
  const std::string cmd = std::string(BOARDCORE_EXE) + " demo " + args + " 2>" + errFile.string();
  Outcome o;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) o.out.append(buf.data(), n);
  const int status = pclose(p);
  // A death by signal is given as 128 plus the signal's number, as shells do, so signal 9 becomes
  // 137 and can't be taken for a small exit code.
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.err = bc::test::ReadFile(errFile);
  return o;
}

// The numbers of the first line matching `pattern`; an empty list when none matches.
std::vector<long> Numbers(const std::string& text, const std::string& pattern) {
  std::smatch m;
  // An empty list means that the line is missing, so callers check the size before they index.
  if (!std::regex_search(text, m, std::regex(pattern))) return {};
  std::vector<long> v;
  // Group 0 is the whole match, so the numbers start at 1. Every group in a pattern must capture
  // digits, or stol throws.
  for (size_t i = 1; i < m.size(); ++i) v.push_back(std::stol(m[i].str()));
  return v;
}

TEST(DemoCommand, TwoPlayersPlayThreeTurnsEachAndTheSummaryAgrees) {
  const Outcome o = RunDemo("--turns 3 --players 2");
  ASSERT_EQ(o.code, 0) << o.out << o.err;

  // Both clients went through the updatable start-up and ran the downloaded bundle.
  for (const std::string name : {"Marigold", "Tobin"}) {
    SCOPED_TRACE(name);
    std::string from = name;
    // Output lines start with the player's name padded to eight characters: "Marigold" fills them
    // and "Tobin" gets three spaces.
    from.resize(8, ' ');
    from += " | ";
    EXPECT_NE(o.out.find(from + "[warning] \xE8\xBF\x9C"), std::string::npos) << "remote version line\n" << o.out;
    EXPECT_NE(o.out.find(from + "resource update done: 1/1 resources"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(from + "scripts started from Lua.dat"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(from + name + " logged in as player"), std::string::npos) << o.out;
  }

  // Each turn line: the dice, a path of exactly that many steps along the ring, the node and the coins.
  const std::regex turnLine(R"((\w+) +\| turn (\d)  dice (\d)  path ([\d>]+) +node +(\d+) ([SBTOC]): .* coins (\d+))");
  std::map<std::string, int> turns;
  long turnLines = 0;
  for (auto it = std::sregex_iterator(o.out.begin(), o.out.end(), turnLine); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    ++turnLines;
    const std::string player = m[1].str();
    // The counter starts at 0 for a new player and is raised before the comparison, so each
    // player's turns must come as 1, 2, 3 without a gap. Lines of the two players may still
    // interleave.
    EXPECT_EQ(std::stoi(m[2].str()), ++turns[player]) << m.str();
    const int dice = std::stoi(m[3].str());
    EXPECT_GE(dice, 1);
    EXPECT_LE(dice, 6);
    std::vector<int> nodes;
    std::stringstream path(m[4].str());
    for (std::string n; std::getline(path, n, '>');) nodes.push_back(std::stoi(n));
    // The path includes the node the player stood on, so a throw of 4 lists 5 nodes.
    ASSERT_EQ(nodes.size(), static_cast<size_t>(dice) + 1) << m.str();
    // The ring has 20 nodes, numbered 0 to 19, so the step after 19 is 0.
    for (size_t i = 1; i < nodes.size(); ++i) EXPECT_EQ(nodes[i], (nodes[i - 1] + 1) % 20) << m.str();
    EXPECT_EQ(std::stoi(m[5].str()), nodes.back()) << m.str();
  }
  // Two players with three turns each. This also catches turn lines that the pattern failed to
  // match, which the loop would pass over.
  EXPECT_EQ(turnLines, 6) << o.out;
  EXPECT_EQ(turns["Marigold"], 3);
  EXPECT_EQ(turns["Tobin"], 3);

  EXPECT_NE(o.out.find("board (S start"), std::string::npos) << o.out;
  for (const char* line : {"  1 Marigold", "  2 Tobin"}) EXPECT_NE(o.out.find(line), std::string::npos) << o.out;

  EXPECT_EQ(Numbers(o.out, R"(\n  players +(\d+))"), (std::vector<long>{2}));
  EXPECT_EQ(Numbers(o.out, R"(turns played +(\d+) \((\d+) each\))"), (std::vector<long>{6, 3}));
  const auto sent = Numbers(o.out, R"(messages sent +(\d+) \((\d+) route-addressed, (\d+) id-framed\))");
  const auto received = Numbers(o.out, R"(messages received +(\d+) \((\d+) route-addressed, (\d+) id-framed\))");
  // Asserted before indexing, because Numbers returns an empty list when the summary line is
  // missing.
  ASSERT_EQ(sent.size(), 3u) << o.out;
  ASSERT_EQ(received.size(), 3u) << o.out;
  EXPECT_EQ(sent[0], sent[1] + sent[2]);
  EXPECT_EQ(received[0], received[1] + received[2]);
  // Per turn at least a throw, an entry and the id-framed round trip (with
  // the keep-alive heartbeats on top); every request is answered, and pushes
  // come on top.
  EXPECT_GE(sent[1], 2 * 6);
  EXPECT_GE(sent[2], 6 + 2) << "a turn's round trip each, and a heartbeat as each player connected";
  EXPECT_EQ(received[2], sent[2]);
  EXPECT_GT(received[1], sent[1]);
  const auto bytes = Numbers(o.out, R"(payload bytes +(\d+) sent, (\d+) received)");
  ASSERT_EQ(bytes.size(), 2u) << o.out;
  EXPECT_GT(bytes[0], 0);
  EXPECT_GT(bytes[1], bytes[0]);
  const auto paths = Numbers(o.out, R"(paths found +(\d+) \((\d+) steps walked\))");
  ASSERT_EQ(paths.size(), 2u) << o.out;
  // One path per turn. Six throws of 1 to 6 walk between 6 and 36 steps in total, which gives the
  // bounds below.
  EXPECT_EQ(paths[0], 6);
  EXPECT_GE(paths[1], 6);
  EXPECT_LE(paths[1], 36);
  EXPECT_EQ(Numbers(o.out, R"(ads watched +(\d+))"), (std::vector<long>{2}));
  // One for each client, in line with the "1/1 resources" both of them logged.
  EXPECT_EQ(Numbers(o.out, R"(bundle downloads +(\d+))"), (std::vector<long>{2}));
  // The duration varies from run to run, so only the presence of the line is checked.
  EXPECT_FALSE(Numbers(o.out, R"(\n  time +(\d+)\.\d s)").empty()) << o.out;
}

TEST(DemoCommand, FailuresAreClearMessagesWithExitCodes) {
  struct Case {
    const char* args;
    // A refused argument gives 2, while a session that started and failed gives 1.
    int code;
    const char* mentions;  // in stderr
  } cases[] = {
      // Far more turns than the time allows: the client is stopped before its result.
      {"--turns 200 --time-limit 1", 1, "Marigold"},
      {"--players 9", 2, "--players"},
      {"--turns 0", 2, "--turns"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome o = RunDemo(c.args);
    EXPECT_EQ(o.code, c.code) << o.out << o.err;
    EXPECT_NE(o.err.find(c.mentions), std::string::npos) << o.err;
    // A run that failed must not print a summary that could pass for a result.
    EXPECT_EQ(o.out.find("summary"), std::string::npos) << o.out;
  }
}

TEST(DemoCommand, SigtermEndsTheSessionWithItsPlayersAndTemporaryFolderGone) {
  // Serves as the demo's TMPDIR, so whatever the session leaves behind can be listed at the end.
  const bc::test::TempFolder tmp{"demo_sigterm"};
  const std::filesystem::path errFile = tmp / "err.txt";
  // The shell says the demo's pid first, then waits for it and exits with its status.
  const std::string cmd = "TMPDIR=" + tmp.Path().string() + " " + BOARDCORE_EXE + " demo --turns 200 2>" +
                          errFile.string() + " & echo pid $!; wait $!";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  std::array<char, 256> line{};
  pid_t pid = 0;
  bool signalled = false;
  // Reading goes on after the signal until the pipe closes, so the text checked below includes
  // what the demo printed while stopping.
  while (fgets(line.data(), line.size(), p)) {
    out += line.data();
    // The shell and the demo write to the same pipe, so the pid line may come after some of the
    // demo's own. For that reason the turn is looked for in all the text so far, not just in this
    // line.
    if (!pid) std::sscanf(line.data(), "pid %d", &pid);
    // Mid-game: players are running and their folders exist.
    if (!signalled && pid > 0 && out.find("turn 2 ") != std::string::npos) {
      ASSERT_EQ(kill(pid, SIGTERM), 0);
      signalled = true;
    }
  }
  const int status = pclose(p);
  ASSERT_TRUE(signalled) << out;
  // 143 is 128 + 15, the number of SIGTERM, which the shell passes on from wait as its own exit
  // status.
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 143) << out;
  const std::string err = bc::test::ReadFile(errFile);
  EXPECT_NE(err.find("boardcore demo: stopped by SIGTERM"), std::string::npos) << err;
  EXPECT_EQ(out.find("summary"), std::string::npos) << out;
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(tmp.Path()))
    if (e.path().filename() != "err.txt") left.push_back(e.path().filename().string());
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// The demo project in editor mode (scripts from Assets/Lua), with a GameConfig of the test's own.
class DemoProjectCopy {
 public:
  explicit DemoProjectCopy(const std::string& gameConfig) {
    const fs::path demo = fs::path(BOARDCORE_SOURCE_DIR) / "examples" / "demo";
    for (const char* part : {"Assets", "Resources"}) fs::copy(demo / part, dir_ / part, fs::copy_options::recursive);
    fs::copy_file(demo / "scene.json", dir_ / "scene.json");
    // Written after the copy so that it replaces any GameConfig that came with the demo's
    // Resources.
    dir_.Write("Resources/GameConfig.txt", gameConfig);
  }
  std::string Dir() const { return dir_.Path().string(); }

 private:
  bc::test::TempFolder dir_{"demo_config"};
};

// A loopback port with nobody listening: bound for a moment, then closed.
int ClosedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, which asks the system to pick a free one; getsockname
  // then tells which. As listen is never called, a connection to it is refused.
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

TEST(DemoScripts, ABadGameConfigOrAnAbsentServerEndsTheRunNamingTheCause) {
  const std::string port = std::to_string(ClosedPort());
  // Leaves out GameServerPort, so the "no port" case can use it as it is and the others append
  // their own line.
  const std::string good = "PlayerUid\t1001\nPlayerName\tMarigold\nLoginToken\tt\nIdServerPort\t" + port + "\n";
  struct Case {
    const char* name;
    std::string config;
    std::string mentions;
  } cases[] = {
      {"host name", good + "GameServerAddress\tboard.invalid\nGameServerPort\t" + port + "\n",
       "GameConfig: GameServerAddress must be a numeric address, got 'board.invalid'"},
      {"no port", good, "GameConfig: GameServerPort must be 1 to 65535, got 0"},
      {"port out of range", good + "GameServerPort\t70000\n", "GameConfig: GameServerPort must be 1 to 65535, got 70000"},
      {"no token", "PlayerUid\t1001\nPlayerName\tMarigold\nGameServerPort\t" + port + "\nIdServerPort\t" + port + "\n",
       "GameConfig: LoginToken must not be empty"},
      {"nobody listening", good + "GameServerPort\t" + port + "\n", "(127.0.0.1:" + port + "): ConnectError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DemoProjectCopy project(c.config);
    const std::string cmd = std::string(BOARDCORE_EXE) + " run " + project.Dir() + " --editor --fps 0 --seconds 10 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    const int status = pclose(p);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << out;
    EXPECT_NE(out.find(c.mentions), std::string::npos) << out;
    // The run must end before any turn is played, not partway through a game.
    EXPECT_EQ(out.find("turn 1"), std::string::npos) << out;
  }
}

}  // namespace
