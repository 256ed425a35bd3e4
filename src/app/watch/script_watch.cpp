/*
 * Turns scripts saved under a project's Assets/Lua into either a module swap or a restart of the
 * client. AfterFrame drains the folder watch: in restart mode one request stands for the whole
 * batch, otherwise each file goes to Reload in turn. Reload maps the path to the name the module
 * is loaded under, turns away what cannot be swapped, then passes the file's text to ReloadModule.
 * A file it turns away ends in a log line, and the loop goes on to the next.
 */
#include "app/watch/script_watch.h"

#include <fstream>
#include <sstream>

#include "app/watch/module_reload.h"
#include "platform/engine/log/log.h"
#include "platform/framework/core/live_components.h"
#include "script/lua_component.h"

namespace fs = std::filesystem;

namespace bc::app {
namespace {

// require("demo.board") and require("demo/board") both find Assets/Lua/demo/board.lua.
std::vector<std::string> ModuleNames(const fs::path& relativeToScripts) {
  fs::path stem = relativeToScripts;
  stem.replace_extension();
  const std::string slashed = stem.generic_string();
  std::string dotted = slashed;
  for (char& c : dotted)
    if (c == '/') c = '.';
  // A file directly in the scripts folder has no slash, so both spellings are one: main.lua gives
  // {main}, demo/board.lua gives {demo.board, demo/board}. The list has at least one entry, which
  // Reload relies on when it takes front().
  if (dotted == slashed) return {dotted};
  return {dotted, slashed};
}

// The type of package.loaded[module]: LUA_TNIL when nothing required it yet.
int LoadedType(lua_State* L, const std::string& module) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, module.c_str());
  const int type = lua_type(L, -1);
  // Drops the loaded table and the field together, leaving the stack as it was found.
  lua_pop(L, 2);
  return type;
}

std::string Plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

}  // namespace

// watch_ is built from project_, so project_ has to stay declared before it in the class.
ScriptWatch::ScriptWatch(const fs::path& projectDir, WatchMode mode)
    : project_(fs::absolute(projectDir)), mode_(mode), watch_(project_ / "Assets/Lua") {}

void ScriptWatch::AfterFrame() {
  const auto changed = watch_.TakeChanged();
  if (changed.empty()) return;
  if (mode_ == WatchMode::Restart) {
    // Names just the first file; the rest of the batch is already taken and needs no handling, as
    // start-up runs again.
    bc::engine::log::Info("{} changed: restarting", fs::relative(changed.front(), project_).generic_string());
    bc::framework::LiveComponents::Shutdown(bc::framework::ShutdownType::Restart);
    return;
  }
  for (const auto& file : changed) Reload(file);
}

void ScriptWatch::Reload(const fs::path& file) {
  const std::string shown = fs::relative(file, project_).generic_string();
  auto* lua = bc::framework::LiveComponents::Get<bc::script::LuaComponent>();
  if (!lua) {
    bc::engine::log::Warning("{} changed, but the scene has no Lua machine to reload it in", shown);
    return;
  }
  lua_State* L = lua->GetEnv().State();
  const auto names = ModuleNames(fs::relative(file, watch_.Root()));
  std::string module = names.front();
  int loaded = LUA_TNIL;
  // Both spellings may be in package.loaded. A table wins over another type, and once one is found
  // later names cannot replace it: with demo.board holding true and demo/board a table, module
  // ends as demo/board.
  for (const auto& name : names)
    if (const int type = LoadedType(L, name); type != LUA_TNIL && loaded != LUA_TTABLE) {
      module = name;
      loaded = type;
    }
  if (loaded == LUA_TNIL) {
    bc::engine::log::Info("{} changed; not loaded yet, it is read when first required", shown);
    return;
  }
  // A script that returns nothing typically lands here, because require then stores true for it.
  if (loaded != LUA_TTABLE) {
    bc::engine::log::Warning("{} changed; it is not a module table (it returned a {}), so it is not reloaded in place: "
                             "--watch=restart runs start-up again",
                             shown, lua_typename(L, loaded));
    return;
  }

  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // This tests the file stream, which a failed open marks. An empty file sets the fail bit on text
  // instead, so it goes on to ReloadModule, which rejects a chunk returning nothing.
  if (!in) {
    bc::engine::log::Error("{} not reloaded, the old version keeps running: cannot read it", shown);
    return;
  }
  // The leading @ tells Lua that the chunk name is a file name, so errors read as path:line.
  const ReloadResult result = ReloadModule(L, module, text.str(), "@" + shown);
  if (result.reloaded) bc::engine::log::Info("reloaded {}: {}", shown, Plural(result.functions, "function"));
  else bc::engine::log::Error("{} not reloaded, the old version keeps running: {}", shown, result.error);
}

}  // namespace bc::app
