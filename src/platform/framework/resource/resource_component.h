#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/core/framework_component.h"
#include "platform/framework/resource/resource_updater.h"

namespace bc::engine {
class AssetBundle;
class Prefab;
}

namespace bc::framework {

enum class ResourceMode {
  Unspecified,
  // Resources ship inside the application, in the read-only folder.
  Package,
  // Resources are compared with a remote version list before the game starts.
  Updatable,
  // Like Updatable, but updated while the game runs.
  UpdatableWhilePlaying,
};

std::string_view ResourceModeName(ResourceMode mode);

// Resource mode and the two resource folders: read-only (shipped with the
// application) and read-write (downloads, settings, crash reports). Relative
// folders resolve against the working folder; unset ones are the engine's
// streaming-assets and persistent-data folders.
class ResourceComponent : public FrameworkComponent {
 public:
  ResourceComponent();
  ~ResourceComponent() override;

  ResourceMode GetResourceMode() const { return m_ResourceMode; }
  void SetResourceMode(ResourceMode mode) { m_ResourceMode = mode; }
  std::filesystem::path ReadOnlyPath() const;
  std::filesystem::path ReadWritePath() const;
  void SetReadOnlyPath(std::filesystem::path p) { m_ReadOnlyPath = std::move(p); }
  void SetReadWritePath(std::filesystem::path p) { m_ReadWritePath = std::move(p); }

  // Package mode: indexes the resources of the read-only folder at the next
  // frame, then calls onComplete. A failure is logged and onFailure (when
  // given) is called with its cause instead. Throws std::logic_error outside
  // package mode or while a previous initialisation is still running.
  void InitResources(std::function<void()> onComplete, std::function<void(const std::string&)> onFailure = {});
  bool IsInitialisingResources() const { return static_cast<bool>(pendingInit_); }
  bool ResourcesReady() const { return ready_; }
  // Initialisations started so far.
  int InitResourcesCount() const { return initCount_; }
  // Relative path (with '/') to size in bytes, for the package's resources.
  const std::map<std::string, uint64_t>& PackageResources() const { return resources_; }
  bool HasResource(std::string_view relativePath) const;

  // Form and entity assets (prefabs): from the first added asset bundle that
  // holds the name, else from the built-in resources. Every load counts a
  // use until UnloadAsset. Throws bc::engine::PrefabError naming the asset.
  std::shared_ptr<const bc::engine::Prefab> LoadAsset(std::string_view assetName);
  // Ends one use of an asset loaded here; unknown assets are ignored.
  void UnloadAsset(const std::shared_ptr<const bc::engine::Prefab>& asset);
  // Assets in use (loaded and not yet unloaded as often).
  size_t LoadedAssetCount() const { return assetUses_.size(); }
  int AssetUseCount(const bc::engine::Prefab* asset) const;
  void AddAssetBundle(std::shared_ptr<const bc::engine::AssetBundle> bundle);

  // --- updatable mode: version list and resource update (see ResourceUpdater) ---
  const std::string& UpdatePrefixUri() const { return m_UpdatePrefixUri; }
  void SetUpdatePrefixUri(std::string uri) { m_UpdatePrefixUri = std::move(uri); }
  // Set: the version list must carry a valid signature made with its private key.
  void SetSigningPublicKey(std::optional<SigningPublicKey> key) { publicKey_ = key; }
  const std::optional<SigningPublicKey>& SigningPublicKeyValue() const { return publicKey_; }
  const ResourceUpdateLimits& UpdateLimits() const { return limits_; }
  void SetUpdateLimits(ResourceUpdateLimits limits) { limits_ = std::move(limits); }
  int32_t UpdateRetryCount() const { return m_UpdateRetryCount; }
  void SetUpdateRetryCount(int32_t n);
  int32_t UpdateConcurrency() const { return m_UpdateConcurrency; }
  const std::string& UpdateGroupName() const { return m_UpdateGroupName; }

  std::filesystem::path LocalVersionListPath() const { return updater_->LocalVersionListPath(); }
  bool HasLocalVersionList() const;
  std::optional<int64_t> ReadLocalVersionListValue(std::string_view name) const {
    return updater_->ReadLocalVersionListValue(name);
  }
  CheckVersionListResult CheckVersionList(int32_t latestInternalResourceVersion) const {
    return updater_->CheckVersionList(latestInternalResourceVersion);
  }
  void UpdateVersionList(int64_t versionListLength, int32_t versionListHashCode, int64_t versionListZipLength,
                         int32_t versionListZipHashCode, ResourceUpdater::VersionListSuccess onSuccess,
                         ResourceUpdater::VersionListFailure onFailure) {
    updater_->UpdateVersionList(versionListLength, versionListHashCode, versionListZipLength, versionListZipHashCode,
                                std::move(onSuccess), std::move(onFailure));
  }
  void CheckResources(const ResourceUpdater::CheckComplete& onComplete) { updater_->CheckResources(onComplete); }
  void UpdateResources(ResourceUpdater::UpdateComplete onComplete) { updater_->UpdateResources(std::move(onComplete)); }
  bool UpdatingResources() const { return updater_->UpdatingResources(); }
  ResourceUpdater& Updater() { return *updater_; }

  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Update() override;

 private:
  ResourceMode m_ResourceMode = ResourceMode::Package;
  std::filesystem::path m_ReadOnlyPath;
  std::filesystem::path m_ReadWritePath;
  std::function<void()> pendingInit_;
  std::function<void(const std::string&)> pendingInitFailure_;
  std::map<std::string, uint64_t> resources_;
  bool ready_ = false;
  int initCount_ = 0;

  std::string m_UpdatePrefixUri;
  int32_t m_UpdateRetryCount = 3;
  int32_t m_UpdateConcurrency = 3;
  std::string m_UpdateGroupName;
  std::optional<SigningPublicKey> publicKey_;
  ResourceUpdateLimits limits_;
  std::unique_ptr<ResourceUpdater> updater_;
  std::vector<std::shared_ptr<const bc::engine::AssetBundle>> assetBundles_;
  std::map<const bc::engine::Prefab*, std::pair<std::shared_ptr<const bc::engine::Prefab>, int>> assetUses_;
};

}  // namespace bc::framework
