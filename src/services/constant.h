/*
 * Groups compile-time names and numbers by subject in nested structs, which are not meant to hold
 * state. Two of the settings keys are format patterns, and the two functions beside them put in a
 * sound group's name.
 */
#pragma once
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace bc::services {

// Fixed names and numbers shared by the native code and the scripts.
struct Constant {
  struct AssetPriority {
    static constexpr int ConfigAsset = 100;
    static constexpr int DataTableAsset = 100;
    static constexpr int DictionaryAsset = 100;
    static constexpr int FontAsset = 50;
    static constexpr int MusicAsset = 20;
    static constexpr int SceneAsset = 0;
  };
  struct Bundle {
    static constexpr std::string_view Lua = "Lua.dat";
    static constexpr std::string_view Global = "Global.dat";
  };
  struct GlobalData {
    static constexpr float MapHeightOffset = 5.0f;
  };
  // Keys of the settings store.
  struct Setting {
    // Settings are found by the exact text of the key, so changing a value here loses what was
    // saved under the old one. This key and OperateSetting have no "Setting." prefix, unlike the
    // others.
    static constexpr std::string_view PlayerEventData = "PlayerEventData";
    static constexpr std::string_view Language = "Setting.Language";
    static constexpr std::string_view QualityLevel = "Setting.QualityLevel";
    static constexpr std::string_view SoundGroupMuted = "Setting.{0}Muted";    // with a sound group name
    static constexpr std::string_view SoundGroupVolume = "Setting.{0}Volume";  // with a sound group name
    static constexpr std::string_view MusicMuted = "Setting.MusicMuted";
    static constexpr std::string_view MusicVolume = "Setting.MusicVolume";
    static constexpr std::string_view SoundMuted = "Setting.SoundMuted";
    static constexpr std::string_view SoundVolume = "Setting.SoundVolume";
    // Not the key the pattern gives for group "UI": that one is Setting.UIMuted.
    static constexpr std::string_view UISoundMuted = "Setting.UISoundMuted";
    static constexpr std::string_view UISoundVolume = "Setting.UISoundVolume";
    static constexpr std::string_view OperateSetting = "OperateSetting";
    static constexpr std::string_view GameSetting = "Setting.GameSetting";

    // The group name replaces {0} unchecked: "Space" gives Setting.SpaceMuted, and an empty name
    // gives Setting.Muted.
    static std::string SoundGroupMutedKey(std::string_view group) {
      return fmt::format(fmt::runtime(SoundGroupMuted), group);
    }
    // Built in the same way: "Space" gives Setting.SpaceVolume.
    static std::string SoundGroupVolumeKey(std::string_view group) {
      return fmt::format(fmt::runtime(SoundGroupVolume), group);
    }
  };
  struct SoundGroup {
    static constexpr std::string_view UI = "UI";
    static constexpr std::string_view Space = "Space";
  };
  struct Sound {
    static constexpr int DefaultPriority = 100;
  };
};

}  // namespace bc::services
