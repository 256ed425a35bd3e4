// Saved scripts as the watch reports them, however an editor saves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/watch/script_folder_watch.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace {

namespace fs = std::filesystem;

TEST(ScriptFolderWatch, ReportsEachSavedScriptOnceWhereverAndHoweverItIsSaved) {
  bc::test::TempFolder dir("folder_watch");
  dir.Write("Assets/Lua/a.lua", "return {}");
  bc::app::ScriptFolderWatch watch(dir / "Assets/Lua");
  dir.Write("Assets/Lua/a.lua", "return { 1 }");
  dir.Write("Assets/Lua/a.lua", "return { 2 }");  // saved twice before the frame looks
  dir.Write("Assets/Lua/notes.txt", "not a script");
  dir.Write("Assets/Lua/.b.lua.tmp", "return {}");
  fs::rename(dir / "Assets/Lua/.b.lua.tmp", dir / "Assets/Lua/b.lua");  // an editor's save through a rename
  fs::create_directories(dir / "Assets/Lua/demo");
  std::vector<fs::path> seen;
  auto take = [&] {
    for (auto& p : watch.TakeChanged()) seen.push_back(p);
  };
  // The new folder must be watched before a file in it is saved.
  ASSERT_TRUE(bc::test::WaitUntil([&] {
    take();
    return std::find(seen.begin(), seen.end(), dir / "Assets/Lua/b.lua") != seen.end();
  }));
  take();
  dir.Write("Assets/Lua/demo/c.lua", "return {}");
  ASSERT_TRUE(bc::test::WaitUntil([&] {
    take();
    return std::find(seen.begin(), seen.end(), dir / "Assets/Lua/demo/c.lua") != seen.end();
  }));
  const std::vector<fs::path> expected = {dir / "Assets/Lua/a.lua", dir / "Assets/Lua/b.lua", dir / "Assets/Lua/demo/c.lua"};
  EXPECT_EQ(seen, expected);
}

TEST(ScriptFolderWatch, AFolderThatIsNotThereIsNamed) {
  bc::test::TempFolder dir("folder_watch_missing");
  try {
    bc::app::ScriptFolderWatch watch(dir / "Assets/Lua");
    ADD_FAILURE() << "watching a missing folder";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Assets/Lua: not a folder"), std::string::npos) << e.what();
  }
}

}  // namespace
