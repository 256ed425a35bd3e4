// The demo's route connection keeps pushes that arrive before their handler
// is set, but only so many: a server pushing where nobody listens cannot grow it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/lua/lua_binding.h"

namespace {

TEST(DemoPushes, UnheardPushesAreCappedDroppingTheOldestAndCounted) {
  bc::lua::Env env;
  const std::string scripts = (std::filesystem::path(BOARDCORE_SOURCE_DIR) / "examples/demo/Assets/Lua").string();
  env.Globals().Set("scripts", scripts);
  // Just enough of the program for net.lua to connect and be handed messages.
  env.DoString(R"(
    package.path = scripts .. "/?.lua"
    RezuraClient = { EMessageType = { Request = 0, Notify = 1, Response = 2, Push = 3 } }
    GameEntry = { Event = { Subscribe = function() end },
                  Network = { CreateNetworkChannel = function() return {} end } }
    Framework = { NetworkErrorEventArgs = { EventId = 1 } }
    function RezuraChannelHelper(script)
      handlers = script
      return { Connect = function() end }
    end
    net = require("demo.net")
    net.Connect("127.0.0.1", 1)
    for i = 1, 100 do handlers.OnMessage(0, RezuraClient.EMessageType.Push, "p" .. i, false, "board.later") end
    handlers.OnMessage(0, RezuraClient.EMessageType.Push, "other", false, "board.elsewhere")
    heard = {}
    net.OnPush("board.later", function(payload) heard[#heard + 1] = payload end))");
  EXPECT_EQ(env.DoString("return net.unheardDropped")[0].As<int>(), 37);
  EXPECT_EQ(env.DoString("return #heard")[0].As<int>(), 63);
  EXPECT_EQ(env.DoString("return heard[1]")[0].As<std::string>(), "p38");
  EXPECT_EQ(env.DoString("return heard[#heard]")[0].As<std::string>(), "p100");
  // The push kept for another route stays for its handler.
  EXPECT_EQ(env.DoString("local got net.OnPush('board.elsewhere', function(p) got = p end) return got")[0].As<std::string>(),
            "other");
}

}  // namespace
