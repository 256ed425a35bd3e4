/*
 * Formats the asset paths of Lua scripts and the loading-screen prefab.
 */
#include "script/bundle/asset_utility.h"

#include <fmt/format.h>

namespace bc::script {

// The suffix comes without its dot: "ui/main" and "txt" give "Assets/BundleRes/Lua/ui/main.txt".
std::string AssetUtility::GetLuaFile(std::string_view requireFile, std::string_view suffix) {
  return fmt::format("Assets/BundleRes/Lua/{}.{}", requireFile, suffix);
}

std::string AssetUtility::GetLuaFileEditor(std::string_view fileName) {
  return fmt::format("Assets/Lua/{}.lua", fileName);
}

std::string AssetUtility::GetLoadingAsset() { return "Assets/BundleRes/Global/UILoading.prefab"; }

}  // namespace bc::script
