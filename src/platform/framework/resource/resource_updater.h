#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/resource/trust/resource_signature.h"
#include "platform/framework/resource/version_list.h"

namespace bc::framework {

class DownloadComponent;

enum class CheckVersionListResult {
  // The local version list is of the given internal resource version.
  Updated,
  NeedUpdateVersionList,
};

struct ResourceGroup {
  std::string Name;
  int32_t TotalCount = 0;  // resources the update had to download
  int32_t ReadyCount = 0;  // of those, installed
};

// What a hostile update server may make an update take. Each name says where
// the limit is set, for errors.
struct ResourceUpdateLimits {
  int64_t versionListBytes = int64_t(64) << 20;  // compressed and inflated
  std::string versionListBytesName = "the version list limit";
  size_t versionListEntries = 200000;
  std::string versionListEntriesName = "the version list entry limit";
  int64_t resourceBytes = int64_t(1) << 30;  // one resource, compressed and inflated
  std::string resourceBytesName = "the resource limit";
  long downloadSeconds = 900;  // the whole download of the list or of one resource; 0: none
  std::string downloadSecondsName = "the download deadline";
};

// Where the update stands; what the resource component's settings fix.
struct ResourceUpdateSettings {
  std::filesystem::path readWritePath;
  std::filesystem::path readOnlyPath;
  std::string updatePrefixUri;
  std::optional<SigningPublicKey> publicKey;
  int32_t retryCount = 3;   // attempts after the first, per resource
  int32_t concurrency = 3;  // downloads at once
  std::string groupName;    // the name the update's resource group reports
  ResourceUpdateLimits limits;
};

// Version list and resource update of the updatable resource mode. Nothing
// is replaced before it is checked: each download goes to a temporary name,
// its lengths and hash codes are compared with the version list, and only
// then is it renamed into place.
class ResourceUpdater {
 public:
  static constexpr const char* kLocalVersionListName = "VersionList.dat";
  // Under the read-write folder: downloads and files being written, until checked and renamed.
  static constexpr const char* kWorkFolderName = ".update";

  using VersionListSuccess = std::function<void(const std::string& downloadPath, const std::string& downloadUri)>;
  using VersionListFailure = std::function<void(const std::string& downloadUri, const std::string& errorMessage)>;
  using CheckComplete = std::function<void(int32_t movedCount, int32_t removedCount, int32_t updateCount,
                                           int64_t updateTotalLength, int64_t updateTotalZipLength)>;
  using UpdateComplete = std::function<void(const ResourceGroup& group, bool result)>;

  explicit ResourceUpdater(std::function<ResourceUpdateSettings()> settings) : settings_(std::move(settings)) {}
  // Downloads still running are stopped: their callbacks hold this object.
  ~ResourceUpdater();
  ResourceUpdater(const ResourceUpdater&) = delete;
  ResourceUpdater& operator=(const ResourceUpdater&) = delete;

  std::filesystem::path LocalVersionListPath() const;
  // A value of the local version list ("InternalResourceVersion",
  // "ResourceCount"); nothing when the file is missing or unreadable.
  std::optional<int64_t> ReadLocalVersionListValue(std::string_view name) const;

  CheckVersionListResult CheckVersionList(int32_t latestInternalResourceVersion) const;
  // Errors reach onFailure; std::logic_error when no download component exists.
  void UpdateVersionList(int64_t versionListLength, int32_t versionListHashCode, int64_t versionListZipLength,
                         int32_t versionListZipHashCode, VersionListSuccess onSuccess, VersionListFailure onFailure);
  bool UpdatingVersionList() const { return versionListDownload_ >= 0; }

  // Compares the files of the read-write folder with the local version list.
  // Resources the read-only folder holds as listed are copied over (moved);
  // resources the previous list had and this one lacks are removed. Throws
  // VersionListError when there is no usable local list.
  void CheckResources(const CheckComplete& onComplete);
  // Downloads what the last CheckResources found; onComplete runs from
  // Poll() once every resource is installed or out of attempts.
  void UpdateResources(UpdateComplete onComplete);
  bool UpdatingResources() const { return static_cast<bool>(onUpdateComplete_); }
  // Main thread, every frame: installs what the worker threads inflated and
  // delivers a finished update's completion.
  void Poll();
  // Resources being inflated on a worker thread.
  size_t Inflating() const { return inflating_.size(); }

  // Names the last check found outdated, in list order.
  const std::deque<VersionListEntry>& PendingResources() const { return pending_; }

 private:
  struct Running {
    VersionListEntry entry;
    int32_t attempt = 0;  // failures so far
    std::string uri;
    std::string partPath;
  };

  DownloadComponent& Downloads() const;
  void StartNext();
  void StartDownload(Running r);
  void OnDownloaded(Running r, bool ok, std::string error);
  // A download's end, installed or not: events, retry, the next download.
  void Settle(Running r, std::string error);
  void CollectInflated();

  struct Inflation;

  std::function<ResourceUpdateSettings()> settings_;
  ResourceUpdateSettings current_;
  std::optional<VersionList> previous_;  // the list UpdateVersionList replaced
  int versionListDownload_ = -1;
  std::deque<VersionListEntry> pending_;
  std::deque<Running> queue_;
  int active_ = 0;
  std::set<int> downloads_;
  ResourceGroup group_;
  bool allOk_ = true;
  bool finished_ = false;
  UpdateComplete onUpdateComplete_;
  std::vector<std::shared_ptr<Inflation>> inflating_;
};

// A resource's address on the update server: prefix, name with each segment
// percent-encoded, its hash code in hexadecimal, ".z".
std::string ResourceDownloadUri(std::string_view prefix, const VersionListEntry& e);
std::string VersionListDownloadUri(std::string_view prefix, int32_t versionListHashCode);
// Where `name` lives under `root`, or nothing when it would lie outside it.
std::optional<std::filesystem::path> ConfinedPath(const std::filesystem::path& root, std::string_view name);

}  // namespace bc::framework
