#include "platform/engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/scene/field_writer.h"
#include "platform/engine/log/log.h"
#include "platform/engine/math/mathf.h"

namespace bc::engine {

void AudioSource::SetClip(std::optional<AudioClip> clip) {
  // A new clip starts stopped, as on a real source.
  Stop();
  clip_ = std::move(clip);
}

void AudioSource::SetVolume(float v) { volume_ = std::isfinite(v) ? mathf::Clamp01(v) : 0.0f; }

void AudioSource::SetTime(double t) {
  double length = clip_ ? clip_->length : 0;
  time_ = std::max(0.0, length > 0 ? std::min(t, length) : t);
}

void AudioSource::Play() {
  if (!IsActiveAndEnabled()) {
    log::Warning("Can not play a disabled audio source (\"{}\")", Name());
    return;
  }
  if (!clip_) return;
  time_ = 0;
  playing_ = true;
  paused_ = false;
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  time_ = 0;
  oneShots_.clear();
}

void AudioSource::Pause() {
  if (playing_) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

void AudioSource::PlayOneShot(const AudioClip& clip, float) {
  if (!IsActiveAndEnabled()) {
    log::Warning("Can not play a disabled audio source (\"{}\")", Name());
    return;
  }
  oneShots_.push_back(clip.length > 0 ? clip.length : -1.0);
}

void AudioSource::Advance(double seconds) {
  double audio = seconds * std::fabs(pitch_);
  for (double& left : oneShots_)
    if (left > 0) left = std::max(0.0, left - audio);
  std::erase_if(oneShots_, [](double left) { return left == 0.0; });
  if (!IsPlaying()) return;
  time_ += audio;
  double length = clip_ ? clip_->length : 0;
  if (length <= 0 || time_ < length) return;
  if (loop_) {
    time_ = std::fmod(time_, length);
  } else {
    playing_ = false;
    time_ = 0;
  }
}

void AudioSource::Configure(const FieldReader& f) {
  std::string clipName;
  double clipLength = 0;
  bool hasClip = f.Read("clip", clipName);
  f.Read("clipLength", clipLength);
  if (clipLength < 0) f.Fail("clipLength", "must be >= 0");
  if (hasClip && !clipName.empty()) clip_ = AudioClip{clipName, clipLength};
  float volume = volume_;
  if (f.Read("volume", volume)) SetVolume(volume);
  f.Read("mute", mute_);
  f.Read("loop", loop_);
  f.Read("pitch", pitch_);
  f.Read("playOnAwake", playOnAwake_);
}

void AudioSource::SaveFields(FieldWriter& f) const {
  if (clip_) {
    f.Write("clip", clip_->name);
    f.Write("clipLength", clip_->length);
  }
  f.Write("volume", volume_);
  f.Write("mute", mute_);
  f.Write("loop", loop_);
  f.Write("pitch", pitch_);
  f.Write("playOnAwake", playOnAwake_);
}

void AudioSource::OnEnable() {
  if (playOnAwake_ && clip_) Play();
}

void AudioSource::Update() { Advance(GetEngine().GetTime().UnscaledDeltaTime()); }

void AudioSource::OnDisable() { Stop(); }

}  // namespace bc::engine
