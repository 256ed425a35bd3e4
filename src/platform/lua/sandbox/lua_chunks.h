#pragma once
#include <functional>
#include <string>
#include <string_view>

struct lua_State;

namespace bc::lua {

// Chunks are compiled from source text only. Lua's undump trusts its input:
// crafted bytecode can read and write outside the machine's memory, so a
// precompiled chunk is refused wherever it comes from.

// Like luaL_loadbufferx in mode "t"; every refusal names the chunk.
int LoadText(lua_State* L, std::string_view bytes, const char* chunkName);

// Why a script may not open `path` (empty when it may); `write` for any mode
// that creates or changes the file. Unset: every path may be opened.
using PathCheck = std::function<std::string(std::string_view path, bool write)>;
void SetPathCheck(lua_State* L, PathCheck check);
// The reason from the check, empty without one.
std::string CheckScriptPath(lua_State* L, std::string_view path, bool write);

// Replaces load, loadfile, dofile and require's file searcher (package.path)
// with text-only ones that ask the path check. `searcherIndex` is the file
// searcher's place in package.searchers.
void InstallTextOnlyLoading(lua_State* L, int searcherIndex);

}  // namespace bc::lua
