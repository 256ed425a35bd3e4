#pragma once
// Pure-Lua libraries the program hands to a client's machine itself, so
// sandboxed scripts never open files outside their project.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bc::app {

struct LuaLibraryFile {
  std::filesystem::path path;
  std::string source;
};
// Module name ("luassert.spy", "say") -> its file.
using LuaLibrary = std::map<std::string, LuaLibraryFile>;

// The modules of each package folder under `root` (root/luassert/spy.lua is
// "luassert.spy", root/say/init.lua is "say"); throws naming a missing folder.
LuaLibrary ReadLuaLibrary(const std::filesystem::path& root, const std::vector<std::string>& packages);

// Debian's lua-luassert (with its lua-say) for Lua 5.4, read once; throws
// saying which package to install when it is missing.
const LuaLibrary& Luassert();

}  // namespace bc::app
