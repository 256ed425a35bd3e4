// EngineExtension: hashing and text length, engine random numbers, ray casts,
// destroyed objects, the editor flag and web posts; called from Lua.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <mutex>

#include "platform/engine/physics/collider.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/transfer/transfer_event_args.h"
#include "platform/engine/objects/transform.h"
#include "services/constant.h"
#include "services/engine_extension.h"
#include "services_fixture.h"

using bc::services::Constant;
using bc::services::EngineExtension;

namespace services_test {
namespace {

TEST(EngineExtension, Sha256IsTheStandardDigestInUppercaseOfTheUtf8Bytes) {
  struct Case {
    const char* text;
    const char* digest;
  };
  // The 56-byte text needs a second 64-byte block, because the padding adds at least 9 bytes: 56 +
  // 9 = 65. The last text has bytes above 0x7F, so it also shows that the digest is taken over the
  // UTF-8 bytes.
  const Case cases[] = {
      {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
      {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "72726D8818F693066CEB69AFA364218B692E62EA92B385782363780F47529C21"},  // 中文
  };
  ServicesWorld world("sha");
  for (const auto& c : cases) {
    EXPECT_EQ(EngineExtension::Sha256(c.text), c.digest) << c.text;
    // Passed as a global instead of being pasted into the Lua source, so no byte needs escaping.
    world.env.Globals().Set("text", std::string(c.text));
    EXPECT_EQ(world.Eval<std::string>("EngineExtension.Sha256(text)"), c.digest) << c.text;
  }
  // Bytes after a zero byte count too.
  EXPECT_NE(EngineExtension::Sha256(std::string("a\0b", 3)), EngineExtension::Sha256("a"));
}

TEST(EngineExtension, Utf8LenCountsUtf16CodeUnits) {
  struct Case {
    // A std::string with an explicit length keeps the zero byte of "a\0b"; a const char* would end
    // at the a.
    std::string text;
    // A character up to U+FFFF counts 1, one above it 2, and each replaced piece of bad input 1.
    // For a, the clef and the Chinese character this gives 1 + 2 + 1 = 4.
    int units;
  };
  // How many replacements bad input gives depends on where it stops being a possible character. E4
  // B8 is a proper beginning, so it is replaced as one piece, and the a after it makes 2. ED A0
  // and F4 90 can begin no character, so those sequences are replaced byte by byte, giving 3 and
  // 4.
  const Case cases[] = {
      {"", 0},
      {"hello", 5},
      {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", 3},   // three Chinese characters, 9 bytes
      {"\xC3\xA9t\xC3\xA9", 3},                      // two-byte sequences
      {"\xF0\x9F\x98\x80", 2},                       // an emoji outside the basic plane: a surrogate pair
      {"a\xF0\x9D\x84\x9E\xE4\xB8\xAD", 4},          // a, musical G clef (pair), Chinese
      {std::string("a\0b", 3), 3},
      {"\xFF", 1},                                   // not UTF-8: one replacement character
      {"\xC0\xAF", 2},                               // an overlong form: two bad bytes
      {"\xED\xA0\x80", 3},                           // an encoded surrogate is not a character
      {"\xE4\xB8" "a", 2},                           // a cut sequence is one replacement character
      {"\xF4\x90\x80\x80", 4},                       // above U+10FFFF
  };
  ServicesWorld world("utf8");
  for (const auto& c : cases) {
    EXPECT_EQ(EngineExtension::Utf8Len(c.text), c.units) << testing::PrintToString(c.text);
    world.env.Globals().Set("text", c.text);
    EXPECT_EQ(world.Eval<int>("EngineExtension.Utf8Len(text)"), c.units) << testing::PrintToString(c.text);
  }
}

// gtest builds a new fixture for each test, so objects and Lua globals do not carry over. The
// scene is empty, but the engine has to be running before the scripts below create objects or cast
// rays.
class EngineWorldTest : public ::testing::Test {
 protected:
  void SetUp() override { world.Start({}); }
  ServicesWorld world{"engine_ext"};
};

TEST_F(EngineWorldTest, RandomNumbersStayInTheirRanges) {
  // The upper bound is exclusive, so the range from 0 to 1 leaves 0 as the one possible result.
  for (int i = 0; i < 500; ++i) ASSERT_EQ(world.Eval<int>("EngineExtension.RandomInt(0, 1)"), 0);
  bool low = false, high = false;
  for (int i = 0; i < 500; ++i) {
    // The possible results are -2, -1, 0, 1 and 2. With five values, 500 even draws miss a given
    // end with a chance of 0.8 to the power 500, so both flags can be expected to be set.
    int n = world.Eval<int>("EngineExtension.RandomInt(-2, 3)");
    ASSERT_GE(n, -2);
    ASSERT_LT(n, 3);
    low |= n == -2;
    high |= n == 2;
    // Both bounds are exact in binary, so they can be compared without a tolerance. Unlike
    // RandomInt, the upper bound itself is allowed.
    float x = world.Eval<float>("EngineExtension.RandomFloat(0.5, 0.75)");
    ASSERT_GE(x, 0.5f);
    ASSERT_LE(x, 0.75f);
  }
  EXPECT_TRUE(low && high) << "both ends of the range are reached";
  EXPECT_EQ(world.Eval<float>("EngineExtension.RandomFloat(2, 2)"), 2.0f);
}

TEST_F(EngineWorldTest, RaycastGivesTheNearestHitOnTheMaskedLayersOrAnAllZeroRecord) {
  auto box = [&](const char* name, float z, int layer) {
    auto* go = world.engine->CreateGameObject(name);
    go->SetLayer(layer);
    go->GetTransform().SetPosition({0, 0, z});
    return go->AddComponent<bc::engine::BoxCollider>();
  };
  box("near", 5, 0);
  box("far", 10, 8);
  // This box is the closest of the three to the origin, so a default mask that took in its layer
  // would make it the first hit instead of "near".
  box("hidden", 2, bc::engine::Physics::kIgnoreRaycastLayer);
  world.Run(R"(
    ray = Engine.Ray(Engine.Vector3(0, 0, 0), Engine.Vector3(0, 0, 1))
    hit = EngineExtension.Raycast(ray)
    far = EngineExtension.Raycast(ray, 100, 1 << 8)
    short = EngineExtension.Raycast(ray, 4, -1)
    miss = EngineExtension.Raycast(Engine.Ray(Engine.Vector3(0, 0, 0), Engine.Vector3(0, 1, 0)))
  )");
  EXPECT_EQ(world.Eval<std::string>("hit.gameObject.name"), "near");
  // The box is centred at z = 5 and is one unit deep, so its front face lies at 5 - 0.5 = 4.5. The
  // ray travels along +z, so the normal of that face points back along -z.
  EXPECT_FLOAT_EQ(world.Eval<float>("hit.distance"), 4.5f);
  EXPECT_FLOAT_EQ(world.Eval<float>("hit.point.z"), 4.5f);
  EXPECT_FLOAT_EQ(world.Eval<float>("hit.normal.z"), -1.0f);
  // The mask 1 << 8 selects layer 8 alone, so the ray passes the box on layer 0 and reaches the
  // one behind it.
  EXPECT_EQ(world.Eval<std::string>("far.gameObject.name"), "far");
  EXPECT_EQ(world.Eval<std::string>("short.gameObject.name"), "hidden");  // every layer, within 4
  // Three ways to hit nothing: a ray going up past the boxes, a length of 1 that ends before the
  // nearest face at 1.5, and a mask for layer 9, where no box was placed.
  for (const char* none : {"miss", "EngineExtension.Raycast(ray, 1, -1)", "EngineExtension.Raycast(ray, 100, 1 << 9)"}) {
    std::string r = none;
    EXPECT_TRUE(world.Eval<bool>(r + ".collider == nil")) << r;
    EXPECT_EQ(world.Eval<float>(r + ".distance"), 0.0f) << r;
    EXPECT_TRUE(world.Eval<bool>(r + ".point == Engine.Vector3(0, 0, 0) and " + r + ".normal == Engine.Vector3(0, 0, 0)"))
        << r;
  }
}

TEST_F(EngineWorldTest, IsNullIsTrueForDestroyedObjectsStillHeldByTheScript) {
  // The values in `before` are taken ahead of Destroy in the same chunk. No frame runs between
  // Destroy and the checks below, so IsNull has to turn true at once, for the object and for its
  // transform.
  world.Run(R"(
    obj = Engine.GameObject("doomed")
    comp = obj.transform
    before = { obj:IsNull(), EngineExtension.IsNull(obj), EngineExtension.IsNull(comp) }
    Engine.Object.Destroy(obj)
  )");
  EXPECT_FALSE(world.Eval<bool>("before[1] or before[2] or before[3]"));
  EXPECT_TRUE(world.Eval<bool>("obj:IsNull()"));
  EXPECT_TRUE(world.Eval<bool>("EngineExtension.IsNull(obj)"));
  EXPECT_TRUE(world.Eval<bool>("EngineExtension.IsNull(comp)"));
  EXPECT_TRUE(world.Eval<bool>("EngineExtension.IsNull(nil)"));
  EXPECT_TRUE(EngineExtension::IsNull(nullptr));
}

TEST(EngineExtension, IsEditorFollowsTheEngine) {
  ServicesWorld world("editor");
  world.Start({}, false);
  EXPECT_FALSE(world.Eval<bool>("EngineExtension.IsEditor()"));
  // The second Start replaces the engine but keeps the Lua environment, so the binding has to ask
  // the current engine; a value remembered from the first would still be false.
  world.Start({}, true);
  EXPECT_TRUE(world.Eval<bool>("EngineExtension.IsEditor()"));
}

TEST(EngineExtension, AddWebRequestPostSendsTheBytesAndAnswersWithTheFrameworkEvents) {
  httplib::Server server;
  // The handler runs on the server's threads, so `bodies` is filled under this lock. The test
  // reads it without the lock once the server is stopped and its thread joined.
  std::mutex m;
  std::vector<std::string> bodies;
  server.Post("/report", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(m);
    bodies.push_back(req.body);
    res.set_content("ok " + std::to_string(req.body.size()), "text/plain");
  });
  server.set_keep_alive_max_count(1);  // stop() need not wait for idle connections
  int port = server.bind_to_any_port("127.0.0.1");
  // Asserted before the thread exists: leaving the test with a joinable std::thread would end the
  // process.
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });

  ServicesWorld world("webpost");
  world.Start({Object("Framework", {{{"type", "Framework.EventComponent"}}, {{"type", "Framework.WebRequestComponent"}}})});
  // Keyed by serial id because the replies may come in any order; the ids returned to Lua find the
  // right answer again.
  std::map<int, std::string> answers;
  auto* events = bc::framework::LiveComponents::Get<bc::framework::EventComponent>();
  events->Subscribe(bc::framework::WebRequestSuccessEventArgs::EventId,
                    bc::framework::EventHandler([&](const auto&, const auto& e) {
                      auto& ok = static_cast<const bc::framework::WebRequestSuccessEventArgs&>(*e);
                      answers[ok.SerialId] = "success " + ok.WebResponseBytes;
                    }));
  events->Subscribe(bc::framework::WebRequestFailureEventArgs::EventId,
                    bc::framework::EventHandler([&](const auto&, const auto& e) {
                      answers[static_cast<const bc::framework::WebRequestFailureEventArgs&>(*e).SerialId] = "failure";
                    }));
  world.env.Globals().Set("url", "http://127.0.0.1:" + std::to_string(port) + "/report");
  world.env.Globals().Set("missing", "http://127.0.0.1:" + std::to_string(port) + "/absent");
  world.Run(R"(
    web = Engine.GameObject.Find("Framework"):GetComponent("Framework.WebRequestComponent")
    first = web:AddWebRequestPost(url, "score=1\0\255")
    second = EngineExtension.AddWebRequestPost(nil, url, "")
    third = web:AddWebRequestPost(missing, "x")
  )");
  // The result is kept and asserted after the join, since a failed assertion here would return
  // while the server thread is still running.
  bool answered = world.FramesUntil([&] { return answers.size() == 3; });
  server.stop();
  serving.join();
  ASSERT_TRUE(answered);
  // "score=1" is 7 bytes, and the zero byte and 0xFF make 9. The server answers with the size it
  // received, so a body cut at the zero byte would show 7.
  EXPECT_EQ(answers[world.Eval<int>("first")], "success ok 9");
  EXPECT_EQ(answers[world.Eval<int>("second")], "success ok 0");
  EXPECT_EQ(answers[world.Eval<int>("third")], "failure");  // 404
  // The order in which the two posts arrive is not fixed, so they are sorted, which puts the empty
  // body first. The third went to a path without a handler and adds none.
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies, (std::vector<std::string>{"", std::string("score=1\0\xFF", 9)}));
}

TEST(Constant, TablesHoldTheSharedNamesAndNumbers) {
  ServicesWorld world("constant");
  struct Case {
    const char* expr;
    const char* value;
  };
  const Case cases[] = {
      {"Constant.AssetPriority.ConfigAsset", "100"},   {"Constant.AssetPriority.DataTableAsset", "100"},
      {"Constant.AssetPriority.DictionaryAsset", "100"}, {"Constant.AssetPriority.FontAsset", "50"},
      {"Constant.AssetPriority.MusicAsset", "20"},     {"Constant.AssetPriority.SceneAsset", "0"},
      {"Constant.Bundle.Lua", "Lua.dat"},               {"Constant.Bundle.Global", "Global.dat"},
      {"Constant.GlobalData.MapHeightOffset", "5.0"},   {"Constant.Setting.PlayerEventData", "PlayerEventData"},
      {"Constant.Setting.Language", "Setting.Language"}, {"Constant.Setting.QualityLevel", "Setting.QualityLevel"},
      {"Constant.Setting.SoundGroupMuted", "Setting.{0}Muted"},
      {"Constant.Setting.SoundGroupVolume", "Setting.{0}Volume"},
      {"Constant.Setting.MusicMuted", "Setting.MusicMuted"}, {"Constant.Setting.MusicVolume", "Setting.MusicVolume"},
      {"Constant.Setting.SoundMuted", "Setting.SoundMuted"}, {"Constant.Setting.SoundVolume", "Setting.SoundVolume"},
      {"Constant.Setting.UISoundMuted", "Setting.UISoundMuted"},
      {"Constant.Setting.UISoundVolume", "Setting.UISoundVolume"},
      {"Constant.Setting.OperateSetting", "OperateSetting"}, {"Constant.Setting.GameSetting", "Setting.GameSetting"},
      {"Constant.SoundGroup.UI", "UI"},                 {"Constant.SoundGroup.Space", "Space"},
      {"Constant.Sound.DefaultPriority", "100"},
  };
  // Comparing through tostring also checks the kind of number: the float prints as 5.0, an integer
  // as 100 without a decimal point.
  for (const auto& c : cases) EXPECT_EQ(world.Eval<std::string>("tostring(" + std::string(c.expr) + ")"), c.value) << c.expr;
  EXPECT_EQ(world.Eval<std::string>("math.type(Constant.Sound.DefaultPriority)"), "integer");
  // The group name takes the place of {0} in the pattern checked above: "Setting.{0}Muted" with UI
  // becomes "Setting.UIMuted".
  EXPECT_EQ(Constant::Setting::SoundGroupMutedKey("UI"), "Setting.UIMuted");
  EXPECT_EQ(Constant::Setting::SoundGroupVolumeKey("Space"), "Setting.SpaceVolume");
}

}  // namespace
}  // namespace services_test
