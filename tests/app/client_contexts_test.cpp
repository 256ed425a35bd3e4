// Two clients in one process, each on a thread of its own with its own
// engine, start scene, framework and Lua state: every singleton resolves to
// the client's own, and what one client does or receives stays with it.
#include <gtest/gtest.h>

#include <barrier>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/game_entry.h"
#include "net/entity/entity_id_map.h"
#include "net/message/msg_def.h"
#include "platform/ads/ad_networks.h"
#include "platform/ads/simulated_rewarded_video_sdk.h"
#include "platform/engine/threading/client_context.h"
#include "platform/engine/log/log.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/settings/setting_component.h"
#include "platform/framework/core/working_folder.h"
#include "script/adapters/ui_loading.h"
#include "services/ads/topon_sdk.h"
#include "support/startup_harness.h"
#include "world/grid/grid_base.h"
#include "world/pathfinding/pathfind_master.h"

using bc::app::GameEntry;
using bc::net::EntityIDMap;
using bc::net::MsgDef;
using bc::script::UILoading;
using bc::services::ToponSDK;

namespace {

using bc::engine::ClientContext;
using bc::framework::LiveComponents;
using bc::framework::ShutdownType;
using testing_support::SceneOptions;
using testing_support::StartupHarness;

// What a client saw of itself while both were running.
struct ClientView {
  const void* setting = nullptr;
  const void* grid = nullptr;
  const void* pathfinder = nullptr;
  const void* msgDef = nullptr;
  const void* topon = nullptr;
  const void* loading = nullptr;
  std::string settingValue, channel, ossPath, workingFolder;
  int64_t luaNumber = -1;
  int32_t entityId = 0;
  // The path search's result: its length and the client its callback ran in.
  size_t pathLength = 0;
  int pathDeliveredIn = -1;
  std::string adLoaded;  // from the script's ad listener
  ShutdownType shutdownSeen = ShutdownType::None;
  std::string failure;  // a step that did not happen in time
};

// Each client's main names itself in its settings and channel and asks for
// an ad; its listener writes down the client it hears the answer in.
constexpr const char* kMain = R"(
  local n = Engine.Application.clientNumber
  GameEntry.Setting:SetString("who", "client " .. n)
  GameEntry.Channel = "channel " .. n
  ToponSDK.Instance:InitRewardVideoCallbackListener({
    OnRewardedVideoAdLoaded = function(id) adLoaded = Engine.Application.clientNumber .. ":" .. id end,
  })
  function RequestAd() ToponSDK.Instance:LoadRewardVideo("rv_" .. n, {}) end
)";

bc::ads::RewardedVideoSimulation QuickAds() {
  bc::ads::RewardedVideoSimulation s;
  s.initSeconds = 0;
  s.loadSeconds = 0.002;
  s.loadJitter = 0;
  return s;
}

// Frames until `done`, sleeping a little between them: the ad SDK and the
// path search answer from other threads.
template <class F>
bool FramesUntil(StartupHarness& h, F done) {
  for (int i = 0; i < 5000; ++i) {
    if (done()) return true;
    h.Frames(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return done();
}

// Client n's grid is n + 4 cells wide: its path across is n + 3 steps long.
void RunClient(int n, std::barrier<>& sync, ClientView& v) {
  ClientContext context(n);
  ClientContext::Scope in(context);
  {
    StartupHarness h("clients_" + std::to_string(n));
    bc::app::DeploymentSettings deployment;
    deployment.ossPathConfig = "http://127.0.0.1:7701/oss/" + std::to_string(n);
    bc::app::DeploymentSettings::SetCurrent(deployment);
    auto ads = std::make_shared<bc::ads::SimulatedRewardedVideoSdk>(QuickAds());
    bc::ads::SetRewardedVideoNetwork(ads);
    h.Write("Assets/Lua/main.lua", kMain);
    h.Write("Resources/UILoading.lua", "return { Awake = function() end }");
    auto scene = testing_support::StartScene(SceneOptions{true, "Package", "UILoading"});
    scene["objects"].push_back({{"name", "Board"},
                                {"components",
                                 {{{"type", "GridMaster.GridBase"}, {"fields", {{"maxX", n + 4}, {"maxY", 1}}}},
                                  {{"type", "Pathfinding.PathfindMaster"}},
                                  {{"type", "ToponSDK"}}}}});
    h.Start(scene);
    h.Frames(3);  // ProcedureInit, ProcedureLua: main has run
    if (FramesUntil(h, [&] { return ads->GetCalls().initialised; })) h.Lua().DoString("RequestAd()");

    auto* grid = bc::world::GridBase::GetInstance();
    if (grid && bc::world::PathfindMaster::GetInstance())
      bc::world::PathfindMaster::GetInstance()->RequestPathfind(
          grid->GetNode(0, 0), grid->GetNode(n + 3, 0), [&](const std::vector<bc::world::Node*>& path) {
            v.pathLength = path.size();
            v.pathDeliveredIn = ClientContext::Current().Number();
          });
    if (!FramesUntil(h, [&] { return v.pathDeliveredIn != -1 && !h.Eval<std::string>("adLoaded").empty(); }))
      v.failure = "the path or the ad did not arrive";

    EntityIDMap::Init();
    for (int i = 0; i < n; ++i) v.entityId = EntityIDMap::GetNewID(uint64_t(1000 + i));
    v.setting = GameEntry::Setting();
    v.grid = bc::world::GridBase::GetInstance();
    v.pathfinder = bc::world::PathfindMaster::GetInstance();
    v.msgDef = MsgDef::Instance().get();
    v.topon = ToponSDK::Instance();
    v.loading = UILoading::Instance();
    v.settingValue = GameEntry::Setting() ? GameEntry::Setting()->GetString("who") : "";
    v.channel = GameEntry::Channel();
    v.ossPath = bc::app::DeploymentSettings::Current().ossPathConfig;
    v.workingFolder = bc::framework::WorkingFolder().string();
    v.luaNumber = h.Eval<int64_t>("Engine.Application.clientNumber");
    v.adLoaded = h.Eval<std::string>("adLoaded");

    sync.arrive_and_wait();  // both are up: the pointers above belong to live objects
    if (n == 1) GameEntry::Restart();  // client 1 asks for a restart ...
    sync.arrive_and_wait();
    v.shutdownSeen = LiveComponents::TakeShutdownRequest();  // ... and client 2 must not see it
    sync.arrive_and_wait();  // neither ends before both have looked
  }
  bc::ads::SetRewardedVideoNetwork(nullptr);  // its tasks end before the client does
}

TEST(ClientContexts, TwoClientsOnTwoThreadsEachSeeOnlyTheirOwn) {
  const void* processMsgDef = MsgDef::Instance().get();
  const auto processFolder = bc::framework::WorkingFolder();
  bc::engine::LogCapture log;
  std::barrier sync(2);
  ClientView one, two;
  std::thread a([&] { RunClient(1, sync, one); });
  std::thread b([&] { RunClient(2, sync, two); });
  a.join();
  b.join();

  for (const ClientView* v : {&one, &two}) {
    SCOPED_TRACE(v == &one ? "client 1" : "client 2");
    EXPECT_EQ(v->failure, "");
    for (const void* p : {v->setting, v->grid, v->pathfinder, v->msgDef, v->topon, v->loading}) EXPECT_NE(p, nullptr);
    EXPECT_NE(v->msgDef, processMsgDef);
  }
  EXPECT_NE(one.setting, two.setting);
  EXPECT_NE(one.grid, two.grid);
  EXPECT_NE(one.pathfinder, two.pathfinder);
  EXPECT_NE(one.msgDef, two.msgDef);
  EXPECT_NE(one.topon, two.topon);
  EXPECT_NE(one.loading, two.loading);
  EXPECT_NE(one.workingFolder, two.workingFolder);

  EXPECT_EQ(one.luaNumber, 1);
  EXPECT_EQ(two.luaNumber, 2);
  EXPECT_EQ(one.settingValue, "client 1");
  EXPECT_EQ(two.settingValue, "client 2");
  EXPECT_EQ(one.channel, "channel 1");
  EXPECT_EQ(two.channel, "channel 2");
  EXPECT_EQ(one.ossPath, "http://127.0.0.1:7701/oss/1");
  EXPECT_EQ(two.ossPath, "http://127.0.0.1:7701/oss/2");
  EXPECT_EQ(one.entityId, 1);  // each client counts its own identifiers
  EXPECT_EQ(two.entityId, 2);

  // Results from the shared worker threads reached the client that asked.
  EXPECT_EQ(one.pathLength, 4u);
  EXPECT_EQ(two.pathLength, 5u);
  EXPECT_EQ(one.pathDeliveredIn, 1);
  EXPECT_EQ(two.pathDeliveredIn, 2);
  EXPECT_EQ(one.adLoaded, "1:rv_1");
  EXPECT_EQ(two.adLoaded, "2:rv_2");

  EXPECT_EQ(one.shutdownSeen, ShutdownType::Restart);
  EXPECT_EQ(two.shutdownSeen, ShutdownType::None);

  // The process's own saw none of it.
  EXPECT_EQ(GameEntry::Setting(), nullptr);
  EXPECT_EQ(bc::world::GridBase::GetInstance(), nullptr);
  EXPECT_EQ(ToponSDK::Instance(), nullptr);
  EXPECT_EQ(UILoading::Instance(), nullptr);
  EXPECT_EQ(MsgDef::Instance().get(), processMsgDef);
  EXPECT_EQ(GameEntry::Channel(), "");
  EXPECT_EQ(LiveComponents::PendingShutdown(), ShutdownType::None);
  EXPECT_EQ(bc::framework::WorkingFolder(), processFolder);

  // Their log lines name them.
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Information, "[client 1] Developer Develop callback SDK initSuccess"));
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Information, "[client 2] Developer Develop callback SDK initSuccess"));
}

TEST(ClientContexts, TheProcessOwnLogLinesHaveNoPrefixAndScriptsReadZero) {
  bc::engine::LogCapture log;
  bc::engine::log::Info("a line of the single client");
  {
    ClientContext c(12);
    ClientContext::Scope in(c);
    bc::engine::log::Info("a line of client twelve");
  }
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message, "a line of the single client");
  EXPECT_EQ(lines[1].message, "[client 12] a line of client twelve");

  StartupHarness h("clients_zero");
  h.Write("Assets/Lua/main.lua", "");
  h.Start(SceneOptions{true, "Package", ""});
  h.Frames(2);
  EXPECT_EQ(h.Eval<int64_t>("Engine.Application.clientNumber"), 0);
  EXPECT_THROW(h.Lua().DoString("Engine.Application.clientNumber = 3"), bc::lua::LuaError);
}

}  // namespace
