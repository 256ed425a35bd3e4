#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/framework_component.h"
#include "platform/framework/named_groups.h"

namespace bc::framework {

struct SoundGroup {
  bool mute = false;
  float volume = 1;
};

// Plays sounds in named sound groups. Headless: a play is recorded with its
// serial id (there is no audio device), and a group's mute and volume are
// kept for the game and the settings.
class SoundComponent : public FrameworkComponent {
 public:
  struct PlayedSound {
    int serialId;
    std::string asset;
    std::string group;
  };

  bool HasSoundGroup(std::string_view name) const { return groups_.Has(name); }
  // Throws std::invalid_argument for an empty or existing name.
  void AddSoundGroup(std::string name) { groups_.Add(std::move(name)); }
  SoundGroup* GetSoundGroup(std::string_view name) { return groups_.Get(name); }
  size_t SoundGroupCount() const { return groups_.Count(); }
  const std::vector<std::string>& SoundGroupNames() const { return groups_.Names(); }

  // Returns the serial id assigned to the play; a play in an unknown group is
  // logged as an error and not recorded, the id is assigned all the same.
  int PlaySound(std::string_view asset, std::string_view group);
  const std::vector<PlayedSound>& PlayedSounds() const { return played_; }

  void Configure(const bc::engine::FieldReader& fields) override;

 private:
  NamedGroups<SoundGroup> groups_;
  std::vector<PlayedSound> played_;
  int nextSerial_ = 0;
};

}  // namespace bc::framework
