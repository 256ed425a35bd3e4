// The simulated ad networks: their behaviour comes from settings and a seed,
// the rewarded-video one reports on the SDKs' thread, the second one on the
// main thread from the engine's frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/ads/ad_networks.h"
#include "platform/ads/ad_simulation.h"
#include "platform/ads/simulated_banner_ad_sdk.h"
#include "platform/ads/simulated_rewarded_video_sdk.h"
#include "platform/ads/timed_worker.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/threading/client_context.h"
#include "platform/engine/scene/field_reader.h"
#include "support/wait_until.h"

namespace {

using bc::ads::CallbackInfo;
using nlohmann::json;

using bc::test::WaitUntil;

// Records each event with the thread it came on.
class RecordingListener : public bc::ads::RewardedVideoListener {
 public:
  void OnRewardedVideoAdLoaded(const std::string& p) override { Add("loaded " + p); }
  void OnRewardedVideoAdLoadFail(const std::string& p, int code, const std::string& m) override {
    Add("loadfail " + p + " " + std::to_string(code) + " " + m);
  }
  void OnRewardedVideoAdPlayStart(const std::string& p, const CallbackInfo& i) override { Add("start " + p, &i); }
  void OnRewardedVideoAdPlayEnd(const std::string& p, const CallbackInfo& i) override { Add("end " + p, &i); }
  void OnRewardedVideoAdPlayFail(const std::string& p, int code, const std::string& m) override {
    Add("playfail " + p + " " + std::to_string(code) + " " + m);
  }
  void OnRewardedVideoAdPlayClosed(const std::string& p, bool reward, const CallbackInfo& i) override {
    Add("closed " + p + (reward ? " rewarded" : " unrewarded"), &i);
  }
  void OnRewardedVideoAdPlayClicked(const std::string& p, const CallbackInfo& i) override { Add("clicked " + p, &i); }
  void OnReward(const std::string& p, const CallbackInfo& i) override { Add("reward " + p, &i); }

  // Returns a copy taken under the lock, so a test can index and sort it while the SDKs' thread
  // goes on adding events.
  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex);
    return events;
  }
  // With no events at all the answer is false; otherwise a listener that heard nothing would pass
  // the thread check.
  bool AllOffThread(std::thread::id main) const {
    std::lock_guard lock(mutex);
    for (auto id : threads)
      if (id == main) return false;
    return !threads.empty();
  }
  std::vector<CallbackInfo> Infos() const {
    std::lock_guard lock(mutex);
    return infos;
  }

 private:
  // Runs on the SDKs' thread while the test thread polls, hence the lock. Events and threads grow
  // together, one entry each per callback, but infos grows only for callbacks that carry a record,
  // so its indexes do not match theirs.
  void Add(std::string e, const CallbackInfo* info = nullptr) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
    threads.push_back(std::this_thread::get_id());
    if (info) infos.push_back(*info);
  }
  mutable std::mutex mutex;
  std::vector<std::string> events;
  std::vector<std::thread::id> threads;
  std::vector<CallbackInfo> infos;
};

// Delays of a millisecond or so keep the tests short while loads and events still arrive later
// than the calls that cause them.
bc::ads::RewardedVideoSimulation Quick() {
  bc::ads::RewardedVideoSimulation s;
  s.initSeconds = 0;
  s.loadSeconds = 0.001;
  s.loadJitter = 0.002;
  s.eventSeconds = 0.001;
  return s;
}

// Polls the SDK's own state because no init callback is passed. A failed ASSERT returns from this
// helper alone; the calling test carries on.
void Initialise(bc::ads::SimulatedRewardedVideoSdk& sdk) {
  sdk.Init("a0000000000000", "k", nullptr);
  ASSERT_TRUE(WaitUntil([&] { return sdk.GetCalls().initialised; }));
}

TEST(SimulatedRewardedVideo, LoadShowAndEveryEventOnTheSdkThread) {
  auto s = Quick();
  s.loadFailures["rv_bad"] = {2, "no fill"};
  bc::ads::SimulatedRewardedVideoSdk sdk(s);
  auto listener = std::make_shared<RecordingListener>();
  sdk.SetRewardedVideoListener(listener);
  sdk.LoadRewardedVideo("rv_early", {});  // before initialisation
  Initialise(sdk);
  sdk.SetChannel("store");
  sdk.LoadRewardedVideo("rv_bad", {});
  // Both refusals must be in before the good load starts: that fixes them as the first two events,
  // which the sort below depends on.
  ASSERT_TRUE(WaitUntil([&] { return listener->Events().size() == 2; }));
  sdk.LoadRewardedVideo("rv", {});
  ASSERT_TRUE(WaitUntil([&] { return sdk.HasAdReady("rv"); }));
  EXPECT_EQ(json::parse(sdk.CheckAdStatus("rv"))["adInfo"]["adunit_id"], "rv");
  sdk.ShowAd("rv");
  EXPECT_FALSE(sdk.HasAdReady("rv"));  // a shown ad is used up
  // Seven is two refusals plus loaded, start, end, reward and closed. Waiting for no pending
  // events as well shows that nothing further is on its way.
  ASSERT_TRUE(WaitUntil([&] { return listener->Events().size() == 7 && sdk.PendingEvents() == 0; }));
  // The two refused loads fall due by their posting time plus their delay: on
  // a slow machine the later posting can come due first.
  auto events = listener->Events();
  ASSERT_EQ(events.size(), 7u);
  // Sorts just the two refusals, putting rv_bad ahead of rv_early; the other five keep their
  // arrival order, which is part of what is checked.
  std::sort(events.begin(), events.begin() + 2);
  EXPECT_EQ(events,
            (std::vector<std::string>{"loadfail rv_bad 2 no fill", "loadfail rv_early 2001 the SDK is not initialised",
                                      "loaded rv", "start rv", "end rv", "reward rv", "closed rv rewarded"}));
  EXPECT_TRUE(listener->AllOffThread(std::this_thread::get_id()));
  // Start, end, reward and closed each bring a record, while the load events bring none, so this
  // loop compares the four callbacks of a single showing.
  for (const auto& info : listener->Infos()) {
    EXPECT_EQ(info.at("channel"), "store");
    EXPECT_EQ(info, listener->Infos().front());  // one ad, one record
  }
}

TEST(SimulatedRewardedVideo, SettingsDecideFailuresClicksAndEarlyClose) {
  auto s = Quick();
  // The failure is set for rv alone, so rv2 plays and shows the click and early-close settings in
  // the same run.
  s.playFailures["rv"] = {7, "player crashed"};
  s.clickDuringPlay = true;
  s.closeBeforeEnd = true;
  bc::ads::SimulatedRewardedVideoSdk sdk(s);
  auto listener = std::make_shared<RecordingListener>();
  sdk.SetRewardedVideoListener(listener);
  Initialise(sdk);
  for (const char* p : {"rv", "rv2"}) sdk.LoadRewardedVideo(p, {});
  ASSERT_TRUE(WaitUntil([&] { return sdk.HasAdReady("rv") && sdk.HasAdReady("rv2"); }));
  sdk.ShowAd("rv");
  // Two loads and one play failure make three events. Waiting here before showing rv2 keeps the
  // events of the two showings from mixing; its start, click and close then bring the total to
  // six.
  ASSERT_TRUE(WaitUntil([&] { return sdk.PendingEvents() == 0 && listener->Events().size() == 3; }));
  sdk.ShowAd("rv2");
  ASSERT_TRUE(WaitUntil([&] { return sdk.PendingEvents() == 0 && listener->Events().size() == 6; }));
  auto events = listener->Events();
  // Skips the two loaded events, because either placement may finish loading first.
  EXPECT_EQ(std::vector<std::string>(events.begin() + 2, events.end()),
            (std::vector<std::string>{"playfail rv 7 player crashed", "start rv2", "clicked rv2", "closed rv2 unrewarded"}));
}

TEST(SimulatedRewardedVideo, TheSameSeedGivesTheSameAdRecords) {
  // Each call builds a fresh SDK, so equal results can come only from the seed and not from state
  // left by the previous run.
  auto records = [](uint32_t seed) {
    auto s = Quick();
    s.seed = seed;
    bc::ads::SimulatedRewardedVideoSdk sdk(s);
    Initialise(sdk);
    std::vector<std::string> out;
    for (const char* p : {"a", "b", "c"}) {
      sdk.LoadRewardedVideo(p, {});
      // Waiting for each ad before asking for the next keeps the order of loads the same in every
      // run. EXPECT is used because ASSERT cannot return from a lambda that yields a value.
      EXPECT_TRUE(WaitUntil([&] { return sdk.HasAdReady(p); }));
      out.push_back(json::parse(sdk.CheckAdStatus(p))["adInfo"].dump());
    }
    return out;
  };
  EXPECT_EQ(records(11), records(11));
  EXPECT_NE(records(11), records(12));
}

TEST(SimulatedRewardedVideo, ARemovedListenerHearsNothingMore) {
  bc::ads::SimulatedRewardedVideoSdk sdk(Quick());
  auto listener = std::make_shared<RecordingListener>();
  sdk.SetRewardedVideoListener(listener);
  Initialise(sdk);
  // Every worker shares the SDKs' one thread: held here, it cannot finish the
  // load before the listener is gone, however slowly this thread goes on.
  std::promise<void> removed;
  bc::ads::TimedWorker holder;
  // Due at once, so it occupies the shared thread before the load falls due. The shared future
  // makes the lambda copyable, which a plain future would not.
  holder.Post(std::chrono::milliseconds(0), [gate = removed.get_future().share()] { gate.wait(); });
  sdk.LoadRewardedVideo("rv", {});
  sdk.SetRewardedVideoListener(nullptr);
  // Opens the gate only after the load is posted and the listener removed; opened earlier, the
  // loaded event could still reach the listener.
  removed.set_value();
  // The ad becoming ready proves that the load did finish, so the empty event list is due to the
  // removal and not to a load that never ran.
  ASSERT_TRUE(WaitUntil([&] { return sdk.HasAdReady("rv") && sdk.PendingEvents() == 0; }));
  EXPECT_TRUE(listener->Events().empty());
}

TEST(TimedWorker, RunsByDueTimeThenPostingOrderAndDropsTheRestOnDestruction) {
  // The mutex and the list are declared outside the worker's block because its tasks refer to them
  // and must not outlive them.
  std::mutex m;
  std::vector<int> ran;
  auto add = [&](int i) {
    std::lock_guard lock(m);
    ran.push_back(i);
  };
  {
    bc::ads::TimedWorker worker;
    using std::chrono::milliseconds;
    worker.Post(milliseconds(30), [&] { add(3); });
    worker.Post(milliseconds(0), [&] { add(1); });
    worker.Post(milliseconds(0), [&] { add(2); });
    // The exception must not stop the thread: tasks 4, 5 and 3 all fall due after it and are still
    // expected to run.
    worker.Post(milliseconds(5), [&] { throw std::runtime_error("task fault"); });
    // A task may post to its own worker. Task 5 falls due straight after 4, about 6 ms in, and so
    // runs well before 3 at 30 ms.
    worker.Post(milliseconds(6), [&] { add(4); worker.Post(milliseconds(0), [&] { add(5); }); });
    worker.Post(std::chrono::hours(1), [&] { add(99); });
    // One task left means that only the hour-long one still waits; leaving the block then drops
    // it, so 99 must not appear in the list.
    ASSERT_TRUE(WaitUntil([&] { return worker.Pending() == 1; }));
  }
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 4, 5, 3}));
}

// Every worker of the process is served by one thread, and each task runs in
// the client that posted it; a worker that goes takes only its own tasks.
bc::engine::ClientLocal<int> postedMark;

TEST(TimedWorker, WorkersShareOneThreadAndEachTaskRunsInItsPostersClient) {
  bc::engine::ClientContext a(1), b(2);
  std::mutex m;
  std::vector<std::thread::id> threads;
  // Writes through whichever client is current on the SDKs' thread, so the value shows where the
  // task ran: 101 for client 1 and 102 for client 2. The mark is set before the thread is
  // recorded, so a counted entry implies a written mark.
  auto mark = [&] {
    *postedMark = 100 + bc::engine::ClientContext::Current().Number();
    std::lock_guard lock(m);
    threads.push_back(std::this_thread::get_id());
  };
  // Lives outside the inner block so that it outlasts wa and can show that destroying one worker
  // leaves another's tasks alone.
  auto wb = std::make_unique<bc::ads::TimedWorker>();
  {
    bc::ads::TimedWorker wa;
    // Each client's frame makes its value; a task may only write it.
    {
      // The client current at the moment of posting is the one the task will run in, so each Post
      // happens inside a scope.
      bc::engine::ClientContext::Scope in(a);
      *postedMark = -1;
      wa.Post(std::chrono::milliseconds(0), mark);
      wa.Post(std::chrono::hours(1), [] { ADD_FAILURE() << "a dropped task ran"; });
    }
    {
      bc::engine::ClientContext::Scope in(b);
      *postedMark = -1;
      wb->Post(std::chrono::milliseconds(0), mark);
      wb->Post(std::chrono::milliseconds(50), mark);
    }
    // Two entries are the immediate tasks, one from each client; the third is due at 50 ms and may
    // run after wa has gone.
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard lock(m);
      return threads.size() >= 2;
    }));
    EXPECT_EQ(wa.Pending(), 1u);
  }  // a's hour-long task goes with its worker; b's goes on
  ASSERT_TRUE(WaitUntil([&] { return wb->Pending() == 0; }));
  // One run for client a and two for client b; all three must name the same thread, and not this
  // one.
  ASSERT_EQ(threads.size(), 3u);
  EXPECT_EQ(threads[0], threads[1]);
  EXPECT_EQ(threads[1], threads[2]);
  EXPECT_NE(threads[0], std::this_thread::get_id());
  EXPECT_EQ(*postedMark, 0);  // the process's own was never current in a task
  {
    // The mark is client-local, so it can be read back only with its client made current again.
    bc::engine::ClientContext::Scope in(a);
    EXPECT_EQ(*postedMark, 101);
  }
  {
    bc::engine::ClientContext::Scope in(b);
    EXPECT_EQ(*postedMark, 102);
  }
}

// A task pins its poster's client until it has run or its worker dropped it:
// a client that goes first aborts rather than leave the SDKs' thread a dead client.
TEST(TimedWorker, ATaskPinsItsClientUntilItRunsOrItsWorkerGoes) {
  bc::engine::ClientContext a(1);
  std::atomic<bool> ran{false};
  {
    bc::ads::TimedWorker worker;
    {
      bc::engine::ClientContext::Scope in(a);
      worker.Post(std::chrono::milliseconds(0), [&] { ran = true; });
      worker.Post(std::chrono::hours(1), [] {});
    }
    ASSERT_TRUE(WaitUntil([&] { return worker.Pending() == 1; }));
    EXPECT_TRUE(ran);
    // The immediate task gave up its hold on the client when it ran, so the one remaining belongs
    // to the hour-long task.
    EXPECT_EQ(a.Outstanding(), 1u);
  }
  // Destroying the worker dropped the waiting task and its hold with it. The client is declared
  // before the worker and so is still there to be asked.
  EXPECT_EQ(a.Outstanding(), 0u);
}

// The usual owner: the client's simulated SDK, a client-local value, holds
// the worker, so the tasks go with the client's values, before the check.
bc::engine::ClientLocal<std::unique_ptr<bc::ads::TimedWorker>> ownWorker;

TEST(TimedWorker, AClientWhoseOwnValueHoldsTheWorkerGoesWithTasksPending) {
  // Held by pointer so that the test can destroy the client at a chosen moment, outside its own
  // scope.
  auto client = std::make_unique<bc::engine::ClientContext>(4);
  {
    bc::engine::ClientContext::Scope in(*client);
    *ownWorker = std::make_unique<bc::ads::TimedWorker>();
    (*ownWorker)->Post(std::chrono::hours(1), [] { ADD_FAILURE() << "a dropped task ran"; });
  }
  // Confirms that the task really is pending; without that, the quiet destruction below would
  // prove nothing.
  EXPECT_EQ(client->Outstanding(), 1u);
  client.reset();  // no abort: the worker went with the client's values
}

TEST(TimedWorkerDeathTest, AClientGoingBeforeItsWorkersTasksAborts) {
  // The threadsafe style starts the test program afresh for the child instead of just forking.
  // Earlier tests may have started the SDKs' thread, and a fork copies only the calling thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The worker is declared outside the client's scope and is still alive at the reset, so its
  // hour-long task still counts against the client, the reverse of the previous test's order.
  EXPECT_DEATH(
      {
        bc::ads::TimedWorker worker;
        auto client = std::make_unique<bc::engine::ClientContext>(3);
        {
          bc::engine::ClientContext::Scope in(*client);
          worker.Post(std::chrono::hours(1), [] {});
        }
        client.reset();
      },
      "client 3 destroyed while 1 piece\\(s\\) of work handed to other threads are outstanding");
}

// --- second network ---------------------------------------------------------------

class BannerRecorder : public bc::ads::BannerAdListener {
 public:
  // Needs no lock, unlike the rewarded-video recorder: these events come on the thread that drives
  // the network, here from Initialize, Show and Advance.
  void OnAdsReady(const std::string& p) override { events.push_back("ready " + p); }
  void OnAdsError(const std::string& m) override { events.push_back("error " + m); }
  void OnAdsStart(const std::string& p) override { events.push_back("start " + p); }
  void OnAdsFinish(const std::string& p, bc::ads::ShowResult r) override {
    // The result is recorded as its number; the expectations below show Skipped as 1 and Failed as
    // 0.
    events.push_back("finish " + p + " " + std::to_string(int(r)));
  }
  std::vector<std::string> events;
};

TEST(SimulatedBannerAds, PlacementsBecomeReadyAfterTheDelayAndResultsFollowTheSettings) {
  bc::ads::BannerAdSimulation s;
  s.placements = {"video", "banner", "gone"};
  s.unavailable = {"gone"};
  s.readySeconds = 1.0;
  s.videoSeconds = 2.0;
  s.results = {bc::ads::ShowResult::Skipped, bc::ads::ShowResult::Failed};
  auto sdk = std::make_shared<bc::ads::SimulatedBannerAdSdk>(s);
  BannerRecorder rec;
  sdk->AddListener(&rec);
  // A refused id reports an error but does not spoil the object: the second call, with seven
  // digits, succeeds.
  sdk->Initialize("123", false);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"error invalid game id \"123\": expected 7 digits"}));
  rec.events.clear();
  sdk->Initialize("1234567", true);
  EXPECT_TRUE(sdk->TestMode());
  EXPECT_EQ(rec.events, (std::vector<std::string>{"error placement gone is not available"}));
  // 0.99 s falls just short of the 1.0 s delay, and the next 0.01 s reaches it.
  sdk->Advance(0.99);
  EXPECT_FALSE(sdk->IsReady("video"));
  sdk->Advance(0.01);
  EXPECT_TRUE(sdk->IsReady("video") && sdk->IsReady("banner"));
  EXPECT_FALSE(sdk->IsReady("gone"));
  rec.events.clear();
  // Each round plays for 2.0 s and then waits 1.0 s for the placement to become ready again,
  // without which the second Show would be refused. The rounds take the configured results in
  // order, Skipped and then Failed.
  for (int i = 0; i < 2; ++i) {
    sdk->Show("video");
    sdk->Advance(2.0);
    sdk->Advance(1.0);
  }
  EXPECT_EQ(rec.events, (std::vector<std::string>{"start video", "finish video 1", "ready video", "start video",
                                                  "finish video 0", "ready video"}));
  rec.events.clear();
  sdk->Show("gone");
  // A refused Show still ends in a finish event, with the failed result, so a caller waiting for
  // the finish is answered.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"error placement gone is not ready", "finish gone 0"}));
  sdk->ShowBanner("banner");
  EXPECT_TRUE(sdk->BannerVisible());
  sdk->HideBanner();
  EXPECT_FALSE(sdk->BannerVisible());
  // Hiding the banner does not forget which placement it showed.
  EXPECT_EQ(sdk->BannerPlacement(), "banner");
}

// A scene of one object holding the ad simulation, 20 ms a frame.
class AdScene {
 public:
  // The engine goes first, while its networks are still set. They are held outside the engine and
  // outlast it, so they are cleared here to keep them from the next test.
  ~AdScene() {
    Stop();
    bc::ads::SetRewardedVideoNetwork(nullptr);
    bc::ads::SetBannerAdNetwork(nullptr);
  }
  void Start(const json& fields) {
    Stop();
    bc::engine::EngineOptions options;
    options.randomSeed = 7;
    engine_ = std::make_unique<bc::engine::Engine>(options);
    // The type must be registered before the scene loads, since the JSON below refers to it by
    // this name.
    engine_->ComponentTypes().Register<bc::ads::AdSimulation>("Ads.AdSimulation");
    // Gives every frame a fixed step, so the tests count simulated time in frames whatever the
    // machine's speed.
    engine_->GetTime().SetCaptureDeltaTime(0.02);
    // The explicit json::array matters: a braced list whose elements are all pairs starting with a
    // string would become an object instead.
    const json ads = {{"name", "Ads"}, {"components", json::array({{{"type", "Ads.AdSimulation"}, {"fields", fields}}})}};
    engine_->Scenes().LoadStartSceneFromJson(json{{"objects", json::array({ads})}}.dump());
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_->RunFrame();
  }

 private:
  // Does nothing when no engine exists, so both Start and the destructor can call it, even after a
  // load that threw.
  void Stop() {
    if (engine_) engine_->Shutdown();
    engine_.reset();
  }
  std::unique_ptr<bc::engine::Engine> engine_;
};

TEST(AdSimulation, SceneSettingsReplaceBothNetworksAndBadValuesAreNamed) {
  AdScene world;
  world.Start({{"seed", 5},
               {"rewardedVideo", {{"loadFailures", {{"rv_x", {{"code", 4}, {"message", "m"}}}}}}},
               {"bannerAds", {{"readySeconds", 0.3}, {"results", {"skipped"}}}}});
  // The cast succeeds only if the scene installed the simulated network, and it gives access to
  // the simulation's own IsReady.
  auto banner = std::dynamic_pointer_cast<bc::ads::SimulatedBannerAdSdk>(bc::ads::BannerAdNetwork());
  ASSERT_NE(banner, nullptr);
  banner->Initialize("7654321", false);
  // 14 frames of 0.02 s make 0.28 s, short of the configured 0.3 s; the fifteenth reaches it.
  world.Frames(14);  // 0.28 s
  EXPECT_FALSE(banner->IsReady("Banner_Android"));
  world.Frames(1);
  EXPECT_TRUE(banner->IsReady("Banner_Android"));

  struct Case {
    json fields;
    const char* message;
  };
  // Each case holds one bad setting, paired with the part of the message that names its path, so
  // an error blaming the wrong field fails the test.
  const Case cases[] = {
      {{{"rewardedVideo", 3}}, "fields.rewardedVideo: expected object"},
      {{{"rewardedVideo", {{"loadSeconds", -1}}}}, "rewardedVideo.loadSeconds: must be a number of seconds"},
      {{{"rewardedVideo", {{"loadFailures", {{"p", {{"message", "m"}}}}}}}}, "loadFailures.p.code: is required"},
      {{{"rewardedVideo", {{"loadFailures", {{"p", {{"code", 1}, {"why", "m"}}}}}}}}, "loadFailures.p.why: unknown field"},
      {{{"bannerAds", {{"results", {"won"}}}}}, "bannerAds.results: unknown result \"won\""},
      {{{"bannerAds", {{"results", json::array()}}}}, "bannerAds.results: needs at least one result"},
      {{{"bannerAds", {{"speed", 1}}}}, "bannerAds.speed: unknown field"},
  };
  for (const auto& c : cases) {
    // Holding the old network keeps its address in use, so a replacement could not compare equal
    // to it by chance.
    auto before = bc::ads::BannerAdNetwork();
    try {
      world.Start(c.fields);
      ADD_FAILURE() << c.fields.dump() << " accepted";
    } catch (const std::exception& e) {
      // Looks for the expected text anywhere in the message, which leaves the loader free to add
      // context around it.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(bc::ads::BannerAdNetwork(), before) << "a refused setting replaced the network";
  }
}

}  // namespace
