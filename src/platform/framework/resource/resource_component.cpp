#include "platform/framework/resource/resource_component.h"

#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/log/log.h"
#include "platform/framework/core/working_folder.h"

namespace fs = std::filesystem;

namespace bc::framework {

std::string_view ResourceModeName(ResourceMode mode) {
  switch (mode) {
    case ResourceMode::Unspecified: return "Unspecified";
    case ResourceMode::Package: return "Package";
    case ResourceMode::Updatable: return "Updatable";
    case ResourceMode::UpdatableWhilePlaying: return "UpdatableWhilePlaying";
  }
  return "Unspecified";
}

ResourceComponent::ResourceComponent()
    : updater_(std::make_unique<ResourceUpdater>([this] {
        ResourceUpdateSettings s;
        s.readWritePath = ReadWritePath();
        s.readOnlyPath = ReadOnlyPath();
        s.updatePrefixUri = m_UpdatePrefixUri;
        s.publicKey = publicKey_;
        s.retryCount = m_UpdateRetryCount;
        s.concurrency = m_UpdateConcurrency;
        s.groupName = m_UpdateGroupName;
        s.limits = limits_;
        return s;
      })) {}

ResourceComponent::~ResourceComponent() = default;

void ResourceComponent::SetUpdateRetryCount(int32_t n) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (n < 0) throw std::invalid_argument("update retry count must be 0 or more");
  m_UpdateRetryCount = n;
}

bool ResourceComponent::HasLocalVersionList() const {
  BC_ASSERT_FRAME_THREAD(Thread());
  std::error_code ec;
  return fs::is_regular_file(LocalVersionListPath(), ec);
}

fs::path ResourceComponent::ReadOnlyPath() const {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (m_ReadOnlyPath.empty()) return GetEngine().GetApplication().Paths().streamingAssetsPath;
  return ResolveInWorkingFolder(m_ReadOnlyPath);
}

fs::path ResourceComponent::ReadWritePath() const {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (m_ReadWritePath.empty()) return GetEngine().GetApplication().PersistentDataPath();
  return ResolveInWorkingFolder(m_ReadWritePath);
}

void ResourceComponent::Configure(const bc::engine::FieldReader& fields) {
  fields.ReadEnum("m_ResourceMode", m_ResourceMode,
                  {{"Unspecified", ResourceMode::Unspecified},
                   {"Package", ResourceMode::Package},
                   {"Updatable", ResourceMode::Updatable},
                   {"UpdatableWhilePlaying", ResourceMode::UpdatableWhilePlaying}});
  std::string p;
  if (fields.Read("m_ReadOnlyPath", p)) {
    if (p.empty()) fields.Fail("m_ReadOnlyPath", "must not be empty");
    m_ReadOnlyPath = p;
  }
  if (fields.Read("m_ReadWritePath", p)) {
    if (p.empty()) fields.Fail("m_ReadWritePath", "must not be empty");
    m_ReadWritePath = p;
  }
  fields.Read("m_UpdatePrefixUri", m_UpdatePrefixUri);
  int32_t n = 0;
  if (fields.Read("m_UpdateRetryCount", n)) {
    if (n < 0) fields.Fail("m_UpdateRetryCount", "must be 0 or more");
    m_UpdateRetryCount = n;
  }
  if (fields.Read("m_UpdateConcurrency", n)) {
    if (n < 1 || n > 32) fields.Fail("m_UpdateConcurrency", "must be from 1 to 32");
    m_UpdateConcurrency = n;
  }
  fields.Read("m_UpdateGroupName", m_UpdateGroupName);
}

void ResourceComponent::InitResources(std::function<void()> onComplete,
                                      std::function<void(const std::string&)> onFailure) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (m_ResourceMode != ResourceMode::Package)
    throw std::logic_error("resource initialisation is for the package mode; the mode is " +
                           std::string(ResourceModeName(m_ResourceMode)));
  if (pendingInit_) throw std::logic_error("resource initialisation is already running");
  ++initCount_;
  pendingInit_ = onComplete ? std::move(onComplete) : [] {};
  pendingInitFailure_ = std::move(onFailure);
}

bool ResourceComponent::HasResource(std::string_view relativePath) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  return resources_.find(std::string(relativePath)) != resources_.end();
}

void ResourceComponent::Update() {
  updater_->Poll();
  if (!pendingInit_) return;
  auto done = std::exchange(pendingInit_, nullptr);
  auto failed = std::exchange(pendingInitFailure_, nullptr);
  auto fail = [&failed](const std::string& cause) {
    bc::engine::log::Error("resource initialisation failed: {}", cause);
    if (failed) failed(cause);
  };
  const fs::path root = ReadOnlyPath();
  std::map<std::string, uint64_t> found;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    fail("the read-only folder " + root.string() + " does not exist");
    return;
  }
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec))
      found[fs::relative(it->path(), root).generic_string()] = it->file_size(ec);
  }
  if (ec) {
    fail("cannot list " + root.string() + ": " + ec.message());
    return;
  }
  resources_ = std::move(found);
  ready_ = true;
  bc::engine::log::Info("resources initialised: {} in {}", resources_.size(), root.string());
  done();
}

}  // namespace bc::framework
