/*
 * Compiles Lua source into functions and supplies the text-only load, loadfile, dofile and require
 * searcher that scripts call. Source held in memory goes through LoadText, which first looks in
 * the process-wide CompiledChunks; files and reader functions go straight to Lua in mode "t". File
 * names pass CheckScriptPath before they are loaded, and the check itself sits in the state's
 * registry, put there by SetPathCheck. A failed load leaves a status and a message on top of the
 * stack, so NameRefusal can rewrite the message in place and the caller chooses to return or raise
 * it.
 */
#include "platform/lua/sandbox/lua_chunks.h"

#include <lua.hpp>

#include <cstring>
#include <new>
#include <string>

#include "platform/lua/sandbox/compiled_chunks.h"

namespace bc::lua {

namespace {

constexpr const char* kPathCheckKey = "bc.pathcheck";
constexpr int kReaderSlot = 5;  // load's stack slot for the reader's last piece

// "@file" and "=name" show their name, a string chunk its first line.
std::string ShownChunkName(std::string_view name) {
  if (!name.empty() && (name[0] == '@' || name[0] == '=')) return std::string(name.substr(1));
  // Any control byte but tab, such as the newline in a chunk of several lines, gives the fixed
  // phrase. Otherwise the name is cut at 40 bytes: one of 50 ends in ..."], while "x = 1" shows
  // whole as [string "x = 1"].
  for (unsigned char c : name)
    if (c < 0x20 && c != '\t') return "the string given to load";
  return "[string \"" + std::string(name.substr(0, 40)) + (name.size() > 40 ? "...\"]" : "\"]");
}

// Lua's own messages for a binary chunk in text mode and for nesting too
// deep to compile ("C stack overflow", raised as a run-time error without a
// position) do not say which chunk.
int NameRefusal(lua_State* L, int status, std::string_view chunkName) {
  if (status == LUA_ERRRUN || status == LUA_ERRERR) {
    if (const char* msg = lua_tostring(L, -1); msg && lua_type(L, -1) == LUA_TSTRING) {
      // Built before the pop, because msg points into the Lua string, which may be collected once
      // it leaves the stack. An error value that is no string, such as a table raised by a reader,
      // stays as it is.
      const std::string text = ShownChunkName(chunkName) + ": " + msg;
      lua_pop(L, 1);
      lua_pushlstring(L, text.data(), text.size());
    }
    return status;
  }
  if (status != LUA_ERRSYNTAX) return status;
  const char* msg = lua_tostring(L, -1);
  // Compares only the first 30 characters, since Lua appends the mode to this message.
  if (!msg || std::strncmp(msg, "attempt to load a binary chunk", 30) != 0) return status;
  lua_pop(L, 1);
  const std::string text = ShownChunkName(chunkName) +
                           ": precompiled Lua bytecode is refused; scripts are loaded from source text only";
  lua_pushlstring(L, text.data(), text.size());
  return status;
}

// The optional environment argument becomes the chunk's first upvalue, as in load.
void SetChunkEnv(lua_State* L, int envIndex) {
  // Tests for an absent argument, not for nil: an explicit nil is set as the environment, and the
  // chunk then has no globals to reach.
  if (lua_isnone(L, envIndex)) return;
  lua_pushvalue(L, envIndex);
  // lua_setupvalue pops the value only when the upvalue exists; otherwise it must be popped here
  // to leave the function on top.
  if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
}

int FailWithMessage(lua_State* L) {
  // Turns the message on top into the pair nil, message, in the order load and loadfile return it.
  luaL_pushfail(L);
  lua_insert(L, -2);
  return 2;
}

const char* FunctionReader(lua_State* L, void*, size_t* size) {
  luaL_checkstack(L, 2, "too many nested functions");
  // Slot 1 still holds load's first argument, the reader, which is called once for each piece
  // until it returns nil or an empty string.
  lua_pushvalue(L, 1);
  lua_call(L, 0, 1);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    *size = 0;
    return nullptr;
  }
  if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
  // Parking the piece in a fixed slot keeps its string alive while Lua reads it, and keeps the
  // stack from growing with each piece.
  lua_replace(L, kReaderSlot);
  return lua_tolstring(L, kReaderSlot, size);
}

// A mode without "t" asks for bytecode only: there is nothing it may load.
void CheckMode(lua_State* L, int index, const char* fn) {
  const char* mode = luaL_optstring(L, index, "bt");
  if (!std::strchr(mode, 't')) luaL_error(L, "%s: mode '%s' is refused; scripts are loaded from source text only", fn, mode);
}

int Load(lua_State* L) {
  size_t length = 0;
  const char* text = lua_tolstring(L, 1, &length);
  CheckMode(L, 3, "load");
  // Must be worked out before lua_settop below, which fills slot 4 with nil and would make an
  // absent environment look like a given one.
  const int envIndex = !lua_isnone(L, 4) ? 4 : 0;
  int status;
  std::string chunkName;
  if (text) {
    chunkName = luaL_optstring(L, 2, text);
    status = LoadText(L, {text, length}, chunkName.c_str());
  } else {
    chunkName = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    // Drops surplus arguments and creates slot 5 for FunctionReader to replace.
    lua_settop(L, kReaderSlot);
    status = NameRefusal(L, lua_load(L, FunctionReader, nullptr, chunkName.c_str(), "t"), chunkName);
  }
  if (status != LUA_OK) return FailWithMessage(L);
  if (envIndex) SetChunkEnv(L, envIndex);
  return 1;
}

// Opens `fname` (nullptr: standard input) as text after the path check.
int LoadFileChecked(lua_State* L, const char* fname, const char* fn) {
  if (fname) {
    // fopen would stop at the first NUL: "a.lua\0x" has 7 bytes but strlen gives 5, so the path
    // checked and opened would not be the one the script passed.
    if (std::strlen(fname) != lua_rawlen(L, 1)) {
      lua_pushfstring(L, "%s: the file name holds a NUL byte", fn);
      return LUA_ERRFILE;
    }
    if (std::string why = CheckScriptPath(L, fname, false); !why.empty()) {
      lua_pushfstring(L, "%s: %s", fn, why.c_str());
      return LUA_ERRFILE;
    }
  } else if (std::string why = CheckScriptPath(L, "", false); !why.empty()) {
    lua_pushfstring(L, "%s: standard input is refused: %s", fn, why.c_str());
    return LUA_ERRFILE;
  }
  // The same names luaL_loadfilex gives its chunks, so a rewritten message matches Lua's other
  // errors for the file.
  const std::string chunkName = fname ? std::string("@") + fname : "=stdin";
  return NameRefusal(L, luaL_loadfilex(L, fname, "t"), chunkName);
}

int LoadFile(lua_State* L) {
  const char* fname = luaL_optstring(L, 1, nullptr);
  CheckMode(L, 2, "loadfile");
  const int envIndex = !lua_isnone(L, 3) ? 3 : 0;
  if (LoadFileChecked(L, fname, "loadfile") != LUA_OK) return FailWithMessage(L);
  if (envIndex) SetChunkEnv(L, envIndex);
  return 1;
}

// Slot 1 keeps the file name, so everything above it is a result. It is also the continuation of
// lua_callk, which lets the file yield and still return its results after it resumes.
int DoFileResults(lua_State* L, int, lua_KContext) { return lua_gettop(L) - 1; }

int DoFile(lua_State* L) {
  const char* fname = luaL_optstring(L, 1, nullptr);
  lua_settop(L, 1);
  if (LoadFileChecked(L, fname, "dofile") != LUA_OK) return lua_error(L);
  lua_callk(L, 0, LUA_MULTRET, 0, DoFileResults);
  return DoFileResults(L, 0, 0);
}

bool Readable(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// require's file searcher over package.path (the package table is upvalue 1).
int FileSearcher(lua_State* L) {
  const std::string name = luaL_checkstring(L, 1);
  // Read at every search, so a script's change to package.path takes effect at the next require.
  lua_getfield(L, lua_upvalueindex(1), "path");
  const char* pathText = lua_tostring(L, -1);
  if (!pathText) return luaL_error(L, "'package.path' must be a string");
  const std::string templates = pathText;
  lua_pop(L, 1);
  std::string asPath = name;
  for (char& c : asPath)
    if (c == '.') c = LUA_DIRSEP[0];
  std::string notFound;
  for (size_t start = 0; start <= templates.size();) {
    size_t end = templates.find(';', start);
    if (end == std::string::npos) end = templates.size();
    std::string file = templates.substr(start, end - start);
    start = end + 1;
    if (file.empty()) continue;
    // The search resumes after the inserted name, so a '?' in the module name itself is not
    // replaced again. With "lib/?.lua" and '/' as separator, "a.b" becomes "lib/a/b.lua".
    for (size_t at = file.find('?'); at != std::string::npos; at = file.find('?', at + asPath.size()))
      file.replace(at, 1, asPath);
    if (!Readable(file)) {
      notFound += "\n\tno file '" + file + "'";
      continue;
    }
    if (std::string why = CheckScriptPath(L, file, false); !why.empty()) {
      notFound += "\n\tfile '" + file + "' is refused: " + why;
      continue;
    }
    // A file that is found but does not compile ends the search with an error; only unreadable or
    // refused files let it go on to the next template.
    if (NameRefusal(L, luaL_loadfilex(L, file.c_str(), "t"), "@" + file) != LUA_OK)
      return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name.c_str(), file.c_str(),
                        lua_tostring(L, -1));
    // Loader and file name: require passes the second value on to the loader.
    lua_pushlstring(L, file.data(), file.size());
    return 2;
  }
  lua_pushlstring(L, notFound.data(), notFound.size());
  return 1;
}

int DestroyPathCheck(lua_State* L) {
  // Lua frees only the raw memory of the userdata, so the std::function built in it by placement
  // new needs its destructor run here.
  static_cast<PathCheck*>(lua_touserdata(L, 1))->~PathCheck();
  return 0;
}

}  // namespace

int LoadText(lua_State* L, std::string_view bytes, const char* chunkName) {
  CompiledChunks& compiled = CompiledChunks::Shared();
  // The name is part of the key because the bytecode carries it for error messages and tracebacks.
  if (auto bytecode = compiled.Find(chunkName, bytes)) {
    // Dumped here from this very text: the same function as compiling it again.
    if (luaL_loadbufferx(L, bytecode->data(), bytecode->size(), chunkName, "b") == LUA_OK) return LUA_OK;
    lua_pop(L, 1);  // out of memory, say: compiling gives the error it always gave
  }
  const int status = luaL_loadbufferx(L, bytes.data(), bytes.size(), chunkName, "t");
  if (status == LUA_OK) {
    std::string bytecode;
    auto writer = [](lua_State*, const void* p, size_t size, void* out) {
      static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
      return 0;
    };
    // lua_dump leaves the function on the stack for the caller. The last argument, 0, keeps the
    // debug information, so a chunk loaded from the cache still reports its lines.
    if (lua_dump(L, writer, &bytecode, 0) == 0) compiled.Add(chunkName, bytes, std::move(bytecode));
  }
  return NameRefusal(L, status, chunkName);
}

void SetPathCheck(lua_State* L, PathCheck check) {
  void* mem = lua_newuserdatauv(L, sizeof(PathCheck), 0);
  // Constructed before the metatable is attached, so __gc can't run on raw memory.
  new (mem) PathCheck(std::move(check));
  lua_newtable(L);
  lua_pushcfunction(L, &DestroyPathCheck);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, kPathCheckKey);
}

std::string CheckScriptPath(lua_State* L, std::string_view path, bool write) {
  lua_getfield(L, LUA_REGISTRYINDEX, kPathCheckKey);
  auto* check = static_cast<PathCheck*>(lua_touserdata(L, -1));
  lua_pop(L, 1);  // the registry keeps it alive
  // Without SetPathCheck the registry gives nil and the pointer is null; an empty std::function
  // would throw if called. Both mean no restriction.
  if (!check || !*check) return {};
  return (*check)(path, write);
}

void InstallTextOnlyLoading(lua_State* L, int searcherIndex) {
  lua_pushcfunction(L, &Load);
  lua_setglobal(L, "load");
  lua_pushcfunction(L, &LoadFile);
  lua_setglobal(L, "loadfile");
  lua_pushcfunction(L, &DoFile);
  lua_setglobal(L, "dofile");
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchers");
  // The package table, now below searchers, becomes FileSearcher's upvalue 1, so the searcher
  // keeps using it even if a script reassigns the global.
  lua_pushvalue(L, -2);
  lua_pushcclosure(L, &FileSearcher, 1);
  lua_rawseti(L, -2, searcherIndex);
  lua_pop(L, 2);
}

}  // namespace bc::lua
