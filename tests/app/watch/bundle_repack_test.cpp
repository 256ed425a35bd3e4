// devserver --pack-from: the served Lua.dat follows the script folder, and a
// save that does not compile leaves the bundle being served as it was.
#include <gtest/gtest.h>

#include "app/watch/bundle_repack.h"
#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/log/log.h"
#include "support/files.h"
#include "support/log_text.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace {

bool BundleHas(const std::filesystem::path& bundle, const char* module) {
  auto loaded = bc::engine::AssetBundle::LoadFromFile(bundle);
  return loaded && loaded->LoadTextAsset(std::string("Assets/BundleRes/Lua/") + module + ".bytes") != nullptr;
}

TEST(BundleRepack, TheServedBundleFollowsTheScriptFolder) {
  bc::test::TempFolder dir("repack");
  dir.Write("src/main.lua", "print('one')\n");
  // Folders made while it watches are the folder watch's own test; here each save is one event.
  std::filesystem::create_directories(dir / "src/demo");
  std::filesystem::create_directories(dir / "served");
  const auto bundle = dir / "served/Lua.dat";
  bc::engine::LogCapture log;
  bc::app::BundleRepack repack(dir / "src", bundle);
  EXPECT_EQ(repack.Packs(), 1u);
  EXPECT_TRUE(BundleHas(bundle, "main"));

  dir.Write("src/demo/board.lua", "return {}\n");
  ASSERT_TRUE(bc::test::WaitUntil([&] { return repack.Packs() == 2; })) << bc::test::LogText(log);
  EXPECT_TRUE(BundleHas(bundle, "demo/board"));
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Information, "demo/board.lua changed: repacked 2 scripts into"))
      << bc::test::LogText(log);

  const std::string served = bc::test::ReadFile(bundle);
  dir.Write("src/demo/board.lua", "return {\n");
  ASSERT_TRUE(bc::test::WaitUntil([&] { return log.Count(bc::engine::LogLevel::Error) > 0; })) << bc::test::LogText(log);
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Error, "demo/board.lua:2:")) << bc::test::LogText(log);
  // One line, beginning with the place: no "pack:" heading before a line break the log would show escaped.
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Error,
                           "stays as it was: " + (dir / "src/demo/board.lua").string() + ":2: "))
      << bc::test::LogText(log);
  EXPECT_EQ(bc::test::ReadFile(bundle), served) << "a broken save must not reach the clients";
  EXPECT_EQ(repack.Packs(), 2u);

  // A module taken away is served no more.
  std::filesystem::remove(dir / "src/demo/board.lua");
  ASSERT_TRUE(bc::test::WaitUntil([&] { return repack.Packs() == 3; })) << bc::test::LogText(log);
  EXPECT_FALSE(BundleHas(bundle, "demo/board"));
  EXPECT_TRUE(BundleHas(bundle, "main"));
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Information, "demo/board.lua removed: repacked 1 script into"))
      << bc::test::LogText(log);
}

TEST(BundleRepack, AFolderThatDoesNotPackIsRefusedAtStart) {
  bc::test::TempFolder dir("repack_bad");
  dir.Write("src/main.lua", "print(\n");
  EXPECT_THROW(bc::app::BundleRepack(dir / "src", dir / "Lua.dat"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir / "Lua.dat"));
}

}  // namespace
