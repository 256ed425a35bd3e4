// A server flooding the real program with pushes its script keeps, under a
// small --lua-memory: the run ends as a script error (exit 1, "not enough
// memory"), not as an abort.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_server.h"
#include "net/message/message_encoder.h"
#include "net/framing/rezura_framing.h"
#include "program_run.h"

namespace {

std::vector<uint8_t> PushPacket(const std::string& route, size_t bytes) {
  bc::net::Message push;
  push.Type = bc::net::EMessageType::Push;
  push.Route = route;
  push.Data = std::vector<uint8_t>(bytes, 'p');
  auto body = bc::net::MessageEncoder().Encode(push);
  EXPECT_TRUE(body.has_value());
  std::vector<uint8_t> out{static_cast<uint8_t>(bc::net::RezuraPacketType::Data)};
  for (uint8_t b : bc::net::IntToBytes(static_cast<int32_t>(body->size()))) out.push_back(b);
  out.insert(out.end(), body->begin(), body->end());
  return out;
}

TEST(PushFlood, PushesKeptPastTheMemoryLimitEndTheRunWithTheScriptError) {
  bc::test::LoopbackServer server;
  bc::test::ProjectDir p("boardcore-push-flood");
  // The slots are made first: keeping a push then allocates nothing, so the
  // limit is met where the program hands the push to the script.
  p.Main("local port = " + std::to_string(server.Port()) + R"(
local kept = {}
for i = 1, 4096 do kept[i] = false end
local n = 0
local net = {}
function net.OnMessage(id, type, payload, err, route)
  n = n + 1
  kept[n] = payload
end
local helper = RezuraChannelHelper(net)
GameEntry.Network:CreateNetworkChannel("game", helper)
helper:Connect("127.0.0.1", port)
)");

  bc::test::Outcome run;
  std::thread client([&] { run = bc::test::RunProgram("run " + p.Dir() + " --seconds 30 --lua-memory 16"); });
  struct Join {
    std::thread& t;
    ~Join() { t.join(); }
  } join{client};

  ASSERT_TRUE(server.Accept(std::chrono::seconds(10)));
  const std::vector<uint8_t> packet = PushPacket("nobody.listens", 256u << 10);
  // Four times the limit, or until the client is gone.
  for (int i = 0; i < 256; ++i) {
    try {
      server.Send(packet);
    } catch (const std::exception&) {
      break;
    }
  }
  server.Close();
  client.join();
  client = std::thread([] {});  // joined again by the guard
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("not enough memory"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("limit 16 MiB"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("of a call to the function defined at Assets/Lua/main.lua:6)"), std::string::npos) << "the handler\n" << run.out;
  EXPECT_EQ(run.out.find("PANIC"), std::string::npos) << run.out;
}

}  // namespace
