#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math/vector.h"
#include "platform/framework/core/framework_component.h"
#include "platform/framework/core/named_groups.h"

namespace bc::engine {
class AudioSource;
}

namespace bc::framework {

// Parameters of one play; the defaults are a plain 2D sound.
struct PlaySoundParams {
  float Time = 0;               // start position in the clip, seconds
  bool MuteInSoundGroup = false;
  bool Loop = false;
  int Priority = 0;             // of the playing sound against others of its group
  float VolumeInSoundGroup = 1;
  float FadeInSeconds = 0;
  float Pitch = 1;
  float PanStereo = 0;
  float SpatialBlend = 0;  // 0: 2D, 1: fully 3D
  float MaxDistance = 100;
  float DopplerLevel = 1;
};

// One audio source of a sound group and what it plays now.
struct SoundAgent {
  bc::engine::AudioSource* source = nullptr;
  int serialId = 0;  // 0: never used
  std::string asset{};
  PlaySoundParams params{};
  std::optional<bc::engine::Vector3> worldPosition{};
  uint64_t startedAt = 0;  // play order, to replace the oldest first
};

// A named group: its mute flag and volume apply to every sound it plays.
class SoundGroup {
 public:
  bool Mute() const { return mute_; }
  void SetMute(bool mute);
  float Volume() const { return volume_; }
  void SetVolume(float volume);  // clamped to [0, 1]; not a number gives 0
  // At most this many sounds of the group play at once.
  int AgentHelperCount() const { return agentHelperCount_; }
  const std::vector<SoundAgent>& Agents() const { return agents_; }

 private:
  friend class SoundComponent;
  void Apply(SoundAgent& agent) const;

  bool mute_ = false;
  float volume_ = 1;
  int agentHelperCount_ = 1;
  std::vector<SoundAgent> agents_;
};

// Plays sounds in named sound groups on audio sources of the engine (one game
// object per agent, below the component's). Nothing is heard: every
// parameter of a play stays readable on its agent and in PlayedSounds.
//
// Scene field m_SoundGroups: names, or {"name", "mute", "volume",
// "agentHelperCount"} objects.
class SoundComponent : public FrameworkComponent {
 public:
  struct PlayedSound {
    int serialId;
    std::string asset;
    std::string group;
    int priority;  // of the request: how soon the asset loads
    PlaySoundParams params;
    std::optional<bc::engine::Vector3> worldPosition;
    bc::engine::AudioSource* source;  // the agent's source; null when the play failed
  };

  bool HasSoundGroup(std::string_view name) const { return groups_.Has(name); }
  // Throws std::invalid_argument for an empty or existing name.
  void AddSoundGroup(std::string name, int agentHelperCount = 1);
  SoundGroup* GetSoundGroup(std::string_view name) { return groups_.Get(name); }
  const SoundGroup* GetSoundGroup(std::string_view name) const { return groups_.Get(name); }
  size_t SoundGroupCount() const { return groups_.Count(); }
  const std::vector<std::string>& SoundGroupNames() const { return groups_.Names(); }

  // `priority` orders the asset loads; params.Priority decides which sound an
  // agent gives up. Returns the serial id assigned to the play. A play in an unknown group,
  // or in a group whose agents all play sounds of higher priority, is logged
  // as an error and recorded without a source; the id is assigned all the same.
  int PlaySound(std::string_view asset, std::string_view group);
  int PlaySound(std::string_view asset, std::string_view group, int priority, const PlaySoundParams& params,
                std::optional<bc::engine::Vector3> worldPosition = std::nullopt);
  // The latest plays, oldest first: a client that plays a sound a turn for hours keeps no more than these.
  static constexpr size_t kPlayedKept = 256;
  const std::deque<PlayedSound>& PlayedSounds() const { return played_; }
  // Stops the sound with this serial id; false when nothing plays it.
  bool StopSound(int serialId);
  bool IsPlaying(int serialId) const;

  void Configure(const bc::engine::FieldReader& fields) override;

 private:
  SoundAgent* PickAgent(SoundGroup& group, std::string_view groupName, int priority);
  void Record(PlayedSound played);

  NamedGroups<SoundGroup> groups_;
  std::deque<PlayedSound> played_;
  int nextSerial_ = 0;
  uint64_t plays_ = 0;
};

}  // namespace bc::framework
