#include "platform/engine/assets/asset_bundle.h"

#include <atomic>

#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/engine/assets/shared_bytes.h"
#include "platform/engine/log/log.h"

namespace bc::engine {
namespace {

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view FileName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view Stem(std::string_view fileName) {
  size_t dot = fileName.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

}  // namespace

namespace {
std::atomic<uint64_t> g_perEntry{AssetBundle::Limits{}.perEntry};
std::atomic<uint64_t> g_perBundle{AssetBundle::Limits{}.perBundle};
}  // namespace

AssetBundle::Limits AssetBundle::CurrentLimits() { return {g_perEntry.load(), g_perBundle.load()}; }

void AssetBundle::SetLimits(Limits limits) {
  g_perEntry = limits.perEntry;
  g_perBundle = limits.perBundle;
}

AssetBundle::AssetBundle(std::string name, std::shared_ptr<const std::vector<uint8_t>> bytes)
    : name_(std::move(name)), memory_(std::move(bytes)) {}

AssetBundle::~AssetBundle() { Unload(); }

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    log::Error("Unable to open asset bundle \"{}\": file not found", path.string());
    return nullptr;
  }
  // libzip reads an empty file as an empty archive; as a bundle it is just broken.
  if (std::filesystem::file_size(path, ec) == 0)
    throw AssetBundleError(fmt::format("asset bundle \"{}\" cannot be read: empty file", path.string()));
  int code = 0;
  zip* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive)
    throw AssetBundleError(fmt::format("asset bundle \"{}\" cannot be read: {}", path.string(), ZipErrorText(code)));
  std::shared_ptr<AssetBundle> bundle(new AssetBundle(path.filename().string(), nullptr));
  bundle->Open(archive);
  return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes, std::string name) {
  if (bytes.empty()) throw AssetBundleError(fmt::format("asset bundle \"{}\" cannot be read: no bytes", name));
  std::shared_ptr<AssetBundle> bundle(new AssetBundle(std::move(name), SharedBytes(std::move(bytes))));
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bundle->memory_->data(), bundle->memory_->size(), 0, &error);
  zip* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  if (!archive) {
    if (source) zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw AssetBundleError(fmt::format("asset bundle \"{}\" cannot be read: {}", bundle->name_, text));
  }
  zip_error_fini(&error);
  bundle->Open(archive);
  return bundle;
}

void AssetBundle::Open(zip* archive) {
  archive_ = archive;
  limits_ = CurrentLimits();
  uint64_t declared = 0;
  zip_int64_t n = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(archive, uint64_t(i), ZIP_FL_ENC_GUESS);
    if (!name) continue;
    std::string_view view(name);
    if (view.empty() || view.back() == '/') continue;  // folders are not assets
    entries_.emplace_back(name, uint64_t(i));
    zip_stat_t st;
    if (zip_stat_index(archive, uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) declared += st.size;
  }
  if (declared > limits_.perBundle) {
    zip_discard(archive_);
    archive_ = nullptr;
    throw AssetBundleError(fmt::format("asset bundle \"{}\" cannot be read: its entries inflate to {} bytes, over the "
                                       "limit of {} bytes per bundle",
                                       name_, declared, limits_.perBundle));
  }
}

void AssetBundle::Unload(bool) {
  std::lock_guard lock(mutex_);
  if (archive_) zip_discard(archive_);
  archive_ = nullptr;
}

bool AssetBundle::IsUnloaded() const {
  std::lock_guard lock(mutex_);
  return archive_ == nullptr;
}

int64_t AssetBundle::Lookup(std::string_view name) const {
  if (name.empty()) return -1;
  for (auto& [path, index] : entries_)
    if (path == name) return int64_t(index);
  std::string lower = Lower(name);
  for (auto& [path, index] : entries_)
    if (Lower(path) == lower) return int64_t(index);
  for (auto& [path, index] : entries_) {
    std::string file = Lower(FileName(path));
    if (file == lower || Stem(file) == lower) return int64_t(index);
  }
  return -1;
}

bool AssetBundle::Contains(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return archive_ && Lookup(name) >= 0;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  if (!archive_) return out;
  for (auto& [path, index] : entries_) out.push_back(path);
  return out;
}

std::shared_ptr<TextAsset> AssetBundle::LoadTextAsset(std::string_view name) const {
  std::lock_guard lock(mutex_);
  if (!archive_) return nullptr;
  int64_t index = Lookup(name);
  if (index < 0) return nullptr;
  const char* path = zip_get_name(archive_, uint64_t(index), ZIP_FL_ENC_GUESS);
  auto fail = [&](std::string_view why) {
    return AssetBundleError(fmt::format("asset bundle \"{}\": asset \"{}\" cannot be read: {}", name_, path, why));
  };
  zip_stat_t st;
  if (zip_stat_index(archive_, uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
      st.size > limits_.perEntry)
    throw fail(fmt::format("it inflates to {} bytes, over the limit of {} bytes per entry", st.size, limits_.perEntry));
  zip_file_t* file = zip_fopen_index(archive_, uint64_t(index), 0);
  if (!file) throw fail(zip_strerror(archive_));
  // Read to the end rather than trusting the size in the directory, but
  // never past the limit: the directory may lie.
  std::vector<uint8_t> bytes;
  uint8_t buffer[16384];
  for (;;) {
    zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
    if (got < 0) {
      std::string why = zip_file_strerror(file);
      zip_fclose(file);
      throw fail(why);
    }
    if (got == 0) break;
    if (bytes.size() + uint64_t(got) > limits_.perEntry) {
      zip_fclose(file);
      throw fail(fmt::format("it inflates past the limit of {} bytes per entry", limits_.perEntry));
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  if (int code = zip_fclose(file); code != 0) throw fail(ZipErrorText(code));
  return std::make_shared<TextAsset>(std::string(Stem(FileName(path))), std::move(bytes));
}

void WriteAssetBundle(const std::filesystem::path& path,
                      const std::vector<std::pair<std::string, std::vector<uint8_t>>>& assets) {
  std::set<std::string_view> seen;
  for (auto& [name, bytes] : assets) {
    if (name.empty() || name.back() == '/') throw AssetBundleError(fmt::format("invalid asset path \"{}\"", name));
    if (!seen.insert(name).second) throw AssetBundleError(fmt::format("asset \"{}\" given twice", name));
  }
  if (assets.empty()) {
    // libzip writes no file at all for an empty archive; write the bare end record.
    static constexpr char kEmptyZip[22] = {'P', 'K', 5, 6};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(kEmptyZip, sizeof kEmptyZip);
    if (!out.flush()) throw AssetBundleError(fmt::format("cannot write asset bundle \"{}\"", path.string()));
    return;
  }
  int code = 0;
  zip* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive)
    throw AssetBundleError(fmt::format("cannot write asset bundle \"{}\": {}", path.string(), ZipErrorText(code)));
  for (auto& [name, bytes] : assets) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      std::string why = zip_strerror(archive);
      if (source) zip_source_free(source);
      zip_discard(archive);
      throw AssetBundleError(fmt::format("cannot write asset bundle \"{}\": {}", path.string(), why));
    }
  }
  if (zip_close(archive) != 0) {
    std::string why = zip_strerror(archive);
    zip_discard(archive);
    throw AssetBundleError(fmt::format("cannot write asset bundle \"{}\": {}", path.string(), why));
  }
}

}  // namespace bc::engine
