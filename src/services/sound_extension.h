#pragma once
#include <optional>
#include <string>

#include "platform/engine/math/vector.h"
#include "platform/framework/sound/sound_component.h"

namespace bc::services {

// The game's own operations on the sound component: its two fixed kinds of
// play, and group mute and volume kept in the player's settings.
class SoundExtension {
 public:
  // A positioned world sound in group "Space"; returns the play's serial id.
  static int PlaySound(bc::framework::SoundComponent& soundComponent, const std::string& assetName,
                       bc::engine::Vector3 pos);
  // A flat interface sound in group "UI", bound to nothing.
  static int PlayUISound(bc::framework::SoundComponent& soundComponent, const std::string& assetName);

  // An empty or unknown group name is a warning: IsMuted answers true,
  // GetVolume 0, and Mute and SetVolume change and store nothing.
  static bool IsMuted(bc::framework::SoundComponent& soundComponent, const std::optional<std::string>& soundGroupName);
  static void Mute(bc::framework::SoundComponent& soundComponent, const std::optional<std::string>& soundGroupName,
                   bool mute);
  static float GetVolume(bc::framework::SoundComponent& soundComponent,
                         const std::optional<std::string>& soundGroupName);
  static void SetVolume(bc::framework::SoundComponent& soundComponent,
                        const std::optional<std::string>& soundGroupName, float volume);
};

}  // namespace bc::services
