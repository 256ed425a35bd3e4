// What both script channel helpers share: refusing what they cannot serve,
// naming themselves, and the channel they must be attached to first.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "net/channel/network_channel_helper.h"
#include "net/channel/rezura_channel_helper.h"
#include "platform/framework/event/event_manager.h"
#include "platform/lua/lua_binding.h"

using bc::net::NetworkChannelHelper;
using bc::net::RezuraChannelHelper;
using bc::net::ScriptChannelHelper;

namespace bc::test {
namespace {

using Events = std::shared_ptr<framework::EventManager>;
using Make = std::function<std::shared_ptr<ScriptChannelHelper>(lua::Table, Events)>;

struct HelperType {
  const char* name;
  Make make;
};

const HelperType kTypes[] = {
    {"NetworkChannelHelper",
     [](lua::Table t, Events e) { return std::make_shared<NetworkChannelHelper>(std::move(t), std::move(e)); }},
    {"RezuraChannelHelper",
     [](lua::Table t, Events e) { return std::make_shared<RezuraChannelHelper>(std::move(t), std::move(e)); }},
};

// The message of what `fn` threw as E; empty when it threw nothing or something else.
template <class E>
std::string Thrown(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e.what();
  } catch (...) {
  }
  return {};
}

TEST(ScriptChannelHelper, RefusesWhatItCannotServeNamingItself) {
  lua::Env env;
  env.DoString("number = 5");
  const auto events = std::make_shared<framework::EventManager>();
  for (const auto& type : kTypes) {
    SCOPED_TRACE(type.name);
    const std::string name = type.name;
    EXPECT_EQ(Thrown<std::invalid_argument>([&] { type.make(env.NewTable(), nullptr); }),
              name + " needs an event manager");
    const lua::Table number(env.Globals().Get<lua::Ref>("number"));
    EXPECT_EQ(Thrown<std::invalid_argument>([&] { type.make(number, events); }), name + " needs a script table");
    EXPECT_EQ(Thrown<std::invalid_argument>([&] { type.make(lua::Table(), events); }), name + " needs a script table");
  }
}

TEST(ScriptChannelHelper, ConnectingNeedsAnAttachedChannel) {
  lua::Env env;
  const auto events = std::make_shared<framework::EventManager>();
  for (const auto& type : kTypes) {
    SCOPED_TRACE(type.name);
    auto helper = type.make(env.NewTable(), events);
    EXPECT_EQ(Thrown<std::logic_error>([&] { helper->Connect("127.0.0.1", 9); }),
              "Connect: the helper is not attached to a network channel");
    {
      framework::NetworkChannel channel("game", helper, *events);
      EXPECT_EQ(helper->m_NetworkChannel, &channel);
      EXPECT_THROW(helper->Connect("host.invalid", 9), std::invalid_argument);
    }
    // The channel's end shut the helper down: it is detached again.
    EXPECT_EQ(helper->m_NetworkChannel, nullptr);
    EXPECT_THROW(helper->Connect("127.0.0.1", 9), std::logic_error);
  }
}

}  // namespace
}  // namespace bc::test
