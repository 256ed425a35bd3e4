/*
 * Gives Lua the parameters of a play and the controls for sound groups. PlaySoundParams is bound
 * as a constructible class whose fields scripts fill in; SoundComponent is bound with group
 * management and with StopSound and IsPlaying, which find a sound by the serial id that a play
 * returned. Both bindings are deferred.
 */
#include "platform/framework/lua_framework_internal.h"

#include <string>

#include "platform/framework/sound/sound_component.h"

namespace bc::framework {

void RegisterFrameworkSoundBindings(bc::lua::Env& env) {
  DeferClass<PlaySoundParams>(env, "Framework.PlaySoundParams", [](Class<PlaySoundParams>& cls) {
    // Two of these fields combine with the group's own state when a sound starts and again when
    // the group changes. Mute is an "or" of both flags, and volume is a product: a group at 0.5
    // with VolumeInSoundGroup 0.5 plays at 0.25.
    cls
      .Summary("Parameters of one play; the defaults are a plain 2D sound.")
      .Constructor<>()
      .Doc("Default parameters.")
      .Field("Time", &PlaySoundParams::Time).Doc("Start position in the clip, seconds.")
      .Field("MuteInSoundGroup", &PlaySoundParams::MuteInSoundGroup).Doc("Muted whatever the group's flag.")
      .Field("Loop", &PlaySoundParams::Loop).Doc("Plays again from the start at its end.")
      .Field("Priority", &PlaySoundParams::Priority).Doc("Against other sounds of the group when every agent is busy.")
      .Field("VolumeInSoundGroup", &PlaySoundParams::VolumeInSoundGroup).Doc("Multiplies the group's volume.")
      .Field("FadeInSeconds", &PlaySoundParams::FadeInSeconds).Doc("Fade-in time in seconds.")
      .Field("Pitch", &PlaySoundParams::Pitch).Doc("Playback speed factor.")
      .Field("PanStereo", &PlaySoundParams::PanStereo).Doc("-1 left to 1 right.")
      .Field("SpatialBlend", &PlaySoundParams::SpatialBlend).Doc("0 a 2D sound, 1 fully 3D.")
      .Field("MaxDistance", &PlaySoundParams::MaxDistance).Doc("Distance beyond which a 3D sound is not attenuated further.")
      .Field("DopplerLevel", &PlaySoundParams::DopplerLevel).Doc("Doppler effect factor.");
  });
  // PlaySound is bound together with the game's own play forms, which share its name.
  DeferClass<SoundComponent>(env, "Framework.SoundComponent", [](Class<SoundComponent>& cls) {
    // A serial id is handed out even for a play that could not start, so IsPlaying and StopSound
    // returning false is the ordinary answer for such an id, as it is for a sound whose agent has
    // since been taken over.
    Component(cls)
      .Property("SoundGroupCount", &SoundComponent::SoundGroupCount)
      .Doc("Number of sound groups.")
      .Method("HasSoundGroup", [](const SoundComponent& c, std::string n) { return c.HasSoundGroup(n); })
      .Doc("soundGroupName", "Whether a group of that name exists.")
      .Method("AddSoundGroup", [](SoundComponent& c, std::string n, std::optional<int> agents) {
        // An omitted count becomes 1; an explicit count below 1 makes AddSoundGroup throw.
        c.AddSoundGroup(std::move(n), agents.value_or(1));
      })
      .Doc("soundGroupName, agentHelperCount", "Adds a group playing up to agentHelperCount (default 1) sounds at once.")
      .Method("StopSound", &SoundComponent::StopSound)
      .Doc("serialId", "Stops the sound of that serial id; false when nothing plays it.")
      .Method("IsPlaying", &SoundComponent::IsPlaying)
      .Doc("serialId", "Whether the sound of that serial id still plays.");
  });
}

}  // namespace bc::framework
