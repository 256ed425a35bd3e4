// The settings file into the settings store: any content loads or is
// reported as damaged, never crashes, and a damaged file is never lost: it is
// moved aside byte for byte (or left where it is, and saving refused). What
// loads reads back through the typed getters as the file has it, and saves
// and loads again to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/framework/settings/settings_store.h"
#include "support/temp_folder.h"

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

namespace fs = std::filesystem;
using bc::framework::SettingsStore;
using nlohmann::json;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "settings store check failed: %s\n", what.c_str());
  std::abort();
}

using bc::test::ReadFile;

// A folder of this run's own, removed when the run ends.
const fs::path& Folder() {
  static const bc::test::TempFolder folder{"fuzz_settings_store"};
  return folder.Path();
}

template <class F>
bool Throws(F&& f) {
  try {
    f();
  } catch (const SettingsStore::TypeError&) {
    return true;
  }
  return false;
}

// Each typed getter gives the value the file holds, or refuses another type.
void CheckGetters(const SettingsStore& store, const json& values) {
  if (store.Count() != values.size()) Fail("the store holds another number of settings than the file");
  for (auto it = values.begin(); it != values.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    if (!store.HasSetting(key)) Fail("a setting of the file is missing: " + key);
    if (v.is_boolean() ? store.GetBool(key) != v.get<bool>() : !Throws([&] { store.GetBool(key); }))
      Fail("GetBool disagrees on " + key);
    if (v.is_number_integer() ? store.GetInt(key) != v.get<int64_t>() : !Throws([&] { store.GetInt(key); }))
      Fail("GetInt disagrees on " + key);
    if (v.is_number() ? !(store.GetFloat(key) == v.get<double>()) : !Throws([&] { store.GetFloat(key); }))
      Fail("GetFloat disagrees on " + key);
    if (v.is_string() ? store.GetString(key) != v.get<std::string>() : !Throws([&] { store.GetString(key); }))
      Fail("GetString disagrees on " + key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const fs::path file = Folder() / "settings.json";
  bc::test::WriteFile(file, content);

  SettingsStore store(file);
  SettingsStore::LoadResult result;
  try {
    result = store.Load();
  } catch (const std::exception& e) {
    Fail(std::string("Load threw instead of reporting: ") + e.what());
  }

  if (result.ok) {
    if (ReadFile(file) != content) Fail("loading changed the file");
    json values = json::parse(content);
    CheckGetters(store, values);
    // A change makes the store write the file again, values from the file included.
    store.SetString("fuzz.saved", "yes");
    values["fuzz.saved"] = "yes";
    store.Save();
    SettingsStore again(file);
    if (!again.Load().ok) Fail("a saved file does not load");
    CheckGetters(again, values);
  } else {
    if (result.problem.find(file.string()) == std::string::npos) Fail("the problem does not name the file: " + result.problem);
    if (store.Count() != 0) Fail("a damaged file left settings behind");
    if (result.setAside.empty()) {
      if (ReadFile(file) != content) Fail("a damaged file left in place was changed");
      bool refused = false;
      try {
        store.Save();
      } catch (const std::runtime_error&) {
        refused = true;
      }
      if (!refused || ReadFile(file) != content) Fail("a damaged file left in place was overwritten");
    } else {
      if (fs::exists(file)) Fail("a damaged file moved aside is still in place");
      if (ReadFile(result.setAside) != content) Fail("the damaged file was not moved aside unchanged");
      store.SetString("k", "v");
      store.Save();
      if (ReadFile(result.setAside) != content) Fail("saving touched the damaged file");
      SettingsStore fresh(file);
      if (!fresh.Load().ok || fresh.GetString("k") != "v") Fail("the store does not save after a damaged file");
    }
  }
  std::error_code ec;
  for (const auto& leftover : fs::directory_iterator(Folder(), ec)) fs::remove(leftover.path(), ec);
  return 0;
}
