/*
 * Checks how bundles, resources and application paths are found, and how bad input is refused,
 * using real files in temporary folders. The bundle tests write an archive, load it from disk or
 * memory and ask it for assets by name. The resource and path tests lay out a project folder and
 * build an Engine on it. Two kinds of failure are kept apart throughout: what is absent gives a
 * null pointer, while an archive that is broken throws AssetBundleError.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/assets/shared_bytes.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "support/temp_folder.h"

namespace bc::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

// A zip written with libzip directly, independent of the engine's writer.
void WriteZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  // ASSERT_* leaves only this function, which must return void for it. The calling test is marked
  // as failed but runs on.
  ASSERT_NE(z, nullptr);
  for (auto& [name, data] : entries) {
    // A trailing slash makes a folder entry, whose data is ignored. back() needs a name that is
    // not empty.
    if (name.back() == '/') {
      ASSERT_GE(zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8), 0);
      continue;
    }
    // The final 0 leaves the buffer with the caller, and libzip reads it only in zip_close. The
    // entries must therefore live until then; a list written in the call does.
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// Turns a missing asset into text, so that a comparison fails readably instead of dereferencing
// null.
std::string Text(const std::shared_ptr<TextAsset>& a) { return a ? a->Text() : "(none)"; }

TEST(AssetBundle, LoadsAssetsByPathCaseOrFileName) {
  bc::test::TempFolder dir{"assets"};
  auto path = dir.Path() / "Lua.dat";
  // The length is given because a plain literal would end at the leading zero byte.
  std::string binary("\0\x01\xff", 3);
  WriteZip(path, {{"Assets/", ""},
                  {"Assets/BundleRes/Lua/main.bytes", "print('hi')"},
                  {"Assets/BundleRes/Lua/ui/login.bytes", "return {}"},
                  {"Assets/Data/blob.bin", binary}});
  auto bundle = AssetBundle::LoadFromFile(path);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->Name(), "Lua.dat");
  // The folder entry "Assets/" is in the archive but is not listed as an asset.
  EXPECT_THAT(bundle->GetAllAssetNames(), ElementsAre("Assets/BundleRes/Lua/main.bytes",
                                                      "Assets/BundleRes/Lua/ui/login.bytes", "Assets/Data/blob.bin"));
  EXPECT_EQ(Text(bundle->LoadAsset<TextAsset>("Assets/BundleRes/Lua/main.bytes")), "print('hi')");
  EXPECT_EQ(Text(bundle->LoadAsset<TextAsset>("assets/bundleres/lua/MAIN.bytes")), "print('hi')");
  // A bare file name finds an asset in any folder, with or without its extension.
  EXPECT_EQ(Text(bundle->LoadAsset<TextAsset>("login")), "return {}");
  EXPECT_EQ(Text(bundle->LoadAsset<TextAsset>("login.bytes")), "return {}");
  auto blob = bundle->LoadTextAsset("blob");
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->Name(), "blob");
  EXPECT_EQ(blob->Bytes(), std::vector<uint8_t>({0, 1, 255}));
  EXPECT_TRUE(bundle->Contains("main"));
  EXPECT_FALSE(bundle->Contains("Assets/"));
  EXPECT_EQ(bundle->LoadTextAsset("absent"), nullptr);

  bundle->Unload(false);
  EXPECT_TRUE(bundle->IsUnloaded());
  EXPECT_FALSE(bundle->Contains("main"));
  // After unloading, a lookup gives null just as for an unknown name; it does not throw.
  EXPECT_EQ(bundle->LoadTextAsset("main"), nullptr);
  EXPECT_EQ(blob->Bytes().size(), 3u);  // loaded assets outlive the bundle's archive
}

// A swarm's clients each open the same downloaded bundle: one copy of its
// bytes serves them all, and each bundle stays readable whatever the others do.
TEST(AssetBundle, BundlesOfEqualBytesShareThemAndStayApart) {
  bc::test::TempFolder dir{"assets"};
  auto path = dir.Path() / "Lua.dat";
  WriteZip(path, {{"Assets/BundleRes/Lua/main.bytes", "print('hi')"}});
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  auto first = AssetBundle::LoadFromMemory(bytes, "first");
  // Equal bytes under two names: the bytes are shared, but each bundle must keep its own name.
  auto second = AssetBundle::LoadFromMemory(bytes, "second");
  EXPECT_EQ(SharedBytes(bytes).use_count(), 3);  // both bundles' and this one
  // The first bundle goes away entirely before the second is read, which would fail if the shared
  // bytes went with it.
  first->Unload();
  first.reset();
  EXPECT_EQ(Text(second->LoadAsset<TextAsset>("main")), "print('hi')");
  EXPECT_EQ(second->Name(), "second");
  second.reset();
  EXPECT_EQ(SharedBytes(bytes).use_count(), 1);  // gone with its last bundle
}

TEST(AssetBundle, MissingFileLogsAndGivesNothingBadFilesThrow) {
  bc::test::TempFolder dir{"assets"};
  {
    LogCapture capture;
    EXPECT_EQ(AssetBundle::LoadFromFile(dir.Path() / "none.dat"), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "none.dat"));
  }
  // Three ways of not being an archive: other content, no content, and a file that begins with a
  // zip signature but breaks off before any directory.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"text.dat", "this is not a zip archive at all"}, {"empty.dat", ""}, {"half.dat", "PK\x03\x04\x14\x00"}};
  for (auto& c : cases) {
    bc::test::WriteFile(dir.Path() / c.name, c.bytes);
    try {
      AssetBundle::LoadFromFile(dir.Path() / c.name);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const AssetBundleError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.name));
    }
  }
  EXPECT_THROW(AssetBundle::LoadFromMemory({'n', 'o'}), AssetBundleError);
}

TEST(AssetBundle, CorruptEntryIsAnErrorNamingTheAsset) {
  bc::test::TempFolder dir{"assets"};
  auto path = dir.Path() / "bad.dat";
  std::string payload(4096, 'a');
  WriteZip(path, {{"Assets/a.bytes", payload}});
  // Flip a byte of the compressed data; the CRC check catches it on reading.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // The fixed part of the local header takes 30 bytes and the name 14. With no extra field the
  // data begins at 44, and the byte at 49 is overwritten.
  f.seekp(30 + std::string("Assets/a.bytes").size() + 5);
  f.put('\x55');
  // Closing writes the change to disk before the bundle opens the file.
  f.close();
  auto bundle = AssetBundle::LoadFromFile(path);
  // Loading still succeeds, since the damage is in the entry's data and shows only when the asset
  // is read.
  ASSERT_NE(bundle, nullptr);
  try {
    bundle->LoadTextAsset("a");
    ADD_FAILURE() << "corrupt asset loaded";
  } catch (const AssetBundleError& e) {
    // The error gives the full path although the asset was asked for as "a".
    EXPECT_THAT(e.what(), HasSubstr("Assets/a.bytes"));
  }
}

TEST(AssetBundle, WriterRoundTripsAndRefusesDuplicates) {
  bc::test::TempFolder dir{"assets"};
  auto path = dir.Path() / "out.dat";
  WriteAssetBundle(path, {{"Assets/x.bytes", {'x'}}, {"Assets/y.bytes", {}}});
  auto bundle = AssetBundle::LoadFromFile(path);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(Text(bundle->LoadTextAsset("x")), "x");
  // An empty entry is an asset with empty text. Were it missing, Text would give "(none)".
  EXPECT_EQ(Text(bundle->LoadTextAsset("y")), "");
  EXPECT_THROW(WriteAssetBundle(path, {{"a", {}}, {"a", {}}}), AssetBundleError);
  // Replaces the earlier archive. Even without entries the result must load, unlike the zero-byte
  // file above, which throws.
  WriteAssetBundle(path, {});
  EXPECT_THAT(AssetBundle::LoadFromFile(path)->GetAllAssetNames(), ::testing::IsEmpty());

  WriteAssetBundle(path, {{"m.bytes", {'m'}}});
  const std::vector<uint8_t> bytes = bc::test::ReadBytes(path);
  EXPECT_EQ(Text(AssetBundle::LoadFromMemory(bytes)->LoadTextAsset("m")), "m");
}

TEST(TextAsset, TextDropsAByteOrderMark) {
  EXPECT_EQ(TextAsset("a", {0xEF, 0xBB, 0xBF, 'h', 'i'}).Text(), "hi");
  // A zero byte does not end the text: all three characters come back.
  EXPECT_EQ(TextAsset("a", {'h', 0, 'i'}).Text(), std::string("h\0i", 3));
}

TEST(Resources, LoadByNameWithoutExtensionInsideTheFolderOnly) {
  bc::test::TempFolder dir{"assets"};
  fs::create_directories(dir.Path() / "Resources" / "UI");
  bc::test::WriteFile(dir.Path() / "Resources" / "ClientMsgDef.txt", "10000=LoginReq");
  bc::test::WriteFile(dir.Path() / "Resources" / "UI" / "Title.json", "{}");
  // Lies just above Resources, so "../secret" and "UI/../../secret" both lead to a file that
  // exists. Null below therefore comes from the folder boundary and not from a missing file.
  bc::test::WriteFile(dir.Path() / "secret.txt", "outside");
  Engine engine(EngineOptions::ForProject(dir.Path()));
  Resources& res = engine.GetResources();
  auto def = res.Load("ClientMsgDef");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->Name(), "ClientMsgDef");
  EXPECT_EQ(def->Text(), "10000=LoginReq");
  EXPECT_EQ(Text(res.Load("UI/Title")), "{}");
  // Names are given without extension, so even an existing file is not found by its full name.
  for (const char* bad : {"Missing", "ClientMsgDef.txt", "../secret", "UI/../../secret", "/etc/passwd", ""})
    EXPECT_EQ(res.Load(bad), nullptr) << bad;
}

// A test run's own GameConfig stands in for the project's, which stays as it is; what the overlay lacks is the project's.
TEST(Resources, TheOverlaysFileOfTheSameNameIsFoundFirst) {
  bc::test::TempFolder dir{"assets"};
  bc::test::TempFolder overlay{"overlay"};
  bc::test::WriteFile(dir.Path() / "Resources" / "GameConfig.txt", "GameServerPort\t3010");
  bc::test::WriteFile(dir.Path() / "Resources" / "ClientMsgDef.txt", "10000=LoginReq");
  // Overlay files lie directly in the overlay folder, with no Resources folder in between.
  bc::test::WriteFile(overlay.Path() / "GameConfig.txt", "GameServerPort\t4567");
  bc::test::WriteFile(overlay.Path() / "secret.txt", "outside");
  auto options = EngineOptions::ForProject(dir.Path());
  // Set before the Engine is built from these options.
  options.paths.resourceOverlay = overlay.Path();
  Engine engine(options);
  Resources& res = engine.GetResources();
  EXPECT_EQ(Text(res.Load("GameConfig")), "GameServerPort\t4567");
  EXPECT_EQ(Text(res.Load("ClientMsgDef")), "10000=LoginReq");
  EXPECT_EQ(res.Load("../secret"), nullptr);
  EXPECT_EQ(bc::test::ReadFile(dir.Path() / "Resources" / "GameConfig.txt"), "GameServerPort\t3010");
}

TEST(Application, PathsFollowTheProjectAndPersistentFolderIsCreated) {
  bc::test::TempFolder dir{"assets"};
  auto options = EngineOptions::ForProject(dir.Path());
  options.editor = true;
  Engine engine(options);
  Application& app = engine.GetApplication();
  EXPECT_EQ(app.DataPath(), (dir.Path() / "Assets").string());
  EXPECT_EQ(app.StreamingAssetsPath(), (dir.Path() / "StreamingAssets").string());
  // Has to come before the next call: asking for the path is what creates the folder, not building
  // the Engine.
  EXPECT_FALSE(fs::exists(dir.Path() / "PersistentData"));
  EXPECT_EQ(app.PersistentDataPath(), (dir.Path() / "PersistentData").string());
  EXPECT_TRUE(fs::is_directory(dir.Path() / "PersistentData"));
  EXPECT_TRUE(app.IsEditor());
  EXPECT_EQ(app.Platform(), "LinuxEditor");
}

}  // namespace
}  // namespace bc::engine
