/*
 * Turns a folder of Lua sources into one enciphered asset bundle. The scripts are gathered and
 * sorted, then each is read, compiled and enciphered in memory; only once the whole list has
 * compiled is the bundle written under a temporary name and renamed over the target. Asset names
 * come from AssetUtility::GetLuaFile, which LuaComponent also uses for its keys, so both sides
 * must keep agreeing on it and on the cipher texts.
 */
#include "script/bundle/script_packer.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/lua/sandbox/lua_syntax.h"
#include "script/bundle/aes_helper.h"
#include "script/bundle/asset_utility.h"

namespace fs = std::filesystem;

namespace bc::script {

namespace {

std::vector<uint8_t> ReadWholeFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error(fmt::format("pack: cannot read '{}'", p.string()));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

namespace {
std::string Listed(const std::vector<std::string>& errors) {
  std::string text = "pack: scripts that do not compile, nothing written:";
  for (const auto& e : errors) text += "\n" + e;
  return text;
}
}  // namespace

ScriptSyntaxError::ScriptSyntaxError(std::vector<std::string> errors)
    : std::runtime_error(Listed(errors)), errors_(std::move(errors)) {}

std::size_t PackScripts(const fs::path& sourceDir, const fs::path& bundlePath,
                        const ScriptCipherTexts& texts) {
  std::error_code ec;
  if (!fs::is_directory(sourceDir, ec))
    throw std::runtime_error(fmt::format("pack: '{}' is not a folder", sourceDir.string()));

  std::vector<fs::path> scripts;
  for (auto it = fs::recursive_directory_iterator(sourceDir); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_regular_file() && it->path().extension() == ".lua") scripts.push_back(it->path());
  }
  // Directory iteration has no defined order; sorting keeps the order of assets and of reported
  // errors the same from run to run.
  std::sort(scripts.begin(), scripts.end());
  // An empty zip is no file at all to libzip; and a bundle without scripts is
  // always a mistake.
  if (scripts.empty())
    throw std::runtime_error(fmt::format("pack: no *.lua files under '{}'", sourceDir.string()));

  // Appending to the target's own path keeps the temporary file in the same folder, so the rename
  // does not cross file systems.
  fs::path tmp = bundlePath;
  tmp += ".tmp";
  std::vector<std::pair<std::string, std::vector<uint8_t>>> assets;
  // A script that does not compile is refused here, not on a player's machine;
  // every such script is named at once.
  std::vector<std::string> errors;
  for (const auto& file : scripts) {
    fs::path rel = fs::relative(file, sourceDir);
    const std::vector<uint8_t> text = ReadWholeFile(file);
    if (auto error = bc::lua::SyntaxError({reinterpret_cast<const char*>(text.data()), text.size()}, file.string()))
      errors.push_back(*error);
    // "game/counter.lua" becomes "game/counter", with forward slashes on every platform, and so
    // the asset "Assets/BundleRes/Lua/game/counter.bytes".
    rel.replace_extension();
    assets.emplace_back(AssetUtility::GetLuaFile(rel.generic_string()),
                        AesHelper::AESEncrypt(text, texts.password, texts.iv));
  }
  if (!errors.empty()) throw ScriptSyntaxError(std::move(errors));
  try {
    bc::engine::WriteAssetBundle(tmp, assets);
    fs::rename(tmp, bundlePath);
  } catch (...) {
    // The error_code form does not throw, so a failed removal cannot replace the exception passed
    // on below.
    fs::remove(tmp, ec);
    throw;
  }
  return scripts.size();
}

}  // namespace bc::script
