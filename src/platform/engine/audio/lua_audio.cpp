#include "platform/engine/lua_engine_internal.h"

#include <optional>
#include <string>

#include "platform/engine/audio/audio_source.h"
#include "platform/engine/core/engine.h"

namespace bc::engine {

void RegisterEngineAudioBindings(Env& env) {
  DeferClass<AudioClip>(env, "Engine.AudioClip", [](Class<AudioClip>& cls) {
    cls
      .Summary("A named sound (simulated: it has a length, no samples); a copied value.")
      .Factory([](std::string name, std::optional<double> length) { return AudioClip{std::move(name), length.value_or(0)}; })
      .Doc("name, length", "A clip of length seconds (default 0).")
      .Field("name", &AudioClip::name)
      .Doc("Clip name.")
      .Field("length", &AudioClip::length)
      .Doc("Length in seconds.");
  });

  using A = AudioSource;
  DeferClass<A>(env, "Engine.AudioSource", [](Class<A>& cls) {
    cls
      .Summary("Plays clips (simulated: play state and time advance with the frame clock).")
      .Base<Component>()
      .Property("clip", &A::Clip, &A::SetClip)
      .Doc("The clip Play plays.")
      .Property("volume", &A::Volume, &A::SetVolume)
      .Doc("Volume 0..1 (clamped).")
      .Property("mute", &A::Mute, &A::SetMute)
      .Doc("Silences it without stopping.")
      .Property("loop", &A::Loop, &A::SetLoop)
      .Doc("Restarts the clip at its end.")
      .Property("pitch", &A::Pitch, &A::SetPitch)
      .Doc("Playback speed factor.")
      .Property("playOnAwake", &A::PlayOnAwake, &A::SetPlayOnAwake)
      .Doc("Starts playing when the component wakes.")
      .Property("time", &A::Time, &A::SetTime)
      .Doc("Play position in seconds.")
      .Property("isPlaying", &A::IsPlaying)
      .Doc("Playing and not paused.")
      .Method("Play", &A::Play)
      .Doc("", "Plays clip from the start.")
      .Method("Stop", &A::Stop)
      .Doc("", "Stops and rewinds.")
      .Method("Pause", &A::Pause)
      .Doc("", "Pauses at the current time.")
      .Method("UnPause", &A::UnPause)
      .Doc("", "Continues after Pause.")
      .Method("PlayOneShot", [](A& a, const AudioClip& clip, std::optional<float> scale) {
        a.PlayOneShot(clip, scale.value_or(1.0f));
      })
      .Doc("clip, volumeScale", "Plays clip once over whatever is playing (volumeScale defaults to 1).");
  });
}

}  // namespace bc::engine
