// ToponSDK: SDK events from SDK threads reach Lua one per frame, in order,
// with their JSON texts; requests reach the SDK as the scripts made them.
#include <gtest/gtest.h>

#include <thread>

#include "platform/ads/simulated_rewarded_video_sdk.h"
#include "platform/engine/log/log.h"
#include "services_fixture.h"

using bc::services::ToponSDK;

namespace services_test {
namespace {

using bc::engine::LogLevel;

// Every event is recorded as "Name|placement|json".
constexpr const char* kListener = R"(
  calls = {}
  listener = {}
  for _, name in ipairs({"OnRewardedVideoAdLoaded", "OnRewardedVideoAdLoadFail", "OnRewardedVideoAdPlayStart",
                         "OnRewardedVideoAdPlayEnd", "OnRewardedVideoAdPlayFail", "OnRewardedVideoAdPlayClosed",
                         "OnRewardedVideoAdPlayClicked", "OnReward"}) do
    listener[name] = function(id, data) calls[#calls + 1] = name .. "|" .. id .. "|" .. data end
  end
)";

// One entry of the Lua list calls, split into its three parts with the JSON already parsed.
struct Call {
  std::string name, placement;
  json data;
};

class ToponSdkTest : public ::testing::Test {
 protected:
  // The simulated SDK has to be installed before the scene starts, since the component initialises
  // it in its first frame. Initialisation finishes apart from the frames, hence the wait. The Lua
  // listener is only defined here; a test that wants events registers it itself. A failed
  // assertion leaves this helper but not the calling test.
  void StartWith(bc::ads::RewardedVideoSimulation settings) {
    sdk = std::make_shared<bc::ads::SimulatedRewardedVideoSdk>(std::move(settings));
    bc::ads::SetRewardedVideoNetwork(sdk);
    world.Start({Object("Ads", {{{"type", "ToponSDK"}}})});
    world.Frames(1);  // Start: channel, debug log, initialisation
    ASSERT_TRUE(WaitFor([&] { return sdk->GetCalls().initialised; }));
    world.Run(kListener);
  }
  // Timings close to zero and no jitter keep the tests short and repeatable. Tests change single
  // fields of the result before passing it on.
  static bc::ads::RewardedVideoSimulation Quick() {
    bc::ads::RewardedVideoSimulation s;
    s.initSeconds = 0;
    s.loadSeconds = 0.001;
    s.loadJitter = 0;
    s.eventSeconds = 0.001;
    return s;
  }

  // Reads the whole list afresh from Lua, so references into an earlier result do not follow later
  // events.
  std::vector<Call> Calls() {
    std::vector<Call> out;
    for (const auto& line : world.env.Globals().Get<std::vector<std::string>>("calls")) {
      // Only the first two bars separate parts, so the JSON may contain bars of its own while
      // names and placements may not. In "OnReward|rv_main|{}" the bars are at 8 and 16, which
      // gives an 8-letter name and a placement of 16 - 8 - 1 = 7 letters.
      auto a = line.find('|'), b = line.find('|', a + 1);
      Call c{line.substr(0, a), line.substr(a + 1, b - a - 1)};
      c.data = json::parse(line.substr(b + 1));  // throws, failing the test, on invalid JSON
      out.push_back(std::move(c));
    }
    return out;
  }
  // Asks Lua for the length alone, which makes it cheap enough to poll after each frame.
  size_t CallCount() { return world.Eval<size_t>("#calls"); }

  ServicesWorld world{"topon"};
  std::shared_ptr<bc::ads::SimulatedRewardedVideoSdk> sdk;
};

TEST_F(ToponSdkTest, StartUpSetsChannelAndDebugLogAndInitialisesWithIdThenKey) {
  // The capture must exist before StartWith, because the success message may be logged while that
  // helper is still running.
  bc::engine::LogCapture log;
  StartWith(Quick());
  auto calls = sdk->GetCalls();
  EXPECT_EQ(calls.channel, "taptap");
  EXPECT_TRUE(calls.logDebug);
  EXPECT_EQ(calls.appId, "a62f1c8e93b7d5");
  // The initialised flag that StartWith waits for does not prove that the success callback has
  // logged yet, so the message gets its own wait. No frame runs meanwhile: this log line does not
  // depend on the callback queue.
  ASSERT_TRUE(WaitFor([&] { return log.Contains(LogLevel::Information, "Developer Develop callback SDK initSuccess"); }));
  EXPECT_EQ(world.Eval<bool>("ToponSDK.Instance ~= nil"), true);
}

// Does the set-up by hand, because StartWith asserts that the SDK got initialised, which is not
// what this test is about.
TEST_F(ToponSdkTest, InitialisationFailureIsLoggedWithTheSdkText) {
  bc::engine::LogCapture log;
  auto s = Quick();
  s.initFailure = "bad app key";
  sdk = std::make_shared<bc::ads::SimulatedRewardedVideoSdk>(s);
  bc::ads::SetRewardedVideoNetwork(sdk);
  world.Start({Object("Ads", {{{"type", "ToponSDK"}}})});
  world.Frames(1);
  EXPECT_TRUE(WaitFor([&] { return log.Contains(LogLevel::Error, "Developer callback SDK initFail:bad app key"); }));
}

TEST_F(ToponSdkTest, APlaybackBurstReachesLuaOneEventPerFrameInOrder) {
  auto s = Quick();
  s.clickDuringPlay = true;
  StartWith(s);
  world.Run(R"(
    ToponSDK.Instance:InitRewardVideoCallbackListener(listener)
    ToponSDK.Instance:LoadRewardVideo("rv_main", {level = "3"})
  )");
  // The load gives one event. Waiting for it first leaves the queue empty, so the count of five
  // below belongs to the playback alone.
  ASSERT_TRUE(world.FramesUntil([&] { return CallCount() == 1; }));
  ASSERT_TRUE(world.Eval<bool>("ToponSDK.Instance:IsRewardVideoReady('rv_main')"));
  world.Run("ToponSDK.Instance:ShowRewardVideo('rv_main', 'ignored')");
  // The whole burst is queued before a frame runs.
  ASSERT_TRUE(WaitFor([&] { return ToponSDK::PendingCallbacks() == 5 && sdk->PendingEvents() == 0; }));
  const char* expected[] = {"OnRewardedVideoAdPlayStart", "OnRewardedVideoAdPlayClicked", "OnRewardedVideoAdPlayEnd",
                            "OnReward", "OnRewardedVideoAdPlayClosed"};
  for (size_t i = 0; i < 5; ++i) {
    world.Frames(1);
    // One loaded event came before the loop and each frame adds exactly one, so after the first
    // frame (i = 0) there are 2 calls and after the last (i = 4) there are 6. Two events in one
    // frame would break the count at once.
    ASSERT_EQ(CallCount(), i + 2) << "after frame " << i;
    EXPECT_EQ(Calls().back().name, expected[i]);
  }
  // Further frames must bring nothing new: the total stays at one load event plus five playback
  // events.
  world.Frames(3);
  EXPECT_EQ(CallCount(), 6u);

  auto calls = Calls();
  EXPECT_EQ(calls[0].name, "OnRewardedVideoAdLoaded");
  // The loaded event has no ad record to pass on, so its text is an empty object and still parses.
  EXPECT_EQ(calls[0].data, json::object());
  for (const auto& c : calls) EXPECT_EQ(c.placement, "rv_main");
  // The ad record, as the SDK gave it; closed adds "isReward" as its last member.
  const json& start = calls[1].data;
  EXPECT_EQ(start["adunit_id"], "rv_main");
  EXPECT_EQ(start["channel"], "taptap");
  // Indexes 2 and 3 are the click and the end of play; both carry the same record as the start.
  for (size_t i = 2; i < 4; ++i) EXPECT_EQ(calls[i].data, start);
  const json& closed = calls[5].data;
  ASSERT_TRUE(closed.is_object());
  std::string text = world.env.Globals().Get<std::vector<std::string>>("calls")[5];
  // Checked on the raw text, because the brace right after the flag is what proves it is the last
  // member. Its value is the string True, not a JSON boolean.
  EXPECT_NE(text.find(",\"isReward\":\"True\"}"), std::string::npos) << text;
  json withoutFlag = closed;
  // With the flag taken out, the closed event must equal the start record, so nothing else was
  // added or lost.
  withoutFlag.erase("isReward");
  EXPECT_EQ(withoutFlag, start);
  // The custom data reached the SDK unchanged.
  auto loads = sdk->GetCalls().loads;
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].second, (std::map<std::string, std::string>{{"level", "3"}}));
}

// Two loads fail with set codes, and one show fails because nothing was ever loaded for its
// placement.
TEST_F(ToponSdkTest, FailureTextsAreValidJsonWithABareCode) {
  auto s = Quick();
  // The quotes and the comma would end or split the JSON string if the message were pasted in
  // unescaped.
  s.loadFailures["rv_text"] = {3, "no \"fill\", try later"};
  s.loadFailures["rv_digits"] = {2, "3"};
  StartWith(s);
  world.Run(R"(
    ToponSDK.Instance:InitRewardVideoCallbackListener(listener)
    ToponSDK.Instance:LoadRewardVideo("rv_text", {})
    ToponSDK.Instance:LoadRewardVideo("rv_digits")
    ToponSDK.Instance:ShowRewardVideo("rv_none", "")
  )");
  ASSERT_TRUE(world.FramesUntil([&] { return CallCount() == 3; }));
  // Keyed by placement, since the three failures may arrive in any order.
  std::map<std::string, Call> byPlacement;
  for (auto& c : Calls()) byPlacement[c.placement] = c;
  EXPECT_EQ(byPlacement["rv_text"].name, "OnRewardedVideoAdLoadFail");
  EXPECT_EQ(byPlacement["rv_text"].data, (json{{"code", 3}, {"message", "no \"fill\", try later"}}));
  EXPECT_EQ(byPlacement["rv_none"].name, "OnRewardedVideoAdPlayFail");
  EXPECT_EQ(byPlacement["rv_none"].data["code"], bc::ads::kNotReadyCode);
  // Code and message in the fixed form inside one pair of braces.
  EXPECT_EQ(ToponSDK::FailureJson(2, "3"), R"({"code":2, "message":"3"})");
}

// Needs no fixture: the text builders are static and work without a scene, a Lua state or an SDK.
TEST(ToponJson, TextsOfEachKind) {
  const bc::ads::CallbackInfo info = {{"adunit_id", "p1"}, {"publisher_revenue", "0.01"}, {"country", "\xE4\xB8\xAD"}};
  struct Case {
    std::string text;
    json expected;
  };
  const Case cases[] = {
      {ToponSDK::InfoJson(info), json{{"adunit_id", "p1"}, {"publisher_revenue", "0.01"}, {"country", "\xE4\xB8\xAD"}}},
      {ToponSDK::InfoJson({}), json::object()},
      {ToponSDK::ClosedJson({}, false), json{{"isReward", "False"}}},
      {ToponSDK::ClosedJson({{"isReward", "x"}, {"z", "1"}}, true), json{{"z", "1"}, {"isReward", "True"}}},
      {ToponSDK::FailureJson(-7, "line\nbreak \\ back"), json{{"code", -7}, {"message", "line\nbreak \\ back"}}},
      // Broken UTF-8 from an SDK is replaced, never thrown on its thread.
      {ToponSDK::FailureJson(1, "bad \xFF byte"), json{{"code", 1}, {"message", "bad \xEF\xBF\xBD byte"}}},
  };
  for (const auto& c : cases) {
    // Parsing throws on malformed text, so each case checks validity before it checks content.
    json parsed = json::parse(c.text);
    EXPECT_EQ(parsed, c.expected) << c.text;
  }
  // An isReward member already in the record is dropped, and the real flag is written once at the
  // end. The exact text shows both the order and that there is no duplicate.
  EXPECT_EQ(ToponSDK::ClosedJson({{"isReward", "x"}, {"z", "1"}}, true), R"({"z":"1","isReward":"True"})");
}

TEST_F(ToponSdkTest, LoadBeforeTheListenerIsRefusedAndTriggersNothing) {
  bc::engine::LogCapture log;
  StartWith(Quick());
  world.Run(R"(ToponSDK.Instance:LoadRewardVideo("rv_main", {}))");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "未初始化回调:InitRewardVideoCallbackListener"));
  // The refusal happens before the SDK is asked, so the simulation has recorded no load at all.
  EXPECT_TRUE(sdk->GetCalls().loads.empty());
  // Later registration: the early load is not loaded late.
  world.Run("ToponSDK.Instance:InitRewardVideoCallbackListener(listener)");
  // Twenty frames give a load that was wrongly kept for later the chance to show up as an event.
  world.Frames(20);
  EXPECT_EQ(ToponSDK::PendingCallbacks(), 0u);
  EXPECT_EQ(CallCount(), 0u);
  EXPECT_FALSE(world.Eval<bool>("ToponSDK.Instance:IsRewardVideoReady('rv_main')"));
  // Queries work regardless of the listener.
  EXPECT_EQ(json::parse(world.Eval<std::string>("ToponSDK.Instance:CheckRewardAdStatus('rv_main')"))["isReady"], false);
}

// Events are raised directly on the listener objects, without the SDK, which fixes what is waiting
// in the queue when the listener is replaced.
TEST_F(ToponSdkTest, MissingFunctionsAreDroppedAndOldListenersKeepTheirFunctions) {
  StartWith(Quick());
  world.Run(R"(
    first = {}
    function first.OnRewardedVideoAdLoadFail(id, data) calls[#calls + 1] = "first|" .. id .. "|" .. data end
    ToponSDK.Instance:InitRewardVideoCallbackListener(first)
  )");
  // Held on to so that events can still be raised through it and the replacement can be told from
  // it.
  auto firstListener = ToponSDK::CallbackListener();
  ASSERT_NE(firstListener, nullptr);
  // Two events of the first listener wait when it is replaced: one without a function, one with.
  firstListener->OnRewardedVideoAdLoaded("p_loaded");
  firstListener->OnRewardedVideoAdLoadFail("p_fail", 5, "gone");
  world.Run("ToponSDK.Instance:InitRewardVideoCallbackListener(listener)");
  EXPECT_NE(ToponSDK::CallbackListener(), firstListener);
  ToponSDK::CallbackListener()->OnRewardedVideoAdLoadFail("p_new", 6, "late");
  // At most three events were queued, so three frames are enough whether or not the one without a
  // Lua function takes up a frame.
  world.Frames(3);
  auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  // The first listener writes the word first instead of an event name, so this shows that its own
  // function handled the event although another listener had been registered by then.
  EXPECT_EQ(calls[0].name, "first");
  EXPECT_EQ(calls[0].placement, "p_fail");
  EXPECT_EQ(calls[1].name, "OnRewardedVideoAdLoadFail");
  EXPECT_EQ(calls[1].placement, "p_new");
  EXPECT_EQ(ToponSDK::PendingCallbacks(), 0u);
}

TEST_F(ToponSdkTest, ItemsQueuedFromManyThreadsKeepEachThreadsOrder) {
  StartWith(Quick());
  world.Run(R"(
    seen = {}
    function record(id, data) seen[#seen + 1] = id .. ":" .. data end
  )");
  bc::lua::Function record = world.env.Globals().GetFunction("record");
  constexpr int kThreads = 4, kEach = 25;
  std::vector<std::thread> threads;
  // t is captured by value because the loop changes it while threads are starting. The rest is
  // captured by reference, which holds because every thread is joined before this scope ends.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) ToponSDK::AddCallbackQueue(record, std::to_string(t), std::to_string(i));
    });
  for (auto& th : threads) th.join();
  // Lets go of the test's own handle, so the queued items have to work without it.
  record = {};
  ASSERT_EQ(ToponSDK::PendingCallbacks(), size_t(kThreads * kEach));
  // 4 x 25 = 100 items at one per frame: 99 frames must leave exactly one.
  world.Frames(kThreads * kEach - 1);
  EXPECT_EQ(ToponSDK::PendingCallbacks(), 1u);
  world.Frames(1);
  auto seen = world.env.Globals().Get<std::vector<std::string>>("seen");
  ASSERT_EQ(seen.size(), size_t(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (const auto& s : seen) {
    int t = std::stoi(s.substr(0, s.find(':'))), i = std::stoi(s.substr(s.find(':') + 1));
    // Threads may interleave freely, but each one's numbers must count up from 0 without gaps. An
    // entry "2:13" is right only if thread 2 has had 0 to 12 before it.
    EXPECT_EQ(i, next[t]++) << s;
  }
}

// The outer function queues another call while it is being delivered. That one must wait for the
// next frame: one entry after the first frame, two after the second. Otherwise a function that
// queues itself again could keep one frame busy without end.
TEST_F(ToponSdkTest, ScriptsMayQueueTheirOwnCallsForLaterFrames) {
  StartWith(Quick());
  world.Run(R"(
    order = {}
    ToponSDK.AddCallbackQueue(function(id, data)
      order[#order + 1] = id .. data
      ToponSDK.AddCallbackQueue(function(i, d) order[#order + 1] = i .. d end, "c", "d")
    end, "a", "b")
  )");
  world.Frames(1);
  EXPECT_EQ(world.Eval<int>("#order"), 1);
  world.Frames(1);
  EXPECT_EQ(world.Eval<std::string>("table.concat(order, ',')"), "ab,cd");
}

// The fields are checked while the scene starts, so a bad one throws from world.Start with a
// message that opens with the field's name. The first key has the right length and fails for its
// upper-case letters.
TEST_F(ToponSdkTest, SceneIdentifiersMustHaveTheirForm) {
  struct Case {
    json fields;
    const char* message;
  };
  const Case cases[] = {
      {{{"androidTopOnAppKey", "5C512216AE673B423F16E57CF96E4D09"}}, "androidTopOnAppKey: must be 32 lowercase"},
      {{{"androidTopOnAppKey", "abc"}}, "androidTopOnAppKey: must be 32 lowercase"},
      {{{"androidTopOnAppID", "b62f1c8e93b7d5"}}, "androidTopOnAppID: must be the letter a"},
      {{{"androidTopOnAppID", 5}}, "androidTopOnAppID: expected string"},
      {{{"appSecret", "x"}}, "appSecret: unknown field"},
  };
  for (const auto& c : cases) {
    try {
      world.Start({Object("Ads", {{{"type", "ToponSDK"}, {"fields", c.fields}}})});
      ADD_FAILURE() << c.fields.dump() << " accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // Well-formed values replace the component's own and can be read from Lua. The iOS id takes a
  // text that the Android rule would refuse.
  world.Start({Object("Ads", {{{"type", "ToponSDK"},
                               {"fields", {{"androidTopOnAppID", "a0123456789abc"}, {"IosTopOnAppID", "ios-1"}}}}})});
  EXPECT_EQ(world.Eval<std::string>("ToponSDK.Instance.androidTopOnAppID"), "a0123456789abc");
  EXPECT_EQ(world.Eval<std::string>("ToponSDK.Instance.IosTopOnAppID"), "ios-1");
}

}  // namespace
}  // namespace services_test
