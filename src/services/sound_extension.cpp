/*
 * Plays the game's two kinds of sound with fixed parameters, and changes a group's mute flag or
 * volume together with its saved setting. Group calls first resolve the name through one shared
 * check, and each caller turns a null result into its own fallback. Setters change the live group
 * before they write the setting, so a missing settings component costs the saved copy and not the
 * change itself. The public methods assert that they run on the component's thread.
 */
#include "services/sound_extension.h"

#include "platform/engine/log/log.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/settings/setting_component.h"
#include "services/constant.h"

namespace bc::services {

namespace {

using bc::framework::SoundComponent;
using bc::framework::SoundGroup;

// An absent name and an empty one end the same way, so a non-null result also tells the caller
// that the name can be dereferenced.
SoundGroup* ValidGroup(SoundComponent& c, const std::optional<std::string>& name) {
  if (!name || name->empty()) {
    bc::engine::log::Warning("Sound group is invalid.");
    return nullptr;
  }
  SoundGroup* group = c.GetSoundGroup(*name);
  if (!group) bc::engine::log::Warning("Sound group '{}' is invalid.", *name);
  return group;
}

// Every change is saved at once, so the choice survives a crash too.
template <class Store>
void StoreSetting(std::string_view what, Store&& store) {
  // Looked up on each call and not cached, so nothing here holds a pointer to the component
  // between changes.
  auto* settings = bc::framework::LiveComponents::Get<bc::framework::SettingComponent>();
  if (!settings) {
    bc::engine::log::Error("{} is not kept: there is no settings component", what);
    return;
  }
  store(*settings);
  settings->Save();
}

// Both kinds of play share these values and differ in the blend: 1 for the positioned sound, 0 for
// the flat one.
bc::framework::PlaySoundParams GameParams(float spatialBlend) {
  bc::framework::PlaySoundParams p;
  p.Priority = 1;
  p.VolumeInSoundGroup = 1.0f;
  p.Loop = false;
  p.SpatialBlend = spatialBlend;
  return p;
}

}  // namespace

int SoundExtension::PlaySound(SoundComponent& c, const std::string& assetName, bc::engine::Vector3 pos) {
  BC_ASSERT_FRAME_THREAD(c.Thread());
  auto p = GameParams(1.0f);
  p.MaxDistance = 20.0f;
  return c.PlaySound(assetName, Constant::SoundGroup::Space, 1, p, pos);
}

int SoundExtension::PlayUISound(SoundComponent& c, const std::string& assetName) {
  BC_ASSERT_FRAME_THREAD(c.Thread());
  return c.PlaySound(assetName, Constant::SoundGroup::UI, 1, GameParams(0.0f));
}

bool SoundExtension::IsMuted(SoundComponent& c, const std::optional<std::string>& name) {
  BC_ASSERT_FRAME_THREAD(c.Thread());
  SoundGroup* group = ValidGroup(c, name);
  return group ? group->Mute() : true;
}

void SoundExtension::Mute(SoundComponent& c, const std::optional<std::string>& name, bool mute) {
  BC_ASSERT_FRAME_THREAD(c.Thread());
  SoundGroup* group = ValidGroup(c, name);
  if (!group) return;
  group->SetMute(mute);
  // Capturing by reference holds because StoreSetting runs the callback before it returns and does
  // not keep it.
  StoreSetting("the mute flag of sound group " + *name, [&](bc::framework::SettingComponent& s) {
    s.SetBool(Constant::Setting::SoundGroupMutedKey(*name), mute);
  });
}

float SoundExtension::GetVolume(SoundComponent& c, const std::optional<std::string>& name) {
  BC_ASSERT_FRAME_THREAD(c.Thread());
  SoundGroup* group = ValidGroup(c, name);
  return group ? group->Volume() : 0.0f;
}

void SoundExtension::SetVolume(SoundComponent& c, const std::optional<std::string>& name, float volume) {
  BC_ASSERT_FRAME_THREAD(c.Thread());
  SoundGroup* group = ValidGroup(c, name);
  if (!group) return;
  group->SetVolume(volume);
  // The group's own value: a volume out of range or not a number is stored as the group holds it.
  StoreSetting("the volume of sound group " + *name, [&](bc::framework::SettingComponent& s) {
    s.SetFloat(Constant::Setting::SoundGroupVolumeKey(*name), group->Volume());
  });
}

}  // namespace bc::services
