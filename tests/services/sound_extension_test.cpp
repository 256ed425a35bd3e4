// Sound groups of the scene and the game's sound operations: fixed play
// parameters, mute and volume stored in the settings at once.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/audio/audio_source.h"
#include "platform/engine/log/log.h"
#include "platform/engine/objects/transform.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/settings/setting_component.h"
#include "platform/framework/sound/sound_component.h"
#include "services_fixture.h"

namespace services_test {
namespace {

using bc::engine::LogLevel;
using bc::framework::SoundComponent;

class SoundTest : public ::testing::Test {
 protected:
  // By default UI is given as a bare name and Space as an object with its own volume and two
  // agents, so tests cover both ways of writing a group. A test may call this again, or call
  // world.Start itself, to replace the running scene.
  void StartScene(json groups = json::array({"UI", {{"name", "Space"}, {"volume", 0.8}, {"agentHelperCount", 2}}})) {
    world.Start({Object("Framework", {{{"type", "Framework.SettingComponent"}},
                                      {{"type", "Framework.SoundComponent"}, {"fields", {{"m_SoundGroups", groups}}}}})});
    // Set only after Start, because the component that Sound() looks up has to exist before
    // scripts can get a pointer to it.
    world.env.Globals().Set("Sound", &Sound());
  }
  // Looked up on each call rather than kept, so after a second Start the caller gets the component
  // that is live then. The result is dereferenced unchecked: a scene must be running.
  SoundComponent& Sound() { return *bc::framework::LiveComponents::Get<SoundComponent>(); }
  bc::framework::SettingComponent& Settings() {
    return *bc::framework::LiveComponents::Get<bc::framework::SettingComponent>();
  }
  // Reads the file from disk, not the component's memory, so it proves what was really saved. A
  // file that cannot be opened gives a null json, which tests compare with nullptr; malformed
  // content throws from parse.
  json SettingsFile() {
    std::ifstream in(Settings().SettingFile());
    if (!in) return nullptr;
    return json::parse(in);
  }

  ServicesWorld world{"sound"};
};

// The script passes just an asset and a position. Everything else checked here, such as group,
// priority, blend and distance, has to be filled in by the sound operation itself.
TEST_F(SoundTest, PlaySoundIsAThreeDimensionalSoundInSpaceAtThePosition) {
  StartScene();
  int id = world.Eval<int>("Sound:PlaySound('footstep', Engine.Vector3(1, 2, 3))");
  ASSERT_EQ(Sound().PlayedSounds().size(), 1u);
  const auto& played = Sound().PlayedSounds().back();
  EXPECT_EQ(played.serialId, id);
  EXPECT_EQ(played.asset, "footstep");
  EXPECT_EQ(played.group, "Space");
  EXPECT_EQ(played.priority, 1);
  EXPECT_EQ(played.params.Priority, 1);
  EXPECT_FLOAT_EQ(played.params.VolumeInSoundGroup, 1.0f);
  EXPECT_FALSE(played.params.Loop);
  EXPECT_FLOAT_EQ(played.params.SpatialBlend, 1.0f);
  EXPECT_FLOAT_EQ(played.params.MaxDistance, 20.0f);
  EXPECT_FLOAT_EQ(played.params.Pitch, 1.0f);  // the component's default
  ASSERT_TRUE(played.worldPosition.has_value());
  ASSERT_NE(played.source, nullptr);
  EXPECT_TRUE(played.source->IsPlaying());
  EXPECT_EQ(played.source->ClipName(), "footstep");
  // The sound plays at full volume within its group, so the source ends up at the 0.8 that
  // StartScene gives Space.
  EXPECT_FLOAT_EQ(played.source->Volume(), 0.8f);  // the group's volume
  auto p = played.source->GetTransform().Position();
  EXPECT_FLOAT_EQ(p.x, 1);
  EXPECT_FLOAT_EQ(p.y, 2);
  EXPECT_FLOAT_EQ(p.z, 3);
}

TEST_F(SoundTest, PlayUISoundIsAFlatUnboundSoundInUI) {
  StartScene();
  int first = world.Eval<int>("Sound:PlayUISound('click')");
  int second = world.Eval<int>("Sound:PlayUISound('click')");
  // Serial ids rise by one per play, even when the new sound takes the agent of the one before.
  EXPECT_EQ(second, first + 1);
  const auto& played = Sound().PlayedSounds().back();
  EXPECT_EQ(played.group, "UI");
  EXPECT_EQ(played.priority, 1);
  EXPECT_EQ(played.params.Priority, 1);
  EXPECT_FLOAT_EQ(played.params.SpatialBlend, 0.0f);
  // Compared with a freshly built PlaySoundParams, so the test keeps holding if the default
  // distance changes. It shows that a UI sound leaves this field alone.
  EXPECT_FLOAT_EQ(played.params.MaxDistance, bc::framework::PlaySoundParams{}.MaxDistance);
  EXPECT_FALSE(played.worldPosition.has_value());
  // UI has one agent: the second click took it over.
  EXPECT_FALSE(Sound().IsPlaying(first));
  EXPECT_TRUE(Sound().IsPlaying(second));
}

// The scene has Space but no UI, so the second play fails with an error in the log. It still uses
// up an id: if the first play got 7, the failed one answers 8.
TEST_F(SoundTest, APlayInAMissingGroupStillGetsItsSerialId) {
  StartScene(json::array({"Space"}));
  bc::engine::LogCapture log;
  int before = world.Eval<int>("Sound:PlaySound('a', Engine.Vector3(0, 0, 0))");
  int id = world.Eval<int>("Sound:PlayUISound('click')");
  EXPECT_EQ(id, before + 1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no sound group named UI"));
}

TEST_F(SoundTest, AgentsAreSharedByPriorityThenAge) {
  StartScene();
  auto& s = Sound();
  // Space has two agents. Sound a takes one at priority 5 and b the other at the default priority,
  // so c finds none free and has to push one of them out.
  bc::framework::PlaySoundParams high;
  high.Priority = 5;
  int a = s.PlaySound("a", "Space", 0, high);
  int b = s.PlaySound("b", "Space", 0, {});
  int c = s.PlaySound("c", "Space", 0, {});  // replaces b: lower priority than a
  EXPECT_TRUE(s.IsPlaying(a));
  EXPECT_FALSE(s.IsPlaying(b));
  EXPECT_TRUE(s.IsPlaying(c));
  bc::engine::LogCapture log;
  bc::framework::PlaySoundParams low;
  // Both agents are now held by a and c. Priority -1 is below both, so d may replace neither,
  // although it is the newest.
  low.Priority = -1;
  int d = s.PlaySound("d", "Space", 0, low);  // nothing it may replace
  EXPECT_FALSE(s.IsPlaying(d));
  // A refused play is still entered in the record, but without a source. Code that walks
  // PlayedSounds must expect the null.
  EXPECT_EQ(s.PlayedSounds().back().source, nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "plays a sound of higher priority"));
  EXPECT_TRUE(s.StopSound(c));
  EXPECT_FALSE(s.IsPlaying(c));
  // Stopping a sound frees its agent and does not remove it: the group keeps its two.
  EXPECT_EQ(s.GetSoundGroup("Space")->Agents().size(), 2u);
}

// Covers a missing name, an empty one and one the scene does not have. The answers for such a
// group are muted and volume 0, so a script that goes on with them stays silent.
TEST_F(SoundTest, InvalidGroupNamesWarnAnswerDefaultsAndStoreNothing) {
  StartScene();
  struct Case {
    const char* arg;  // Lua expression
    const char* warning;
  };
  const Case cases[] = {{"nil", "Sound group is invalid."},
                        {"''", "Sound group is invalid."},
                        {"'Music'", "Sound group 'Music' is invalid."}};
  for (const auto& c : cases) {
    // A new capture for each case, so the count below covers this case's calls alone.
    bc::engine::LogCapture log;
    std::string g = c.arg;
    EXPECT_TRUE(world.Eval<bool>("Sound:IsMuted(" + g + ")")) << g;
    EXPECT_EQ(world.Eval<double>("Sound:GetVolume(" + g + ")"), 0.0) << g;
    world.Run("Sound:Mute(" + g + ", true) Sound:SetVolume(" + g + ", 0.5)");
    // One warning for each of the four calls: IsMuted, GetVolume, Mute and SetVolume.
    EXPECT_EQ(log.Count(LogLevel::Warning), 4u) << g;
    for (const auto& line : log.Lines()) EXPECT_EQ(line.message, c.warning) << g;
  }
  EXPECT_EQ(Settings().Count(), 0u);
  EXPECT_EQ(SettingsFile(), nullptr) << "nothing to save, nothing written";
  EXPECT_FALSE(Sound().GetSoundGroup("UI")->Mute());
  EXPECT_FLOAT_EQ(Sound().GetSoundGroup("UI")->Volume(), 1.0f);
}

TEST_F(SoundTest, TheRecordOfPlaysKeepsOnlyTheLatest) {
  StartScene();
  const size_t kept = bc::framework::SoundComponent::kPlayedKept;
  int last = 0;
  // Plays 44 more sounds than the record holds, so the 44 oldest entries have to drop out.
  for (size_t i = 0; i < kept + 44; ++i) last = world.Eval<int>("Sound:PlayUISound('click')");
  const auto& played = Sound().PlayedSounds();
  ASSERT_EQ(played.size(), kept);
  EXPECT_EQ(played.back().serialId, last);
  // Ids are consecutive, so the oldest entry follows from the newest. With a record of 3 and a
  // last id of 10, the front would be 10 - 3 + 1 = 8.
  EXPECT_EQ(played.front().serialId, last - static_cast<int>(kept) + 1);
}

TEST_F(SoundTest, ChangesApplyToTheGroupAndAreSavedAtOnceAndSurviveARestart) {
  StartScene();
  int click = world.Eval<int>("Sound:PlayUISound('click')");
  world.Run("Sound:Mute('UI', true) Sound:SetVolume('Space', 0.25)");
  EXPECT_TRUE(world.Eval<bool>("Sound:IsMuted('UI')"));
  EXPECT_FALSE(world.Eval<bool>("Sound:IsMuted('Space')"));
  EXPECT_FLOAT_EQ(world.Eval<float>("Sound:GetVolume('Space')"), 0.25f);
  // The playing sound follows its group.
  for (const auto& p : Sound().PlayedSounds())
    if (p.serialId == click) {
      EXPECT_TRUE(p.source->Mute());
    }
  // Saved before any frame or quit.
  json file = SettingsFile();
  // The key is made of the group's name and the property, as in Setting.UIMuted and
  // Setting.SpaceVolume.
  EXPECT_EQ(file["Setting.UIMuted"], true);
  EXPECT_DOUBLE_EQ(file["Setting.SpaceVolume"].get<double>(), 0.25);
  // Out-of-range volumes are kept as the group holds them.
  world.Run("Sound:SetVolume('UI', 7)");
  // The 7 was limited to 1 by the group, and that limited value is what reaches the file.
  EXPECT_DOUBLE_EQ(SettingsFile()["Setting.UIVolume"].get<double>(), 1.0);

  // Starts a second scene over the same settings, this time without Space. Its stored volume must
  // survive although no such group exists now. The Sound global is not set again here, so the
  // checks below use the C++ accessors.
  world.Start({Object("Framework", {{{"type", "Framework.SettingComponent"}},
                                    {{"type", "Framework.SoundComponent"}, {"fields", {{"m_SoundGroups", {"UI"}}}}}})});
  EXPECT_TRUE(Settings().GetBool("Setting.UIMuted"));
  EXPECT_DOUBLE_EQ(Settings().GetFloat("Setting.SpaceVolume"), 0.25);
  // Applying them at start is the scripts' part.
  EXPECT_FALSE(Sound().GetSoundGroup("UI")->Mute());
}

// Each bad list must make the start throw a message that names the entry, counted from 0, and the
// field where there is one.
TEST_F(SoundTest, SceneGroupsAreCheckedWithTheirPlace) {
  struct Case {
    json groups;
    const char* message;
  };
  const Case cases[] = {
      {json::array({"UI", "UI"}), "m_SoundGroups: entry 1 is empty or given twice"},
      {json::array({{{"name", "UI"}, {"volume", 2}}}), "m_SoundGroups[0].volume: must be from 0 to 1"},
      {json::array({{{"name", "UI"}, {"agentHelperCount", 0}}}), "m_SoundGroups[0].agentHelperCount: must be from 1"},
      {json::array({{{"name", "UI"}, {"loud", true}}}), "m_SoundGroups[0].loud: unknown field"},
      {json::array({{{"mute", true}}}), "m_SoundGroups[0].name: is required"},
      {json::array({3}), "m_SoundGroups[0]: expected string or object"},
  };
  for (const auto& c : cases) {
    try {
      // The exception leaves StartScene before the Sound global is set. Getting past this call
      // means the bad list was accepted, which the next line reports without ending the loop.
      StartScene(c.groups);
      ADD_FAILURE() << c.groups.dump() << " accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // After the refused scenes the same world must still start a good one, with mute and volume
  // taken from the scene.
  StartScene(json::array({{{"name", "Music"}, {"mute", true}, {"volume", 0.5}}}));
  EXPECT_TRUE(world.Eval<bool>("Sound:IsMuted('Music')"));
  EXPECT_FLOAT_EQ(world.Eval<float>("Sound:GetVolume('Music')"), 0.5f);
}

}  // namespace
}  // namespace services_test
