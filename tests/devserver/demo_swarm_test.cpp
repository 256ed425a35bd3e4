// The demo game as a swarm against the dev server's tables: every client logs
// in as a player of its own, downloads the bundle into its own read-write
// folder and plays its turns at its table.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "devserver/dev_server.h"
#include "devserver/http/resource_host.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace bc::devserver {
namespace {

using bc::test::ReadFile;

TEST(DemoSwarm, EightClientsAtTwoTablesEachPlayAsTheirOwnPlayer) {
  const fs::path served = fs::path(BOARDCORE_BINARY_DIR) / "demo" / "served";
  ASSERT_TRUE(fs::is_regular_file(served / "Lua.dat")) << "build the target demo_bundle";
  ResourceHost host;
  host.Start("127.0.0.1", 0, served, std::nullopt);
  DevServer server;
  DevServerOptions o;
  o.tableSize = 4;
  o.turnSeconds = 10;
  o.loginToken = "swarm-test-token";
  const auto ports = server.Start(o);

  bc::test::TempFolder tmp{"demo_swarm"};
  const fs::path dir = tmp / "demo";
  const fs::path demo = fs::path(BOARDCORE_SOURCE_DIR) / "examples" / "demo";
  fs::create_directories(dir);
  fs::copy(demo / "Resources", dir / "Resources", fs::copy_options::recursive);
  auto scene = nlohmann::json::parse(ReadFile(demo / "scene.json"));
  scene["deployment"]["ossPathConfig"] = host.ConfigUrl();
  bc::test::WriteFile(dir / "scene.json", scene.dump());
  // A name of the full 16 characters: each client's number replaces its end.
  bc::test::WriteFile(dir / "Resources" / "GameConfig.txt",
                      "GameServerAddress\t127.0.0.1\nGameServerPort\t" + std::to_string(ports.route) + "\nIdServerPort\t" +
                          std::to_string(ports.id) +
                          "\nPlayerUid\t5000\nPlayerName\tSixteenCharName_\nLoginToken\tswarm-test-token\nTurns\t2\nPlayers\t4\n");

  const fs::path out = tmp / "out.txt", err = tmp / "err.txt", report = tmp / "report.json";
  const std::string cmd = "timeout 120 " + std::string(BOARDCORE_EXE) + " swarm " + dir.string() +
                          " --clients 8 --threads 3 --ramp 1 --no-progress --report " + report.string() + " >" +
                          out.string() + " 2>" + err.string();
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(err);

  const auto stats = server.Stats();
  EXPECT_EQ(stats.tables, 2u);
  std::set<uint64_t> uids;
  for (const auto& [uid, turns] : stats.turnsPlayed) {
    uids.insert(uid);
    EXPECT_EQ(turns, 2) << "player " << uid;
  }
  EXPECT_EQ(uids, (std::set<uint64_t>{5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008}));

  // Each client's own result line, under its own name and uid.
  const std::string text = ReadFile(out);
  std::set<std::string> names;
  const std::regex result(R"(@result name=(\S+) uid=(\d+) turns=2 )");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), result); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    const int n = std::stoi((*it)[2]) - 5000;
    EXPECT_EQ(name, "SixteenCharName" + std::to_string(n));
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 8u) << text;
  for (int n = 1; n <= 8; ++n)
    EXPECT_TRUE(fs::is_regular_file(dir / "PersistentData" / "swarm" / std::to_string(n) / "Lua.dat")) << "client " << n;
  EXPECT_EQ(host.RequestCount("Lua.dat"), 8);
  // Eight clients' download bars would bury the swarm's own output.
  EXPECT_EQ(ReadFile(err).find("resource update"), std::string::npos) << ReadFile(err);

  // The id-framed heartbeat counts under the name the clients' command registry gives it, and
  // every answered login has the network's share of its wait, well under the frame's.
  const auto json = nlohmann::json::parse(ReadFile(report), nullptr, false);
  ASSERT_FALSE(json.is_discarded());
  std::map<std::string, nlohmann::json> routes;
  for (const auto& r : json["routes"]) routes[r["key"]] = r;
  ASSERT_TRUE(routes.count("cmd 10003 HeartBeat")) << json["routes"].dump();
  EXPECT_GE(routes["cmd 10003 HeartBeat"]["messagesSent"].get<int>(), 8);
  ASSERT_TRUE(routes.count("board.login"));
  const auto& login = routes["board.login"];
  EXPECT_EQ(login["networkLatencyMs"]["count"], login["responses"]);
  EXPECT_LE(login["networkLatencyMs"]["p50"].get<double>(), login["latencyMs"]["p50"].get<double>());
}

}  // namespace
}  // namespace bc::devserver
