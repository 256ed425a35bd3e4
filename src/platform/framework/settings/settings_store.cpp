/*
 * Keeps settings as one in-memory JSON object and moves it to and from disk without losing a
 * player's data. Load resets the state, clears a leftover temporary file, then parses; Save writes
 * a temporary file, flushes it and renames it over the real one. Two flags link them: dirty_ marks
 * changes not yet written and lets Save return early, and saveRefused_ blocks Save after a Load
 * that had to leave an existing file in place. Getters and setters work on memory alone, through
 * Find and Put.
 */
#include "platform/framework/settings/settings_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/engine/scene/json_text.h"

namespace fs = std::filesystem;

namespace bc::framework {
namespace {

// "settings.json" -> "settings.json.damaged-20240501T102030", unique.
fs::path DamagedName(const fs::path& file) {
  // The stamp is in UTC with whole seconds, so two damaged files in the same second would collide;
  // the loop below then appends "-1", "-2" and so on until the name is free.
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
  fs::path base = file;
  base += std::string(".damaged-") + stamp;
  fs::path candidate = base;
  for (int i = 1; fs::exists(candidate); ++i) {
    candidate = base;
    candidate += "-" + std::to_string(i);
  }
  return candidate;
}

// write may accept fewer bytes than asked, so the loop resumes at the offset reached. A call
// interrupted by a signal is retried, and any other failure throws with the temporary file's name.
void WriteAll(int fd, const std::string& data, const fs::path& tmp) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write " + tmp.string() + ": " + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
}

// Empty result on success, else what went wrong.
std::string ReadAll(const fs::path& file, std::string& out) {
  std::error_code ec;
  // Checked before open, because opening something like a FIFO could block.
  if (!fs::is_regular_file(file, ec)) return "it is not a regular file";
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Copied before close, which may change errno.
      const std::string err = std::strerror(errno);
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return {};
}

// Appending to the whole path keeps the temporary file in the same folder, "settings.json" giving
// "settings.json.tmp", so the final rename does not cross file systems.
fs::path TempName(const fs::path& file) {
  fs::path tmp = file;
  tmp += ".tmp";
  return tmp;
}

// A temporary file still present at load time is a save that was cut off
// before its rename: the settings file itself is the last complete save.
void RemoveTornSave(const fs::path& file) {
  const fs::path tmp = TempName(file);
  std::error_code ec;
  // symlink_status looks at the link itself rather than its target, so a link is removed without
  // touching what it points to. Anything else under that name, such as a directory, is left alone.
  const auto st = fs::symlink_status(tmp, ec);
  if (!ec && (fs::is_regular_file(st) || fs::is_symlink(st))) fs::remove(tmp, ec);
}

}  // namespace

SettingsStore::SettingsStore(fs::path file) : file_(std::move(file)) {}

SettingsStore::LoadResult SettingsStore::Load() {
  // Everything is reset before any early return, so a failed load leaves an empty store, unsaved
  // changes are dropped and an earlier refusal to save is lifted.
  values_ = nlohmann::json::object();
  saveRefused_ = false;
  dirty_ = false;
  if (!file_.empty()) RemoveTornSave(file_);
  std::error_code ec;
  if (!fs::exists(file_, ec)) return {};

  std::string text;
  if (const std::string err = ReadAll(file_, text); !err.empty()) {
    // Unreadable, not damaged: it may hold the player's settings, so it must
    // not be replaced by an empty store.
    saveRefused_ = true;
    return {false, "settings file " + file_.string() + " cannot be read: " + err, {}};
  }

  std::string problem;
  try {
    // Settings are flat values; deep nesting can only be damage.
    auto parsed = bc::engine::ParseJsonText(text, 64);
    // Valid JSON is not enough: a file holding [1, 2] parses, but has no keys to look up, and is
    // handled as damaged.
    if (parsed.is_object()) {
      values_ = std::move(parsed);
      return {};
    }
    problem = std::string("the top level is a ") + parsed.type_name() + ", not an object";
  } catch (const bc::engine::JsonTextError& e) {
    problem = e.what();
  }

  LoadResult result{false, "settings file " + file_.string() + " is damaged (" + problem + ")", {}};
  const fs::path aside = DamagedName(file_);
  fs::rename(file_, aside, ec);
  // If the damaged file cannot be moved it still sits at file_, so saving has to be refused. Once
  // it has been moved, the path is free and later saves create a new file there.
  if (ec) {
    saveRefused_ = true;
    result.problem += "; it could not be moved aside (" + ec.message() + ") and is left untouched";
  } else {
    result.setAside = aside;
    result.problem += "; moved to " + aside.string();
  }
  return result;
}

void SettingsStore::Save() {
  if (file_.empty()) throw std::runtime_error("settings: no settings file is set");
  if (saveRefused_)
    throw std::runtime_error("settings file " + file_.string() +
                             " could not be read at start; not overwriting it");
  if (!dirty_) return;
  std::error_code ec;
  // The error is ignored here because a folder that could not be made shows up as a failed open
  // below.
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  const fs::path tmp = TempName(file_);
  // Serialised before the temporary file is opened: dump throws on strings that are not valid
  // UTF-8, and at this point there is nothing to clean up.
  const std::string data = values_.dump(2) + "\n";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + tmp.string() + ": " + std::strerror(errno));
  try {
    WriteAll(fd, data, tmp);
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // pointing at incomplete content.
    if (::fsync(fd) != 0)
      throw std::runtime_error("cannot flush " + tmp.string() + ": " + std::strerror(errno));
  } catch (...) {
    ::close(fd);
    fs::remove(tmp, ec);
    throw;
  }
  ::close(fd);
  fs::rename(tmp, file_, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw std::runtime_error("cannot replace " + file_.string() + ": " + ec.message());
  }
  // Cleared only after the rename, so a save that failed is tried again in full by the next call.
  dirty_ = false;
}

const nlohmann::json* SettingsStore::Find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &*it;
}

// Requires a present key, since it dereferences Find's result; the typed getters call it only
// after their own null check.
void SettingsStore::ThrowType(std::string_view key, const char* wanted) const {
  throw TypeError("setting '" + std::string(key) + "' holds a " + Find(key)->type_name() +
                  ", not a " + wanted);
}

bool SettingsStore::HasSetting(std::string_view key) const { return Find(key) != nullptr; }

bool SettingsStore::RemoveSetting(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  values_.erase(it);
  dirty_ = true;
  return true;
}

void SettingsStore::RemoveAllSettings() {
  values_ = nlohmann::json::object();
  dirty_ = true;
}

std::vector<std::string> SettingsStore::GetAllSettingNames() const {
  std::vector<std::string> names;
  for (auto it = values_.begin(); it != values_.end(); ++it) names.push_back(it.key());
  return names;
}

bool SettingsStore::GetBool(std::string_view key, bool defaultValue) const {
  const auto* v = Find(key);
  if (!v) return defaultValue;
  if (!v->is_boolean()) ThrowType(key, "bool");
  return v->get<bool>();
}

int64_t SettingsStore::GetInt(std::string_view key, int64_t defaultValue) const {
  const auto* v = Find(key);
  if (!v) return defaultValue;
  // Judged by the stored JSON type, not the value: 3.0 is a float and throws, although it has no
  // fraction.
  if (!v->is_number_integer()) ThrowType(key, "integer");
  return v->get<int64_t>();
}

double SettingsStore::GetFloat(std::string_view key, double defaultValue) const {
  const auto* v = Find(key);
  if (!v) return defaultValue;
  if (!v->is_number()) ThrowType(key, "number");
  return v->get<double>();
}

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
  const auto* v = Find(key);
  if (!v) return std::string(defaultValue);
  if (!v->is_string()) ThrowType(key, "string");
  return v->get<std::string>();
}

// Overwrites whatever the key held, including a value of another type, and marks the store dirty
// even when the new value equals the old.
void SettingsStore::Put(std::string_view key, nlohmann::json value) {
  values_[std::string(key)] = std::move(value);
  dirty_ = true;
}

void SettingsStore::SetBool(std::string_view key, bool value) { Put(key, value); }
void SettingsStore::SetInt(std::string_view key, int64_t value) { Put(key, value); }
void SettingsStore::SetFloat(std::string_view key, double value) { Put(key, value); }
// Copied into a std::string so that the JSON value owns its text.
void SettingsStore::SetString(std::string_view key, std::string_view value) { Put(key, std::string(value)); }

}  // namespace bc::framework
