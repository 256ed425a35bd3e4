#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace bc::framework {

// The persistent key-value store behind the settings component: one JSON
// object in a file. Saving replaces the file atomically (temporary file,
// flush, rename), so a crash mid-save leaves the old file intact. A file that
// cannot be parsed is moved aside under a new name and reported, never
// overwritten.
class SettingsStore {
 public:
  struct LoadResult {
    bool ok = true;          // false: the file was damaged or unreadable
    std::string problem;     // names the file and what was wrong
    std::filesystem::path setAside;  // where a damaged file was moved, if it was
  };

  // A value of another type than the one asked for.
  class TypeError : public std::invalid_argument {
   public:
    using std::invalid_argument::invalid_argument;
  };

  explicit SettingsStore(std::filesystem::path file = {});

  const std::filesystem::path& File() const { return file_; }
  void SetFile(std::filesystem::path file) { file_ = std::move(file); }

  // Replaces the values in memory with the file's. A missing file is an empty
  // store. On failure the store is left empty, and if the file could not be
  // read at all, saving is refused until a later Load succeeds. A temporary
  // file left by a save that never finished is removed.
  LoadResult Load();
  // Writes the values if anything changed since the last Load or Save (a
  // durable write costs a disk flush, so an unchanged store is not rewritten).
  // Throws std::runtime_error naming the file if it cannot be written.
  void Save();
  bool HasUnsavedChanges() const { return dirty_; }

  bool HasSetting(std::string_view key) const;
  bool RemoveSetting(std::string_view key);
  void RemoveAllSettings();
  std::size_t Count() const { return values_.size(); }
  std::vector<std::string> GetAllSettingNames() const;

  // Absent keys give the default; present keys of another type throw TypeError.
  bool GetBool(std::string_view key, bool defaultValue = false) const;
  int64_t GetInt(std::string_view key, int64_t defaultValue = 0) const;
  double GetFloat(std::string_view key, double defaultValue = 0) const;  // integers read as numbers
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

  void SetBool(std::string_view key, bool value);
  void SetInt(std::string_view key, int64_t value);
  void SetFloat(std::string_view key, double value);
  void SetString(std::string_view key, std::string_view value);

 private:
  const nlohmann::json* Find(std::string_view key) const;
  void Put(std::string_view key, nlohmann::json value);
  [[noreturn]] void ThrowType(std::string_view key, const char* wanted) const;

  std::filesystem::path file_;
  nlohmann::json values_ = nlohmann::json::object();
  bool saveRefused_ = false;
  bool dirty_ = false;
};

}  // namespace bc::framework
