// Pure-Lua packages read by the program: module names as require knows them.
#include <gtest/gtest.h>

#include <string>

#include "app/testing/lua/lua_library.h"
#include "support/temp_folder.h"

namespace {

// Writes small package trees into a temp folder, reads them with ReadLuaLibrary, and checks the
// module names, sources and paths that come back, as well as the error for a package whose folder
// is absent.
TEST(LuaLibrary, ModuleNamesFollowTheFoldersWithInitAsThePackage) {
  bc::test::TempFolder root("lua_library");
  root.Write("pkg/init.lua", "return 'pkg'");
  root.Write("pkg/util.lua", "return 'util'");
  root.Write("pkg/languages/en.lua", "return 'en'");
  root.Write("pkg/README.md", "not a module");
  root.Write("other/init.lua", "return 'other'");
  root.Write("ignored/init.lua", "return 'not asked for'");
  const auto library = bc::app::ReadLuaLibrary(root.Path(), {"pkg", "other"});
  std::string names;
  // The expected text is in name order, so the library has to iterate sorted by module name
  // whatever order the packages were asked for in.
  for (const auto& [name, file] : library) names += name + "=" + file.source + ";";
  EXPECT_EQ(names, "other=return 'other';pkg=return 'pkg';pkg.languages.en=return 'en';pkg.util=return 'util';");
  EXPECT_EQ(library.at("pkg.util").path, root / "pkg/util.lua");
}

TEST(LuaLibrary, AMissingPackageIsNamed) {
  bc::test::TempFolder root("lua_library");
  try {
    bc::app::ReadLuaLibrary(root.Path(), {"luassert"});
    FAIL() << "a missing package was read";
  } catch (const std::runtime_error& e) {
    // The message must hold the full path that was looked for, not just the package name.
    EXPECT_NE(std::string(e.what()).find((root / "luassert").string() + " is not there"), std::string::npos) << e.what();
  }
}

}  // namespace
