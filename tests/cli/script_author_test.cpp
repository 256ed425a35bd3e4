// What a script author meets first: a connected script written from the
// reference, the watchdog of `run`, and the language-server annotations.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/loopback_server.h"
#include "game.pb.h"
#include "net/message/message_encoder.h"
#include "net/framing/rezura_framing.h"
#include "program_run.h"

namespace fs = std::filesystem;

namespace {

using bc::test::Outcome;
using bc::test::RunProgram;

// Folders of their own, apart from those of the suite's other files.
struct Project : bc::test::ProjectDir {
  // The folder's name is this prefix plus `name`, so "budget" becomes "boardcore-author-budget".
  // The base class empties that folder on construction and removes it on destruction, so two
  // projects alive at once need different names.
  explicit Project(const std::string& name) : ProjectDir("boardcore-author-" + name) {}
};

using bc::test::ReadFile;

std::vector<uint8_t> Packet(bc::net::RezuraPacketType type, const std::string& body) {
  std::vector<uint8_t> out{static_cast<uint8_t>(type)};
  for (uint8_t b : bc::net::IntToBytes(static_cast<int32_t>(body.size()))) out.push_back(b);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> DataPacket(const bc::net::Message& m) {
  auto body = bc::net::MessageEncoder().Encode(m);
  EXPECT_TRUE(body.has_value());
  return Packet(bc::net::RezuraPacketType::Data, std::string(body->begin(), body->end()));
}

// One packet from the client: its type and body; nothing when none came in time.
std::optional<std::pair<uint8_t, std::vector<uint8_t>>> ReceivePacket(bc::test::LoopbackServer& server) {
  // The header is four bytes: the type, then a three-byte length. The long wait leaves the program
  // time to start and run its script.
  auto header = server.Receive(4, std::chrono::seconds(10));
  if (!header) return std::nullopt;
  // The length is big-endian: a header of 4, 0, 1, 44 means type 4 with a body of 256 + 44 = 300
  // bytes.
  const size_t length = (size_t{(*header)[1]} << 16) | (size_t{(*header)[2]} << 8) | (*header)[3];
  // A packet without a body counts as received and yields an empty vector. Nothing is read for it,
  // so an empty acknowledgement stays distinct from a packet that did not arrive.
  auto body = length ? server.Receive(length) : std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{});
  if (!body) return std::nullopt;
  return std::make_pair((*header)[0], *body);
}

TEST(ScriptAuthor, ScriptWrittenFromTheReferenceConnectsHandshakesRequestsAndHandlesAPush) {
  bc::test::LoopbackServer server;
  Project p("first-connection");
  const std::string fixture = ReadFile(fs::path(BOARDCORE_SOURCE_DIR) / "tests/cli/scripts/first_connection.lua");
  ASSERT_FALSE(fixture.empty());
  p.Main("local port = " + std::to_string(server.Port()) + "\n" + fixture);

  Outcome run;
  std::thread client([&] { run = RunProgram("run " + p.Dir() + " --seconds 20"); });
  struct Join {
    std::thread& t;
    ~Join() { t.join(); }
  } join{client};

  ASSERT_TRUE(server.Accept(std::chrono::seconds(10)));
  auto hello = ReceivePacket(server);
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->first, 1);  // Handshake
  const std::string helloText(hello->second.begin(), hello->second.end());
  EXPECT_NE(helloText.find("\"Platform\":\"headless\""), std::string::npos) << helloText;

  server.Send(Packet(bc::net::RezuraPacketType::Handshake, R"({"code":200,"sys":{"heartbeat":30}})"));
  auto ack = ReceivePacket(server);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->first, 2);
  EXPECT_TRUE(ack->second.empty());

  auto request = ReceivePacket(server);
  ASSERT_TRUE(request);
  ASSERT_EQ(request->first, 4);
  auto msg = bc::net::MessageEncoder().Decode(request->second);
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->Type, bc::net::EMessageType::Request);
  EXPECT_EQ(msg->ID, 7u);
  EXPECT_EQ(msg->Route, "game.throwDice");

  ptm::ThrowDiceResp dice;
  dice.set_entityid(9001);
  dice.set_start(3);
  dice.set_steps(5);
  const std::string payload = dice.SerializeAsString();
  bc::net::Message response;
  response.Type = bc::net::EMessageType::Response;
  response.ID = 7;
  response.Data = std::vector<uint8_t>(payload.begin(), payload.end());
  server.Send(DataPacket(response));
  bc::net::Message push;
  push.Type = bc::net::EMessageType::Push;
  push.Route = "onDiceThrown";
  push.Data = response.Data;
  server.Send(DataPacket(push));

  client.join();
  client = std::thread([] {});  // joined again by the guard
  EXPECT_EQ(run.code, 0) << run.out;
  for (const char* line : {"connected", "handshake answered: {\"code\":200", "request sent with id 7",
                           "response 7 err=false start=3 steps=5", "push on onDiceThrown: entity 9001 moves 5"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

// Unlike a script that returns to the engine and merely reaches the limit, which exits with 0, a
// script stuck in its own code exits with 1 and is told where it was.
TEST(ScriptAuthor, SecondsLimitStopsAScriptThatNeverReturns) {
  struct Case {
    const char* name;
    const char* main;
  };
  // The loops sit in three places: the main chunk, inside pcall, and a coroutine that first yields
  // and so spins only once it is resumed.
  const Case cases[] = {
      {"busy-main", "local n = 0\nwhile true do n = n + 1 end\n"},
      // A script that catches errors cannot keep itself alive.
      {"pcall-loop", "while true do\n  pcall(function() while true do end end)\nend\n"},
      {"busy-coroutine", "Engine.StartCoroutine(function()\n  coroutine.yield()\n  while true do end\nend)\n"},
  };
  for (const auto& c : cases) {
    Project p(c.name);
    p.Main(c.main);
    Outcome o = RunProgram("run " + p.Dir() + " --seconds 1");
    EXPECT_EQ(o.code, 1) << c.name << "\n" << o.out;
    EXPECT_NE(o.out.find("stopped by --seconds 1: the script never returned to the engine"), std::string::npos)
        << c.name << "\n" << o.out;
    EXPECT_NE(o.out.find("main.lua:"), std::string::npos) << c.name << "\n" << o.out;
    // The limit is 1 s and the watchdog adds a quarter; this bound only catches a run that was not stopped.
    EXPECT_LT(o.seconds, 5.0) << c.name;
  }
}

// The script spins for 0.15 s of processor time, 150 ms against a budget of 20 ms, so the call is
// over the budget by a wide margin.
TEST(ScriptAuthor, FrameBudgetWarnsAboutASlowCallWithItsTraceback) {
  Project p("budget");
  p.Main(R"(local function crunch()
  local t = os.clock()
  while os.clock() - t < 0.15 do end
end
crunch()
Engine.Application.Quit(0)
)");
  Outcome slow = RunProgram("run " + p.Dir() + " --frames 50 --frame-budget 20");
  // Going over the budget only warns: the script still reaches its Quit(0).
  EXPECT_EQ(slow.code, 0) << slow.out;
  EXPECT_NE(slow.out.find("longer than the frame budget of 20 ms"), std::string::npos) << slow.out;
  EXPECT_NE(slow.out.find("in local 'crunch'"), std::string::npos) << slow.out;

  // The same slow script without the option must print no warning, so the check is off unless
  // asked for.
  Outcome unchecked = RunProgram("run " + p.Dir() + " --frames 50");
  EXPECT_EQ(unchecked.code, 0) << unchecked.out;
  EXPECT_EQ(unchecked.out.find("frame budget"), std::string::npos) << unchecked.out;
}

TEST(ScriptAuthor, LanguageServerAnnotationsLoadInLuaAndFollowTheRegistrations) {
  const bc::test::TempFolder folder{"author_api"};
  const fs::path file = folder / "api.lua";
  Outcome gen = RunProgram("api --format luals > " + file.string());
  ASSERT_EQ(gen.code, 0) << gen.out;
  const std::string text = ReadFile(file);
  // Valid Lua that also runs: every table a name needs is declared before it.
  std::string cmd = "lua5.4 " + file.string() + " 2>&1 && echo LOADED";
  FILE* pipe = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf{};
  while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  pclose(pipe);
  EXPECT_NE(out.find("LOADED"), std::string::npos) << out;
  for (const char* expected : {
           "---@class Engine.Transform : Engine.Component\n",
           "---@field position Engine.Vector3 World position (a copy).\n",
           "---@param port integer\nfunction RezuraChannelHelper:Connect(ip, port) end\n",
           "---@return integer\nfunction RezuraChannelHelper:SendMsg(type, id, route, data) end\n",
           "---@overload fun(x: number, y: number, z: number): Engine.Vector3\n",
           "---@operator add(Engine.Vector3): Engine.Vector3\n",
           "---@class RezuraChannelHelperScript\n",
           "---@field OnMessage? fun(id: integer, type: integer, payload: bytes?, err: boolean, route: string?)",
           "---@enum Ptm.ECmd\nPtm.ECmd = {\n  Cmd_None = 0,\n",
           "---@field PlayerName string",
           "function pb.encode(type, data) end\n",
           "GameEntry = {}\n",
       })
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

// Native code that never comes back (here Lua's own pattern matcher, which no
// script hook reaches) is stopped too, naming where the frame thread was.
TEST(ScriptAuthor, SecondsLimitStopsNativeCodeThatNeverReturnsNamingWhereItWas) {
  Project p("native-spin");
  p.Main("string.find(string.rep('a', 40), string.rep('a*', 40) .. 'b')\n");
  Outcome o = RunProgram("run " + p.Dir() + " --seconds 1");
  EXPECT_EQ(o.code, 1) << o.out;
  EXPECT_NE(o.out.find("boardcore: stopped by --seconds 1: the program did not come back to its frame loop; it was in "
                       "frame "),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("the components' Update (bc::framework::FsmComponent)"), std::string::npos) << o.out;
  EXPECT_LT(o.seconds, 30.0) << "stopped, not run to its end";
}

// Ctrl-C as a terminal sends it: the program says where the script was and exits 130.
TEST(ScriptAuthor, CtrlCNamesWhereTheScriptWasAndExitsWith130) {
  struct Case {
    const char* name;
    const char* main;
    const char* says;
  } cases[] = {
      // Wherever the signal lands, it is inside spin, on its one line.
      {"inside a script", "local function spin() print('ready') io.stdout:flush() while true do end end\nspin()\n",
       "boardcore: interrupted (Ctrl-C) while the script was running Assets/Lua/main.lua:1\nstack traceback:"},
      // The signal can land before main has returned (then it is the case above); mostly it finds no script running.
      {"between frames", "print('ready') io.stdout:flush()\n", "boardcore: interrupted (Ctrl-C) "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Project p("ctrl-c");
    p.Main(c.main);
    // The script has started (and, for the busy one, is spinning): press Ctrl-C.
    const auto r = bc::test::RunAndInterrupt({"run", p.Dir(), "--seconds", "60"}, "ready\n");
    const std::string& text = r.out;
    EXPECT_TRUE(r.interrupted) << text;
    ASSERT_TRUE(r.exited) << "ended by the signal itself, not by the program: " << text;
    EXPECT_EQ(r.code, 130) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
}

}  // namespace
