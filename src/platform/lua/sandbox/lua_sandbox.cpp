/*
 * Narrows a Lua state's standard library by overwriting table entries: some functions become
 * closures that only raise an error, and the io functions that take file names are wrapped in a
 * path check. ApplySandbox does this, and also registers the check through SetPathCheck, so the
 * file loaders of lua_chunks.cpp ask the same one. At run time a wrapped call goes through Refusal
 * and CheckScriptPath to CheckPathInFolders, and on to the library's own function, kept as an
 * upvalue, if no reason comes back. The folder list is fetched anew for each check.
 */
#include "platform/lua/sandbox/lua_sandbox.h"

#include <lua.hpp>

#include <cstring>
#include <memory>
#include <system_error>

#include "platform/lua/sandbox/lua_chunks.h"

namespace fs = std::filesystem;

namespace bc::lua {

namespace {

constexpr const char* kHintKey = "bc.sandbox.hint";

// os.getenv and os.setlocale go too: the environment holds tokens and keys,
// and the locale is the whole process's, every client's number formatting.
const std::vector<std::pair<const char*, const char*>> kRemoved = {
    {"os", "execute"}, {"os", "exit"},     {"os", "remove"}, {"os", "rename"},        {"os", "tmpname"},
    {"os", "getenv"},  {"os", "setlocale"}, {"io", "popen"},  {"package", "loadlib"},
};
// All of debug goes but these: the rest reads and writes locals, upvalues,
// metatables and the registry of any function.
const char* const kDebugKept[] = {"traceback", "getinfo"};

std::string Hint(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kHintKey);
  std::string hint = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  return hint;
}

int Removed(lua_State* L) {
  const std::string hint = Hint(L);
  // Upvalue 1 is the full name Remove stored, such as "os.execute"; the hint follows after "; "
  // only when there is one.
  return luaL_error(L, "%s is not available to scripts: the script sandbox leaves it out%s%s",
                    lua_tostring(L, lua_upvalueindex(1)), hint.empty() ? "" : "; ", hint.c_str());
}

// `table` must be an absolute stack index: the name and closure pushed here would shift a relative
// one.
void Remove(lua_State* L, int table, const std::string& tableName, const char* name) {
  const std::string full = tableName + "." + name;
  lua_pushlstring(L, full.data(), full.size());
  lua_pushcclosure(L, &Removed, 1);
  lua_setfield(L, table, name);
}

// Raises the refusal (as io.lines, io.input and io.output raise on a file
// they cannot open) or returns it for functions that answer nil and a message.
std::string Refusal(lua_State* L, const char* fn, int index, bool write) {
  size_t length = 0;
  const char* path = lua_tolstring(L, index, &length);
  // Expects a string at `index`. The C library would open only the part before a NUL, which is not
  // the name the check would see.
  if (std::strlen(path) != length) return std::string(fn) + ": the file name holds a NUL byte";
  const std::string why = CheckScriptPath(L, {path, length}, write);
  return why.empty() ? why : std::string(fn) + ": " + why;
}

// Upvalue 1: the library's own function, called once the path is accepted.
int CallOriginal(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  // The function goes beneath the arguments. For io.open("a", "r") the top is then 3, so 2
  // arguments are passed; the call consumes all three, and what remains on the stack is the
  // results.
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// "r" and "rb" only read; "r+" counts as writing because of the plus.
bool WritesMode(const char* mode) { return std::strpbrk(mode, "wa+") != nullptr; }

int Open(lua_State* L) {
  luaL_checkstring(L, 1);
  const char* mode = luaL_optstring(L, 2, "r");
  if (std::string why = Refusal(L, "io.open", 1, WritesMode(mode)); !why.empty()) {
    // Fail, message and error number, the three values io.open itself returns for a file it cannot
    // open.
    luaL_pushfail(L);
    lua_pushlstring(L, why.data(), why.size());
    lua_pushinteger(L, EACCES);
    return 3;
  }
  return CallOriginal(L);
}

// io.lines, io.input and io.output take a file name or something else (no
// argument, a file); only names are checked. Upvalue 2: whether they write.
int FileNameArgument(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) {
    const bool write = lua_toboolean(L, lua_upvalueindex(2));
    if (std::string why = Refusal(L, lua_tostring(L, lua_upvalueindex(3)), 1, write); !why.empty())
      return luaL_error(L, "%s", why.c_str());
  }
  return CallOriginal(L);
}

// The upvalues are pushed in the order FileNameArgument reads them: the original function, the
// write flag, then the full name for messages.
void Wrap(lua_State* L, int ioTable, const char* name, bool write) {
  lua_getfield(L, ioTable, name);
  lua_pushboolean(L, write);
  const std::string full = std::string("io.") + name;
  lua_pushlstring(L, full.data(), full.size());
  lua_pushcclosure(L, &FileNameArgument, 3);
  lua_setfield(L, ioTable, name);
}

// Compares whole components, so /data/lua2 is not within /data/lua although the text begins alike.
// A path equal to the base counts as within. Both sides must already be resolved, since ".." would
// be compared as an ordinary name.
bool Within(const fs::path& full, const fs::path& base) {
  auto b = base.begin(), f = full.begin();
  for (; b != base.end(); ++b, ++f) {
    if (b->empty() && std::next(b) == base.end()) break;  // trailing separator
    if (f == full.end() || *f != *b) return false;
  }
  return true;
}

}  // namespace

const std::vector<std::string>& SandboxRemovedFunctions() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (auto [table, name] : kRemoved) v.push_back(std::string(table) + "." + name);
    // Written out because there is no Lua state to ask here. ApplySandbox instead walks the live
    // debug table and spares kDebugKept, so a change to what is kept must be repeated in this list
    // and in the guide.
    for (const char* name : {"debug", "gethook", "getlocal", "getmetatable", "getregistry", "getupvalue", "getuservalue",
                             "sethook", "setlocal", "setmetatable", "setupvalue", "setuservalue", "upvalueid",
                             "upvaluejoin", "setcstacklimit"})
      v.push_back(std::string("debug.") + name);
    return v;
  }();
  return names;
}

std::string SandboxGuide() {
  std::string removed;
  for (const auto& name : SandboxRemovedFunctions()) removed += (removed.empty() ? "`" : ", `") + name + "`";
  return "Scripts get Lua 5.4's standard library with these changes, unless the run is trusted (`--trusted-scripts` "
         "on `run`, `swarm` and `demo`, or `\"trustedScripts\": true` in the `deployment` section of scene.json; "
         "for local tooling, never for scripts a server sends).\n\n"
         "- Left out, each raising an error that names it and how to allow it: " + removed + ".\n"
         "- `io.open`, `io.lines`, `io.input`, `io.output`, `dofile` and `loadfile` take files only inside the project's "
         "script folders (`Assets/Lua`, `Resources`, the read-only resource folder), to read, and the read-write folder "
         "(`GameEntry.Resource.ReadWritePath`), to read and write. Paths are resolved, links included: `..` or a link "
         "leading outside is refused. A refused `io.open` or `loadfile` answers nil and the reason, the others raise it.\n"
         "- `require` finds built-in modules, the script bundle and files on `package.path` inside those folders; it never "
         "loads native libraries (`package.cpath` is not searched).\n"
         "- Everything is compiled from source text, trusted or not: `load`, `loadfile`, `dofile` and `require` refuse "
         "precompiled bytecode (`string.dump` output, luac files) with an error naming the chunk, and `load` accepts no "
         "mode without \"t\".\n"
         "- The rest is there as Lua has it: `os.time`, `os.clock`, `os.date`, `os.difftime`, `io.write`, `io.read`, "
         "`print`, `string`, `table`, `math`, `utf8`, `coroutine`, `collectgarbage`, `pcall`, `error`, `debug.traceback`, "
         "`debug.getinfo`.\n";
}

std::string CheckPathInFolders(const std::vector<SandboxFolder>& folders, std::string_view path, bool write) {
  if (path.empty()) return "a file name is needed (standard input and output are not files scripts may name)";
  std::error_code ec;
  fs::path p(path);
  if (p.is_relative()) p = fs::current_path(ec) / p;
  // Resolves the part that exists and normalizes the rest, so a file about to be created can be
  // checked too.
  const fs::path full = fs::weakly_canonical(p, ec);
  if (ec) return "'" + std::string(path) + "' cannot be resolved: " + ec.message();
  // weakly_canonical leaves a dangling link in the part that does not exist;
  // opening it to write would create its target wherever it points.
  for (fs::path at = full; !at.empty() && at != at.root_path(); at = at.parent_path()) {
    // exists follows links and is false for a dangling one, while symlink_status looks at the link
    // itself. The walk goes up from the last component and stops at the first that exists, as
    // everything above it has been resolved.
    if (fs::exists(at, ec)) break;
    if (fs::is_symlink(fs::symlink_status(at, ec))) return "'" + std::string(path) + "' goes through a dangling link";
  }
  bool readOnlyHit = false;
  for (const auto& folder : folders) {
    // Within accepts every path for a base without components, so an unset folder must not get
    // that far.
    if (folder.path.empty()) continue;
    const fs::path base = fs::weakly_canonical(folder.path, ec);
    if (ec || !Within(full, base)) continue;
    if (!write || folder.writable) return {};
    // Keep looking, as a later folder may overlap and be writable: with /p read-only and /p/save
    // writable, a write to /p/save/x is noted here for /p and then allowed by /p/save.
    readOnlyHit = true;
  }
  if (readOnlyHit) return "'" + std::string(path) + "' is in a folder scripts may only read";
  return "'" + std::string(path) + "' lies outside the folders scripts may open (resolved: " + full.string() + ")";
}

void ApplySandbox(lua_State* L, SandboxOptions options) {
  lua_pushlstring(L, options.allowHint.data(), options.allowHint.size());
  lua_setfield(L, LUA_REGISTRYINDEX, kHintKey);
  SetPathCheck(L, [folders = std::move(options.folders)](std::string_view path, bool write) {
    // Without a folders function the list is empty, and every path is refused.
    return CheckPathInFolders(folders ? folders() : std::vector<SandboxFolder>{}, path, write);
  });

  for (auto [table, name] : kRemoved) {
    lua_getglobal(L, table);
    // A library that was not opened leaves nil here and is skipped.
    if (lua_istable(L, -1)) Remove(L, lua_gettop(L), table, name);
    lua_pop(L, 1);
  }
  lua_getglobal(L, "debug");
  if (lua_istable(L, -1)) {
    const int debug = lua_gettop(L);
    std::vector<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, debug)) {
      lua_pop(L, 1);
      // Only string keys are converted: lua_tostring would change a number key in place and
      // confuse the next lua_next.
      if (lua_type(L, -1) == LUA_TSTRING) names.emplace_back(lua_tostring(L, -1));
    }
    for (const auto& name : names)
      if (name != kDebugKept[0] && name != kDebugKept[1]) Remove(L, debug, "debug", name.c_str());
  }
  lua_pop(L, 1);

  lua_getglobal(L, "io");
  if (lua_istable(L, -1)) {
    const int io = lua_gettop(L);
    // Fetched before the field is overwritten; it becomes the upvalue CallOriginal calls.
    lua_getfield(L, io, "open");
    lua_pushcclosure(L, &Open, 1);
    lua_setfield(L, io, "open");
    Wrap(L, io, "lines", false);
    Wrap(L, io, "input", false);
    // io.output opens a named file for writing, so it needs a writable folder; lines and input
    // only read.
    Wrap(L, io, "output", true);
  }
  lua_pop(L, 1);
}

}  // namespace bc::lua
