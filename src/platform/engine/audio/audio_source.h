#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/objects/component.h"

namespace bc::engine {

// A sound by name. No audio is decoded here, so the length is what the
// creator says; 0 means unknown, and such a clip plays until stopped.
struct AudioClip {
  std::string name;
  double length = 0;
};

// A simulated audio source: it keeps the state a real one has (clip, volume,
// mute, loop, pitch, play position) and advances the play position with the
// frame's unscaled time, as audio ignores the time scale. Scene fields:
// clip, clipLength, volume, mute, loop, pitch, playOnAwake.
class AudioSource : public Component {
 public:
  const std::optional<AudioClip>& Clip() const { return clip_; }
  void SetClip(std::optional<AudioClip> clip);
  std::string ClipName() const { return clip_ ? clip_->name : std::string(); }

  float Volume() const { return volume_; }
  void SetVolume(float v);  // clamped to [0, 1]
  bool Mute() const { return mute_; }
  void SetMute(bool m) { mute_ = m; }
  bool Loop() const { return loop_; }
  void SetLoop(bool l) { loop_ = l; }
  float Pitch() const { return pitch_; }
  void SetPitch(float p) { pitch_ = p; }
  bool PlayOnAwake() const { return playOnAwake_; }
  void SetPlayOnAwake(bool p) { playOnAwake_ = p; }

  // Play position of the clip in seconds.
  double Time() const { return time_; }
  void SetTime(double t);
  bool IsPlaying() const { return playing_ && !paused_; }
  bool IsPaused() const { return paused_; }

  // From the start. Ignored (with a warning) on a disabled or inactive source.
  void Play();
  void Stop();
  void Pause();
  void UnPause();
  // Plays a clip over the current one; it is not the source's clip and does
  // not change IsPlaying.
  void PlayOneShot(const AudioClip& clip, float volumeScale = 1.0f);
  size_t OneShotsPlaying() const { return oneShots_.size(); }

  void Configure(const FieldReader& fields) override;
  void SaveFields(FieldWriter& fields) const override;

  // Moves playback on by `seconds` of audio time (the frame's Update does this).
  void Advance(double seconds);

 protected:
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  std::optional<AudioClip> clip_;
  float volume_ = 1;
  bool mute_ = false;
  bool loop_ = false;
  float pitch_ = 1;
  bool playOnAwake_ = true;
  double time_ = 0;
  bool playing_ = false;
  bool paused_ = false;
  std::vector<double> oneShots_;  // time left of each, <0 for unknown length
};

}  // namespace bc::engine
