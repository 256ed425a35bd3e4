// A server flooding a script that keeps what it receives, into a machine with
// a small memory limit: the script fails with "not enough memory" and its
// place, and the process goes on, whichever allocation the limit stops.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lua/lua_error.h"
#include "platform/lua/runtime/lua_memory.h"
#include "script_channel_fixture.h"

namespace bc::test {
namespace {

using ::testing::HasSubstr;

class MemoryFloodTest : public ScriptChannelFixture {};

TEST_F(MemoryFloodTest, AFloodIntoAFullHeapIsTheHandlersMemoryError) {
  constexpr size_t kLimit = 16u << 20;
  constexpr size_t kBody = 64u << 10;
  // Slots made beforehand: keeping a payload then allocates nothing, so the
  // limit is met where the helper hands the payload over.
  Run(R"(
    kept = {}
    for i = 1, 1024 do kept[i] = false end
    local n = 0
    local M = {}
    function M.OnMessage(id, payload)
      n = n + 1
      kept[n] = payload
    end
    helper = NetworkChannelHelper(M)
    channel = Network:CreateNetworkChannel("ids", helper)
    helper:Connect("127.0.0.1", port))");
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(FramesUntil([&] { return network->GetNetworkChannel("ids")->Connected(); }));
  lua::SetMemoryLimit(env.State(), kLimit);

  // Id framing: a 3-byte little-endian length of identifier and body, a flag byte.
  std::vector<uint8_t> packet = {0, 0, 0, 9, 0x4C, 0x27};
  const uint32_t length = kBody + 2;
  packet[0] = static_cast<uint8_t>(length);
  packet[1] = static_cast<uint8_t>(length >> 8);
  packet[2] = static_cast<uint8_t>(length >> 16);
  packet.resize(packet.size() + kBody, 'p');

  std::string error;
  for (size_t sent = 0; sent < 2 * kLimit / kBody && error.empty(); ++sent) {
    server.Send(packet);
    try {
      FramesUntil([&] { return false; }, std::chrono::milliseconds(2));
    } catch (const lua::LuaError& e) {
      error = e.what();
    }
  }
  EXPECT_THAT(error, HasSubstr("not enough memory"));
  EXPECT_THAT(error, HasSubstr("stack traceback (where the memory ran out, limit 16 MiB)"));
  EXPECT_LE(lua::MemoryInUse(env.State()), kLimit);
  // What the script kept is still there, and the machine runs once it lets go.
  EXPECT_GT(env.DoString("local c = 0 for _, v in ipairs(kept) do if v then c = c + 1 end end return c")[0].As<int>(), 100);
  env.DoString("kept = nil collectgarbage()");
  EXPECT_EQ(env.DoString("return #string.rep('y', 1000)")[0].As<int>(), 1000);
}

}  // namespace
}  // namespace bc::test
