#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/framework/framework_component.h"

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
  ResourceMode GetResourceMode() const { return m_ResourceMode; }
  void SetResourceMode(ResourceMode mode) { m_ResourceMode = mode; }
  std::filesystem::path ReadOnlyPath() const;
  std::filesystem::path ReadWritePath() const;
  void SetReadOnlyPath(std::filesystem::path p) { m_ReadOnlyPath = std::move(p); }
  void SetReadWritePath(std::filesystem::path p) { m_ReadWritePath = std::move(p); }

  // Package mode: indexes the resources of the read-only folder at the next
  // frame, then calls onComplete. A failure is logged and onComplete is not
  // called. Throws std::logic_error outside package mode or while a previous
  // initialisation is still running.
  void InitResources(std::function<void()> onComplete);
  bool IsInitialisingResources() const { return static_cast<bool>(pendingInit_); }
  bool ResourcesReady() const { return ready_; }
  // Initialisations started so far.
  int InitResourcesCount() const { return initCount_; }
  // Relative path (with '/') to size in bytes, for the package's resources.
  const std::map<std::string, uint64_t>& PackageResources() const { return resources_; }
  bool HasResource(std::string_view relativePath) const;

  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Update() override;

 private:
  ResourceMode m_ResourceMode = ResourceMode::Package;
  std::filesystem::path m_ReadOnlyPath;
  std::filesystem::path m_ReadWritePath;
  std::function<void()> pendingInit_;
  std::map<std::string, uint64_t> resources_;
  bool ready_ = false;
  int initCount_ = 0;
};

}  // namespace bc::framework
