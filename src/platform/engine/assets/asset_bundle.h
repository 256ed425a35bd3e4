#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/assets/text_asset.h"

struct zip;

namespace bc::engine {

class AssetBundleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A container of named assets: a zip archive whose entries are the assets,
// named by their paths ("Assets/BundleRes/Lua/main.bytes").
//
// An asset is found by its path, by its path in any letter case, or by its
// file name with or without the extension (the first such entry wins).
class AssetBundle {
 public:
  // How much a bundle may inflate to. Bundles may come from a download, so an
  // entry that claims or turns out to be larger is refused before it costs
  // that memory.
  struct Limits {
    uint64_t perEntry = uint64_t(64) << 20;
    uint64_t perBundle = uint64_t(512) << 20;
  };
  static Limits CurrentLimits();
  static void SetLimits(Limits limits);

  // Nothing, and an error in the log, when the file does not exist; throws
  // AssetBundleError when the file is not a readable bundle.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& path);
  // Throws AssetBundleError when the bytes are not a bundle, or when its
  // entries together declare more than the bundle limit.
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes, std::string name = "memory");

  ~AssetBundle();
  AssetBundle(const AssetBundle&) = delete;
  AssetBundle& operator=(const AssetBundle&) = delete;

  const std::string& Name() const { return name_; }
  bool Contains(std::string_view name) const;
  // Asset paths in archive order.
  std::vector<std::string> GetAllAssetNames() const;
  // Nothing when absent or after Unload; throws AssetBundleError for a corrupt
  // entry or one larger than the limits.
  // The asset's name is its file name without the last extension.
  std::shared_ptr<TextAsset> LoadTextAsset(std::string_view name) const;
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view name) const;
  // Closes the archive; assets already loaded stay valid (they own their bytes).
  void Unload(bool unloadAllLoadedObjects = false);
  bool IsUnloaded() const;

 private:
  AssetBundle(std::string name, std::shared_ptr<const std::vector<uint8_t>> bytes);
  void Open(zip* archive);
  // Index of the entry `name` refers to, or -1.
  int64_t Lookup(std::string_view name) const;

  std::string name_;
  // Backing store of LoadFromMemory bundles, shared with equal bundles of other clients (shared_bytes.h).
  std::shared_ptr<const std::vector<uint8_t>> memory_;
  mutable std::mutex mutex_;
  zip* archive_ = nullptr;
  std::vector<std::pair<std::string, uint64_t>> entries_;  // asset path, archive index
  Limits limits_;  // as they were when the bundle was opened
};

template <>
inline std::shared_ptr<TextAsset> AssetBundle::LoadAsset<TextAsset>(std::string_view name) const {
  return LoadTextAsset(name);
}

// Writes a bundle holding these assets (path, bytes), replacing the file.
// Throws AssetBundleError on failure or on a path given twice.
void WriteAssetBundle(const std::filesystem::path& path,
                      const std::vector<std::pair<std::string, std::vector<uint8_t>>>& assets);

}  // namespace bc::engine
