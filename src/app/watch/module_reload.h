#pragma once
// Swapping a loaded module for a new version of its file in a running machine.
// The new chunk runs as require would run it; then the functions of the module
// table already loaded (and of tables nested in it) are replaced by the new
// ones, so objects whose metatable points at the table, native objects that
// look functions up in it by name and native objects that hold one of its
// functions call the new code. Values that are
// not functions are kept, and the new functions share the old ones' local
// variables (upvalues) by name: state lives on, constants keep their running values.
#include <lua.hpp>

#include <string>
#include <string_view>

namespace bc::app {

struct ReloadResult {
  bool reloaded = false;
  bool wasLoaded = true;  // false: nothing required the module yet, so there was nothing to swap
  size_t functions = 0;  // functions replaced or added
  std::string error;     // why not, with the place in the script ("x.lua:3: ...")
};

// Reloads `module` (a key of package.loaded) from `source`, compiled under
// `chunkName` ("@Assets/Lua/x.lua"). On any error the old version stays as it was.
ReloadResult ReloadModule(lua_State* L, const std::string& module, std::string_view source, const std::string& chunkName);

}  // namespace bc::app
