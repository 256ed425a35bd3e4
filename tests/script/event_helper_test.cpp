// The event bridge: per-owner subscriptions and script-defined event arguments.
#include <gtest/gtest.h>

#include "support/startup_harness.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/event/event_component.h"
#include "script/adapters/event_helper.h"
#include "script/adapters/event_params.h"

using bc::framework::EventHandler;
using bc::framework::EventManager;
using bc::framework::EventSender;
using bc::framework::GameEventArgs;
using bc::script::EventHelper;
using bc::script::EventParams;
using bc::script::LuaEventArgs;
using testing_support::StartupHarness;

namespace {

// The handler writes through the pointer, so the counter must outlive every firing. Each call
// builds a separate handler; a test that needs the same one twice keeps it in a variable.
EventHandler Counter(int* calls) {
  return EventHandler([calls](const EventSender&, const std::shared_ptr<GameEventArgs>&) { ++*calls; });
}

TEST(EventHelper, DestroyDropsEverySubscriptionAndCanRunAgain) {
  auto manager = std::make_shared<EventManager>();
  EventHelper helper(manager);
  int a = 0, b = 0;
  helper.Destroy();  // empty: nothing happens
  helper.Subscribe(1, Counter(&a));
  helper.Subscribe(2, Counter(&b));
  // FireNow runs the handlers before it returns, so the counters can be checked without an Update.
  manager->FireNow({}, std::make_shared<EventParams>(1, std::any()));
  manager->FireNow({}, std::make_shared<EventParams>(2, std::any()));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);

  helper.Destroy();
  // Both counts are unsigned, so a sum of zero means that neither id has a handler left.
  EXPECT_EQ(manager->Count(1) + manager->Count(2), 0u);
  EXPECT_EQ(helper.Count(), 0u);
  manager->FireNow({}, std::make_shared<EventParams>(1, std::any()));
  EXPECT_EQ(a, 1);
  helper.Destroy();  // a second Destroy does nothing

  // Usable again after Destroy.
  helper.Subscribe(1, Counter(&a));
  manager->FireNow({}, std::make_shared<EventParams>(1, std::any()));
  EXPECT_EQ(a, 2);
}

TEST(EventHelper, SecondSubscribeOfAnIdIsRejectedBeforeReachingTheManager) {
  auto manager = std::make_shared<EventManager>();
  EventHelper helper(manager);
  int first = 0, second = 0;
  helper.Subscribe(5, Counter(&first));
  // The helper keeps one handler per id and checks this first. Had the manager been asked first,
  // it would have accepted this different handler, and the count below would be 2.
  EXPECT_THROW(helper.Subscribe(5, Counter(&second)), std::invalid_argument);
  EXPECT_EQ(manager->Count(5), 1u) << "the rejected handler must not stay subscribed";
  helper.Destroy();
  EXPECT_EQ(manager->Count(5), 0u) << "nothing of this helper is left behind";

  // A handler the manager refuses (already subscribed elsewhere) is not recorded.
  EventHandler shared = Counter(&first);
  // This subscription goes around the helper, which therefore knows nothing of id 6. The refusal
  // that follows comes from the manager, and the helper must not record the id before the manager
  // has accepted it.
  manager->Subscribe(6, shared);
  EXPECT_THROW(helper.Subscribe(6, shared), std::invalid_argument);
  EXPECT_FALSE(helper.Has(6));
  helper.Destroy();
  EXPECT_EQ(manager->Count(6), 1u) << "Destroy must not remove a subscription it does not own";
}

TEST(EventHelper, GetUserDataChecksTheArgumentAndThePayload) {
  auto number = std::make_shared<EventParams>(1, std::any(42));
  auto empty = std::make_shared<EventParams>(1, std::any());
  // Same id and payload as number, but another argument type, so only the type check can tell them
  // apart.
  auto twin = std::make_shared<LuaEventArgs>(1, std::any(42));
  EXPECT_EQ(EventHelper::GetUserData<int>(number.get()), 42);
  // An empty payload gives a null pointer instead of a failed cast, while a payload of the wrong
  // type does throw.
  EXPECT_EQ(EventHelper::GetUserData<std::shared_ptr<int>>(empty.get()), nullptr);
  EXPECT_THROW(EventHelper::GetUserData<std::string>(number.get()), std::bad_any_cast);
  EXPECT_THROW(EventHelper::GetUserData<int>(twin.get()), std::invalid_argument);
  EXPECT_THROW(EventHelper::GetUserData<int>(nullptr), std::invalid_argument);
}

TEST(EventHelper, ArgumentsKeepIdAndPayloadAcrossFirings) {
  EventManager manager;
  std::vector<int> seen;
  // Id and payload are packed into one number: 9 * 100 + 7 = 907. A second delivery that had lost
  // either one would give a different value.
  manager.Subscribe(9, EventHandler([&](const EventSender&, const std::shared_ptr<GameEventArgs>& e) {
    seen.push_back(e->Id() * 100 + EventHelper::GetUserData<int>(e.get()));
  }));
  auto e = std::make_shared<EventParams>(9, std::any(7));
  // The same argument object is fired twice, with an Update after each Fire to deliver it before
  // it is used again.
  manager.Fire({}, e);
  manager.Update();
  manager.Fire({}, e);
  manager.Update();
  EXPECT_EQ(seen, (std::vector<int>{907, 907}));
}

// GameEntry is what lets scripts reach the event component as GameEntry.Event. The tests pass
// their Lua source in directly, so no script file or bundle is needed.
nlohmann::json EventScene() {
  return {{"objects",
           {{{"name", "Root"},
             {"components",
              {{{"type", "Framework.BaseComponent"}, {"fields", {{"m_EditorResourceMode", true}}}},
               {{"type", "Framework.EventComponent"}},
               {{"type", "LuaComponent"}},
               {{"type", "GameEntry"}}}}}}}};
}

TEST(EventHelperLua, ScriptsDefineSubscribeFireAndDropTheirOwnEvents) {
  StartupHarness h("event_helper_lua");
  h.Start(EventScene());
  h.Frames(1);
  h.Lua().DoString(R"(
    got = {}
    helper = EventHelper()
    helper:Subscribe(4001, function(sender, e)
      got[#got + 1] = { sender = sender, id = e.Id, payload = e.UserData, viaHelper = EventHelper.GetUserData(e) }
    end)
    local ok, err = pcall(function() helper:Subscribe(4001, function() end) end)
    secondError = not ok and tostring(err) or "no error"
    args = EventParams(4001, { dice = 6 })
    GameEntry.Event:Fire("board", args)
  )");
  auto* events = bc::framework::LiveComponents::Get<bc::framework::EventComponent>();
  EXPECT_EQ(events->Count(4001), 1u);
  EXPECT_NE(h.Eval<std::string>("secondError").find("already has a handler"), std::string::npos)
      << h.Eval<std::string>("secondError");
  h.Frames(1);
  EXPECT_EQ(h.Eval<int>("#got"), 1);
  EXPECT_EQ(h.Eval<std::string>("got[1].sender"), "board");
  EXPECT_EQ(h.Eval<int>("got[1].id"), 4001);
  EXPECT_EQ(h.Eval<int>("got[1].payload.dice"), 6);
  EXPECT_TRUE(h.Eval<bool>("got[1].viaHelper == got[1].payload"));

  // Fired again: id and payload survived the first delivery.
  h.Lua().DoString("GameEntry.Event:Fire(nil, args)");
  h.Frames(1);
  EXPECT_EQ(h.Eval<int>("got[2].payload.dice"), 6);

  h.Lua().DoString("helper:Destroy(); helper:Destroy(); GameEntry.Event:Fire(nil, args)");
  h.Frames(1);
  EXPECT_EQ(h.Eval<int>("#got"), 2);
  EXPECT_EQ(events->Count(4001), 0u);
}

TEST(EventHelperLua, TwinArgumentsAndPayloadErrors) {
  StartupHarness h("event_helper_twin");
  h.Start(EventScene());
  h.Frames(1);
  EXPECT_EQ(h.Eval<int>("LuaEventArgs(12, 'x').Id"), 12);
  // Eval takes an expression, so the statements are wrapped in a function that is called on the
  // spot. UserData can be overwritten, even with nil.
  EXPECT_TRUE(h.Eval<bool>("(function() local a = LuaEventArgs(1, 'x'); a.UserData = nil; return a.UserData == nil end)()"));
  EXPECT_TRUE(h.Eval<bool>("EventHelper.GetUserData(EventParams(1, nil)) == nil"));
  try {
    // The type check holds from Lua too, and its message must reach the script.
    h.Lua().DoString("EventHelper.GetUserData(LuaEventArgs(1, 'x'))");
    ADD_FAILURE() << "a LuaEventArgs is not an EventParams";
  } catch (const bc::lua::LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("not an EventParams"), std::string::npos) << e.what();
  }
  // A nil handler is refused when subscribing, not later when the event fires.
  EXPECT_THROW(h.Lua().DoString("EventHelper():Subscribe(1, nil)"), bc::lua::LuaError);
}

}  // namespace
