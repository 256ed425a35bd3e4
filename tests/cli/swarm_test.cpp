// `boardcore swarm` end to end: the real program runs many clients of a small
// project against a server in this process.
#include <asio.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "program_run.h"
#include "swarm_server.h"
#include "support/tshark.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using bc::test::Outcome;
using bc::test::RunProgram;

using bc::test::ReadFile;

// A copy of a project of tests/cli/projects, so the clients' folders stay out of the tree.
class ProjectCopy {
 public:
  // The copy goes into a folder named after the project. fs::copy throws when it fails, so a test
  // does not go on with half a project.
  explicit ProjectCopy(const std::string& project) : dir_("swarm_" + project) {
    // Without the recursive option the contents of subfolders would be left out.
    fs::copy(fs::path(BOARDCORE_SOURCE_DIR) / "tests/cli/projects" / project, dir_, fs::copy_options::recursive);
  }
  // `rel` is relative to the root of the copy; the tests use it to give the clients the port of a
  // server that is already listening.
  void Write(const std::string& rel, const std::string& text) { dir_.Write(rel, text); }
  const fs::path& Dir() const { return dir_.Path(); }

 private:
  // Dir() returns a reference into this member, so it is valid as long as the ProjectCopy lives.
  bc::test::TempFolder dir_;
};

// Returns a pointer into `report`, which must outlive it, or null when no route has that key.
// Callers assert on the pointer before they read through it.
const nlohmann::json* Route(const nlohmann::json& report, const std::string& key) {
  for (const auto& r : report["routes"])
    if (r["key"] == key) return &r;
  return nullptr;
}

// Checks one run from three sides: what the server recorded, what each client's script wrote to
// its folder, and what the report says. Two clients are made to fail in different ways, one by its
// own script and one by a kick, so the counts below are often kClients - 2.
TEST(Swarm, TwentyClientsLogInUnderTheirNumbersAndOneClientsFailureEndsOnlyThatClient) {
  // Built before the project file is written, because the system chooses the port when the
  // acceptor binds.
  bc::test::SwarmServer server;
  ProjectCopy p("swarm");
  // The command line below spells out --clients 20, so it has to change together with kClients.
  // kFails and kKicked must be two different clients in 1..kClients, or the counts of 2 failed and
  // 18 ended no longer hold.
  constexpr int kClients = 20, kEchoes = 5, kFails = 5, kKicked = 9;
  p.Write("Resources/swarm_server.txt", "port=" + std::to_string(server.Port()) + " echoes=" +
                                            std::to_string(kEchoes) + " fail=" + std::to_string(kFails) +
                                            " kick=" + std::to_string(kKicked) + "\n");
  const fs::path report = p.Dir() / "report.json";
  Outcome o = RunProgram("swarm " + p.Dir().string() + " --clients 20 --ramp 1 --threads 3 --io-threads 2 --seconds 60 "
                         "--report " + report.string());

  // Failures make the exit code 1; the run ended because every client had, long before 60 s.
  EXPECT_EQ(o.code, 1) << o.out;
  // Well under the 60 s limit, so a run that merely ran out of time does not pass.
  EXPECT_LT(o.seconds, 50) << o.out;
  // One line a cause, naming its clients.
  EXPECT_NE(o.out.find("1 client failed: "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(" (client 5)\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("client 5 trips on purpose"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(" (client 9)\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("asked to leave"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("clients: 20 started, 0 running at the end, 18 ended, 2 failed"), std::string::npos) << o.out;
  // What a script prints is a whole line naming its client.
  EXPECT_NE(o.out.find("[client 7] client 7 push swarm.news: the board opens\n"), std::string::npos) << o.out;

  // The server saw twenty distinct numbers, 1..20.
  std::set<std::string> expected;
  // Client numbers start at 1, not 0.
  for (int n = 1; n <= kClients; ++n) expected.insert(std::to_string(n));
  // Logins() is a set, so two clients under the same number would leave it one short.
  EXPECT_EQ(server.Logins(), expected);

  // Each client saw its own grid, command registry and settings, in its own folder.
  std::set<std::string> grids, registries;
  for (int n = 1; n <= kClients; ++n) {
    SCOPED_TRACE("client " + std::to_string(n));
    const fs::path file = p.Dir() / "PersistentData/swarm" / std::to_string(n) / "seen.txt";
    // A client that failed may have created the file without writing to it, or not have got that
    // far; both are accepted.
    if (n == kFails || n == kKicked) {
      EXPECT_TRUE(!fs::exists(file) || ReadFile(file).empty()) << "a failed client saw nothing";
      continue;
    }
    // Kept in a named string because the smatch below points into its characters; it has to live
    // until the last use of m.
    const std::string seen = ReadFile(file);
    std::smatch m;
    // The groups are 1 grid, 2 offsetX, 3 msgdef, 4 keys and 5 setting. Groups 2, 4 and 5 have
    // values that follow from the client's number; 1 and 3 are compared between clients after the
    // loop.
    ASSERT_TRUE(std::regex_search(seen, m, std::regex("grid=(\\S+) offsetX=(\\d+) msgdef=(\\S+) keys=(\\S+) "
                                                      "setting=(\\S+)")))
        << seen;
    EXPECT_EQ(m[2], std::to_string(n));
    // Client 7 has to show 1007 here. A value left by another client would carry that client's
    // number.
    EXPECT_EQ(m[4], std::to_string(1000 + n));
    EXPECT_EQ(m[5], std::to_string(n));
    grids.insert(m[1]);
    registries.insert(m[3]);
  }
  // Eighteen clients wrote a line, so there must be eighteen different grids. Two clients sharing
  // one would leave 17 in the set.
  EXPECT_EQ(grids.size(), size_t(kClients - 2));
  EXPECT_EQ(registries.size(), size_t(kClients - 2));

  // The report counts what the scripts sent and what the server answered.
  const auto json = nlohmann::json::parse(ReadFile(report), nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << ReadFile(report);
  // A copy taken under the server's lock, so the checks below all read the same counts.
  const auto received = server.Received();
  const auto* login = Route(json, "swarm.login");
  const auto* echo = Route(json, "swarm.echo");
  const auto* kick = Route(json, "swarm.kick");
  const auto* news = Route(json, "swarm.news");
  const auto* done = Route(json, "swarm.done");
  // Route returns null for a missing key, so this guards every dereference that follows and prints
  // the whole report when one is absent.
  ASSERT_TRUE(login && echo && kick && news && done) << json.dump(2);
  // All twenty log in, the failing and the kicked client included, because both get into trouble
  // after their login.
  EXPECT_EQ((*login)["requests"], kClients);
  EXPECT_EQ((*login)["responses"], kClients);
  EXPECT_EQ((*login)["latencyMs"]["count"], kClients);
  // 18 clients with all their echoes, the failing one with its two; the kicked one sent none.
  const int echoes = (kClients - 2) * kEchoes + 2;
  // 18 * 5 + 2 = 92, counted by the server and then by the report. at() throws if the route did
  // not arrive at all.
  EXPECT_EQ(received.at("swarm.echo"), echoes);
  EXPECT_EQ((*echo)["requests"], echoes);
  EXPECT_EQ((*echo)["responses"], echoes);
  EXPECT_EQ((*echo)["latencyMs"]["count"], echoes);
  EXPECT_EQ((*echo)["unanswered"], 0);
  EXPECT_EQ((*kick)["requests"], 1);
  EXPECT_EQ((*kick)["responses"], 0);
  // The server answers this request with a Kick packet and closes the connection, so no response
  // with its ID comes back and the request stays open.
  EXPECT_EQ((*kick)["unanswered"], 1);
  // The server sends one push after each login, so this equals the number of logins.
  EXPECT_EQ((*news)["messagesReceived"], kClients);
  // A notification has no answer, so it is counted as a message sent. The failing and the kicked
  // client do not get as far as sending it.
  EXPECT_EQ((*done)["messagesSent"], kClients - 2);
  EXPECT_EQ(received.at("swarm.done"), kClients - 2);
  // 20 logins + 92 echoes + 1 kick = 113 requests. The kick gets no response, so the next line
  // expects 112.
  EXPECT_EQ(json["totals"]["requests"], kClients + echoes + 1);
  EXPECT_EQ(json["totals"]["responses"], kClients + echoes);
  EXPECT_EQ(json["totals"]["kicks"], 1);
  EXPECT_EQ(json["totals"]["unmatchedResponses"], 0);
  EXPECT_EQ(json["outcome"]["failed"], 2);
  ASSERT_EQ(json["failures"].size(), 2u);
  EXPECT_EQ(json["failures"][0]["client"], kFails);
  EXPECT_EQ(json["failures"][1]["client"], kKicked);
  // The two failures have different causes, so they form two groups of one client each instead of
  // one group of two.
  ASSERT_EQ(json["failureGroups"].size(), 2u);
  for (const auto& g : json["failureGroups"]) EXPECT_EQ(g["count"], 1);
  // The network's share of each echo: every answered request has one, and none exceeds what the script saw.
  EXPECT_EQ((*echo)["networkLatencyMs"]["count"], echoes);
  EXPECT_GT((*echo)["networkLatencyMs"]["p50"].get<double>(), 0);
  // The network time is part of the time the script saw, so the bound holds for the percentile as
  // well as for the maximum.
  EXPECT_LE((*echo)["networkLatencyMs"]["p99"].get<double>(), (*echo)["latencyMs"]["p99"].get<double>());
  EXPECT_LE((*echo)["networkLatencyMs"]["max"].get<double>(), (*echo)["latencyMs"]["max"].get<double>());
  // A point a second, every column as long as the seconds.
  const auto& series = json["series"];
  ASSERT_GE(series["seconds"].size(), 1u) << series.dump();
  // The columns are read by index next to `seconds`; one that is shorter or longer would pair
  // values with the wrong second.
  for (const char* column : {"alive", "inStartup", "finished", "failed", "waiting", "messagesOutPerSecond",
                             "bytesInPerSecond", "frameP99Ms", "residentBytes"})
    EXPECT_EQ(series[column].size(), series["seconds"].size()) << column;
  // Each client is in exactly one state at each second.
  for (size_t i = 0; i < series["seconds"].size(); ++i)
    EXPECT_EQ(series["alive"][i].get<int>() + series["inStartup"][i].get<int>() + series["finished"][i].get<int>() +
                  series["failed"][i].get<int>() + series["waiting"][i].get<int>(),
              kClients)
        << "at " << series["seconds"][i];
  const double p50 = (*echo)["latencyMs"]["p50"], p99 = (*echo)["latencyMs"]["p99"], max = (*echo)["latencyMs"]["max"];
  EXPECT_GT(p50, 0);
  EXPECT_LE(p50, p99);
  EXPECT_LE(p99, max);
  EXPECT_GT(json["memory"]["peakBytes"].get<uint64_t>(), json["memory"]["baselineBytes"].get<uint64_t>());
  EXPECT_GT(json["frameTimeMs"]["count"].get<uint64_t>(), 0u);
  // Progress lines went to stderr while it ran.
  EXPECT_NE(o.out.find("swarm     1s  up "), std::string::npos) << o.out;
}

// Each row is a complete project and command line. Code 0 means that no client failed, 1 that at
// least one did, and 2 that the run could not start its clients.
TEST(Swarm, ExitCodesAndTheReasonsClientsEnd) {
  struct Case {
    const char* name;
    const char* main;
    const char* args;
    int code;
    // A piece of the output, searched for anywhere in it, so it must be specific enough not to
    // turn up for another reason.
    const char* mentions;
    // A std::string, unlike the fields above, because one row builds its scene at run time; a
    // pointer to that temporary text would dangle after the table is initialised.
    std::string scene;  // scene.json; none when empty
  } cases[] = {
      {"every client quits with 0", "if Engine.Application.clientNumber > 0 then Engine.Application.Quit(0) end",
       "--clients 4", 0, "clients: 4 started, 0 running at the end, 4 ended, 0 failed"},
      {"running at the time limit is clean", "x = 1", "--clients 3 --seconds 1", 0,
       "clients: 3 started, 3 running at the end, 0 ended, 0 failed"},
      {"a non-zero quit fails that client",
       "Engine.Application.Quit(Engine.Application.clientNumber == 2 and 3 or 0)", "--clients 3", 1,
       "1 client failed: quit with exit code 3 (client 2)"},
      {"a connection that cannot be made", "GameEntry.Network:CreateNetworkChannel('c', RezuraChannelHelper({}))"
                                           ":Connect('127.0.0.1', 1)",
       "--clients 2 --seconds 20", 1, "failed: cannot connect: "},
      {"a start scene that cannot be built", "x = 1", "--clients 2 --seconds 5", 2,
       "the start scene cannot be built", "{ objects: "},
      // Counted failed when the version check fails, not left burning frames until --seconds.
      {"a start-up that cannot go on", "x = 1", "--clients 2 --seconds 60", 1,
       "failed: start-up cannot go on: the configuration service cannot be fetched",
       bc::test::UpdatableSceneJson("http://127.0.0.1:1/oss")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built inside the loop, so that a scene.json or script of one row is not meant for the next.
    bc::test::ProjectDir p("boardcore-swarm-codes");
    p.Main(c.main);
    if (!c.scene.empty()) p.Write("scene.json", c.scene);
    // With --ramp 0 the clients' starts are not spread over time, and --no-progress keeps the
    // progress lines out of the text that is searched.
    Outcome o = RunProgram("swarm " + p.Dir() + " --ramp 0 --no-progress " + c.args);
    EXPECT_EQ(o.code, c.code) << o.out;
    EXPECT_NE(o.out.find(c.mentions), std::string::npos) << o.out;
  }
}

// Memory per live client divides the peak by the most clients alive at once,
// not by every client started: clients that end before the next starts are one.
TEST(Swarm, MemoryPerLiveClientCountsTheClientsAliveAtOnce) {
  struct Case {
    const char* name;
    const char* main;
    const char* args;
    // The most clients expected alive at the same moment, which is also the divisor below, so it
    // must not be 0.
    int alive;
  } cases[] = {
      {"each client ends before the next starts", "Engine.Application.Quit(0)", "--clients 3 --ramp 4.5", 1},
      {"every client runs to the end", "x = 1", "--clients 3 --ramp 0 --seconds 2", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bc::test::ProjectDir p("boardcore-swarm-live");
    p.Main(c.main);
    const fs::path report = fs::path(p.Dir()) / "report.json";
    // The report lies in the project's own folder, and each row reads the one its own run wrote.
    Outcome o = RunProgram("swarm " + p.Dir() + " --no-progress --report " + report.string() + " " + c.args);
    ASSERT_EQ(o.code, 0) << o.out;
    const auto json = nlohmann::json::parse(ReadFile(report), nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << ReadFile(report);
    const auto& m = json["memory"];
    EXPECT_EQ(m["peakLiveClients"], c.alive);
    // The whole peak is divided, with the baseline not taken off, and integer division drops the
    // remainder, so the program has to round down too. In the first row the divisor is 1 and the
    // result is the peak itself; dividing by the 3 clients started would give a third of it.
    EXPECT_EQ(m["perLiveClientBytes"].get<uint64_t>(), m["peakBytes"].get<uint64_t>() / c.alive);
    EXPECT_NE(o.out.find("per live client (" + std::to_string(c.alive) + " alive at most)"), std::string::npos) << o.out;
  }
}

TEST(Swarm, ClientsHaveTheirOwnReadWriteFolderAndASceneThatSharesOneIsNamed) {
  bc::test::ProjectDir p("boardcore-swarm-folders");
  // The script writes the client's number to a file of the same name in every client. In a shared
  // folder they would overwrite each other and the numbers read back below could not all match.
  p.Main(R"(local f = assert(io.open(GameEntry.Resource.ReadWritePath .. '/mine.txt', 'w'))
f:write(Engine.Application.clientNumber)
f:close()
Engine.Application.Quit(0))");
  Outcome own = RunProgram("swarm " + p.Dir() + " --clients 3 --ramp 0 --no-progress");
  EXPECT_EQ(own.code, 0) << own.out;
  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(ReadFile(fs::path(p.Dir()) / "PersistentData/swarm" / std::to_string(n) / "mine.txt"), std::to_string(n));
  // The note about sharing must stay away when the scene names no folder, or it would mean nothing
  // in the last part of this test.
  EXPECT_EQ(own.out.find("every client shares it"), std::string::npos) << own.out;
  // Numbers from --first-client on, as one machine of several would run them.
  Outcome later = RunProgram("swarm " + p.Dir() + " --clients 2 --first-client 41 --ramp 0 --no-progress");
  EXPECT_EQ(later.code, 0) << later.out;
  // Two clients from 41 on are 41 and 42.
  for (int n : {41, 42})
    EXPECT_EQ(ReadFile(fs::path(p.Dir()) / "PersistentData/swarm" / std::to_string(n) / "mine.txt"), std::to_string(n));
  // Finding 43 would mean that the range runs one too far.
  EXPECT_FALSE(fs::exists(fs::path(p.Dir()) / "PersistentData/swarm/43"));

  // This scene sets m_ReadWritePath, which takes the place of the folder per client. The relative
  // "Shared" is expected in the message as a path inside the project.
  p.Write("scene.json", R"({"objects": [{"name": "Game", "components": [
    {"type": "Framework.BaseComponent", "fields": {"m_EditorResourceMode": true}},
    {"type": "Framework.ResourceComponent", "fields": {"m_ReadWritePath": "Shared"}},
    {"type": "Framework.EventComponent"}, {"type": "Framework.FsmComponent"},
    {"type": "Framework.ProcedureComponent", "fields": {
      "m_AvailableProcedureTypeNames": ["ProcedureInit", "ProcedureLua"], "m_EntranceProcedureTypeName": "ProcedureInit"}},
    {"type": "LuaComponent"}, {"type": "GameEntry"}]},
    {"name": "UILoading", "components": [{"type": "UILoading"}]}]})");
  Outcome shared = RunProgram("swarm " + p.Dir() + " --clients 3 --ramp 0 --no-progress");
  // Sharing a folder is reported but is not a failure, so the code stays 0.
  EXPECT_EQ(shared.code, 0) << shared.out;
  EXPECT_NE(shared.out.find("names the read-write folder " + (fs::path(p.Dir()) / "Shared").string() +
                            " (m_ReadWritePath), so every client shares it"),
            std::string::npos)
      << shared.out;
}

TEST(Swarm, OneCaptureHoldsEveryClientsConnection) {
  bc::test::SwarmServer server;
  ProjectCopy p("swarm");
  // Client numbers start at 1, so fail=0 and kick=0 match nobody and the run can end with 0.
  p.Write("Resources/swarm_server.txt", "port=" + std::to_string(server.Port()) + " echoes=2 fail=0 kick=0\n");
  const fs::path file = p.Dir() / "swarm.pcapng";
  Outcome o = RunProgram("swarm " + p.Dir().string() + " --clients 3 --ramp 0 --seconds 30 --no-progress --capture " +
                         file.string());
  ASSERT_EQ(o.code, 0) << o.out;
  ASSERT_TRUE(fs::is_regular_file(file));
  // It holds login tokens: its owner's alone.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // SYN without ACK is the first packet of a TCP handshake, sent by the side that connects. It
  // gives one line a connection; without the ACK condition the server's SYN-ACK would match as
  // well and the three clients would give six lines.
  const auto r = bc::test::RunTshark(file, server.Port(), 0,
                                     {"-Y", "tcp.flags.syn == 1 && tcp.flags.ack == 0", "-T", "fields", "-e", "tcp.stream"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(bc::test::Lines(r.out).size(), 3u) << r.out;
}

TEST(Swarm, BadArgumentsExitWithTwo) {
  bc::test::ProjectDir p("boardcore-swarm-args");
  // A script that would end with 0 by itself, so a code of 2 has to come from the arguments.
  p.Main("Engine.Application.Quit(0)");
  // The first command lacks --clients altogether. The others have a count of 0, a project folder
  // that does not exist, output files in a folder that does not exist, and two values refused as
  // listening addresses; 70000 is above 65535, the highest port.
  for (const std::string& args : std::vector<std::string>{"swarm " + p.Dir(), "swarm " + p.Dir() + " --clients 0",
                                 "swarm /nonexistent/folder --clients 2",
                                 "swarm " + p.Dir() + " --clients 2 --report /nonexistent/folder/r.json",
                                 "swarm " + p.Dir() + " --clients 2 --capture /nonexistent/folder/c.pcapng",
                                 "swarm " + p.Dir() + " --clients 2 --html /nonexistent/folder/r.html",
                                 "swarm " + p.Dir() + " --clients 2 --web localhost:0",
                                 "swarm " + p.Dir() + " --clients 2 --metrics 70000"}) {
    SCOPED_TRACE(args);
    Outcome o = RunProgram(args);
    EXPECT_EQ(o.code, 2) << o.out;
  }
  // A page port already taken ends the run before any client starts, naming the option and the address.
  asio::io_context io;
  // Constructing the acceptor with an endpoint binds and listens at once, on a port the system
  // picks. The io_context need not run: the open socket alone holds the port, and it stays open
  // through the loop below.
  asio::ip::tcp::acceptor taken(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const std::string port = std::to_string(taken.local_endpoint().port());
  for (const std::string option : {"--web", "--metrics"}) {
    SCOPED_TRACE(option);
    Outcome o = RunProgram("swarm " + p.Dir() + " --clients 2 " + option + " " + port);
    EXPECT_EQ(o.code, 2) << o.out;
    EXPECT_NE(o.out.find(option + ": cannot listen on 127.0.0.1:" + port), std::string::npos) << o.out;
  }
  Outcome help = RunProgram("swarm --help");
  // Asking for help is a success, unlike the bad arguments above.
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Exit code: 0"), std::string::npos) << help.out;
}

}  // namespace
