/*
 * Checks how typed settings travel between memory and one JSON file, and what becomes of that file
 * when something goes wrong. The stores in a test share only the path, so loading a second store
 * shows what really reached the disk. Load reports trouble in its result and moves a damaged file
 * aside, leaving the store empty but usable. Save writes through a temporary file beside the real
 * one, does nothing when there is no change, and throws when it cannot write.
 */
#include "platform/framework/settings/settings_store.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace fs = std::filesystem;
using bc::framework::SettingsStore;

namespace {

using bc::test::ReadFile;

class SettingsTest : public ::testing::Test {
 protected:
  bc::test::TempFolder dir_{"settings"};
  // Built from dir_, so it must stay declared after it.
  fs::path file_ = dir_ / "settings.json";
};

TEST_F(SettingsTest, TypedValuesSurviveSaveAndLoad) {
  SettingsStore a(file_);
  EXPECT_TRUE(a.Load().ok);  // no file yet: empty
  a.SetBool("Setting.UIMuted", true);
  a.SetFloat("Setting.UIVolume", 0.25);
  a.SetInt("Setting.QualityLevel", -3);
  a.SetString("Setting.Language", "ChineseSimplified \xe4\xb8\xad");
  // 2 to the power of 40 does not fit in 32 bits, so a value narrowed to int on the way would not
  // compare equal after loading.
  a.SetInt("big", int64_t{1} << 40);
  a.Save();
  // A finished save leaves no temporary file behind.
  EXPECT_FALSE(fs::exists(dir_ / "settings.json.tmp"));

  SettingsStore b(file_);
  ASSERT_TRUE(b.Load().ok);
  EXPECT_EQ(b.Count(), 5u);
  EXPECT_TRUE(b.GetBool("Setting.UIMuted"));
  EXPECT_DOUBLE_EQ(b.GetFloat("Setting.UIVolume"), 0.25);
  EXPECT_EQ(b.GetInt("Setting.QualityLevel"), -3);
  EXPECT_EQ(b.GetString("Setting.Language"), "ChineseSimplified \xe4\xb8\xad");
  EXPECT_EQ(b.GetInt("big"), int64_t{1} << 40);
  // Integers read as numbers; absent keys give the default.
  EXPECT_DOUBLE_EQ(b.GetFloat("Setting.QualityLevel"), -3.0);
  EXPECT_EQ(b.GetString("absent", "dflt"), "dflt");
  EXPECT_TRUE(b.GetBool("absent", true));
  // A value of the wrong type is an error naming the key, not a silent default.
  EXPECT_THROW(b.GetBool("Setting.Language"), SettingsStore::TypeError);
  // Conversion goes one way only: the integer -3 reads as -3.0, but 0.25 is not cut to 0.
  EXPECT_THROW(b.GetInt("Setting.UIVolume"), SettingsStore::TypeError);
  try {
    b.GetString("Setting.UIMuted");
    ADD_FAILURE();
  } catch (const SettingsStore::TypeError& e) {
    EXPECT_NE(std::string(e.what()).find("Setting.UIMuted"), std::string::npos);
  }

  EXPECT_TRUE(b.RemoveSetting("big"));
  // The result tells whether the key was there, so the second removal gives false without an
  // error.
  EXPECT_FALSE(b.RemoveSetting("big"));
  EXPECT_FALSE(b.HasSetting("big"));
  b.Save();
  SettingsStore c(file_);
  c.Load();
  EXPECT_EQ(c.Count(), 4u);
}

TEST_F(SettingsTest, DamagedFileIsSetAsideAndReported) {
  // An empty file counts as damaged, unlike a missing one, which loads as an empty store. 1e400 is
  // well-formed JSON but beyond the range of a double, and the binary case needs its explicit
  // length of 3 because it starts with a zero byte.
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"truncated", "{\"Setting.UIMuted\": tr"},
      {"not an object", "[1, 2, 3]"},
      {"empty", ""},
      {"binary", std::string("\0\xff\x10", 3)},
      {"number out of range", "{\"volume\": 1e400}"},
      {"nested too deep", "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts in an empty folder, without the set-aside copy and the fresh file of the
    // case before.
    for (auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    bc::test::WriteFile(file_, c.content);

    SettingsStore s(file_);
    auto r = s.Load();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.problem.find(file_.string()), std::string::npos) << r.problem;
    EXPECT_EQ(s.Count(), 0u);
    ASSERT_FALSE(r.setAside.empty());
    EXPECT_EQ(ReadFile(r.setAside), c.content) << "the damaged file must be kept as it was";
    EXPECT_FALSE(fs::exists(file_));

    // New settings go to a fresh file; the damaged copy stays.
    s.SetBool("x", true);
    s.Save();
    EXPECT_EQ(ReadFile(r.setAside), c.content);
    SettingsStore again(file_);
    EXPECT_TRUE(again.Load().ok);
    EXPECT_TRUE(again.GetBool("x"));
  }
}

TEST_F(SettingsTest, UnreadableFileIsNeverOverwritten) {
  // A folder where the file should be cannot be read, even by root (file
  // permissions would not stop a root test run).
  fs::create_directories(file_);
  // The file inside keeps the folder from being empty, so it can be neither removed nor replaced
  // by a plain remove or rename, and it shows whether anything was touched.
  bc::test::WriteFile(file_ / "inside", "player data");
  SettingsStore s(file_);
  auto r = s.Load();
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.problem.find("cannot be read"), std::string::npos) << r.problem;
  EXPECT_NE(r.problem.find(file_.string()), std::string::npos) << r.problem;
  EXPECT_TRUE(r.setAside.empty());
  // Without a change Save would have nothing to do and would return without throwing.
  s.SetInt("keep", 2);
  EXPECT_THROW(s.Save(), std::runtime_error);
  EXPECT_EQ(ReadFile(file_ / "inside"), "player data");
}

TEST_F(SettingsTest, UnchangedStoreIsNotRewritten) {
  SettingsStore s(file_);
  s.Save();
  EXPECT_FALSE(fs::exists(file_)) << "nothing to save";
  s.SetInt("v", 1);
  EXPECT_TRUE(s.HasUnsavedChanges());
  s.Save();
  EXPECT_FALSE(s.HasUnsavedChanges());
  // The store counts as saved at this point, so the next Save must leave these foreign contents
  // alone.
  bc::test::WriteFile(file_, "{\"v\": 5}");  // changed behind the store's back
  s.Save();
  EXPECT_EQ(ReadFile(file_), "{\"v\": 5}");
  // The store never reloaded and still holds v = 1, not 5. Removing it is a change, so this Save
  // does write, and the file ends up without any setting.
  s.RemoveSetting("v");
  s.Save();
  SettingsStore again(file_);
  again.Load();
  EXPECT_EQ(again.Count(), 0u);
}

TEST_F(SettingsTest, FailedSaveKeepsThePreviousFile) {
  SettingsStore s(file_);
  s.SetInt("v", 1);
  s.Save();
  const std::string before = ReadFile(file_);
  // The temporary file cannot be created: a folder stands in its place.
  fs::create_directories(dir_ / "settings.json.tmp");
  // A new value is needed for Save to try at all; the earlier contents, with v = 1, must outlive
  // the failure.
  s.SetInt("v", 2);
  EXPECT_THROW(s.Save(), std::runtime_error);
  EXPECT_EQ(ReadFile(file_), before);
}

TEST_F(SettingsTest, ATempFileLeftByAKilledSaveIsRemovedAtLoad) {
  const fs::path tmp = dir_ / "settings.json.tmp";
  struct Case {
    const char* name;
    bool settingsFile;
  } cases[] = {{"beside the last good save", true}, {"before any save finished", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case has saved volume 4 by the time the second begins, and that file would
    // otherwise be loaded.
    fs::remove(file_);
    if (c.settingsFile) bc::test::WriteFile(file_, R"({"volume": 3})");
    bc::test::WriteFile(tmp, R"({"volume": 9, "na)");  // cut off mid-write
    SettingsStore s(file_);
    EXPECT_TRUE(s.Load().ok);
    EXPECT_FALSE(fs::exists(tmp));
    // The cut-off file says 9, so a 9 here would mean it had been used. With a settings file the
    // answer is its 3, without one the default of -1.
    EXPECT_EQ(s.GetInt("volume", -1), c.settingsFile ? 3 : -1) << "the last complete save is what loads";
    s.SetInt("volume", 4);
    s.Save();
    EXPECT_FALSE(fs::exists(tmp));
    SettingsStore again(file_);
    ASSERT_TRUE(again.Load().ok);
    EXPECT_EQ(again.GetInt("volume"), 4);
  }
}

}  // namespace
