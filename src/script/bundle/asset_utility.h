#pragma once
#include <string>
#include <string_view>

namespace bc::script {

// Where the script host finds its assets.
class AssetUtility {
 public:
  // "Assets/BundleRes/Lua/{requireFile}.{suffix}"
  static std::string GetLuaFile(std::string_view requireFile, std::string_view suffix = "bytes");
  // "Assets/Lua/{fileName}.lua", relative to the working folder
  static std::string GetLuaFileEditor(std::string_view fileName);
  static std::string GetLoadingAsset();
};

}  // namespace bc::script
