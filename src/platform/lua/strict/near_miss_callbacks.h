#pragma once
// A script table handed to a native object that calls into it may hold a
// function whose name is almost one the object looks up ("OnPackets",
// "OnNetworkConected"): it would never be called, silently. One warning says so.
#include <lua.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "platform/lua/lua_ref.h"

namespace bc::lua {

// The names `owner` looks up in the tables it is given; kept in every machine,
// texts or not (DocumentScriptTable records them).
void RecordScriptTableNames(lua_State* L, std::string_view owner, const std::vector<std::string>& names);

// The warnings for the functions of the table at idx that are near misses of
// the names `owner` looks up; each (table, owner) is looked at once.
std::vector<std::string> NearMissCallbacks(lua_State* L, int idx, std::string_view owner);

// Where the warnings go: the engine log once the engine's bindings are
// registered, standard error before.
using WarningSink = void (*)(const std::string& text);
void SetWarningSink(WarningSink sink);

// NearMissCallbacks of the table, each sent to the warning sink.
void WarnNearMissCallbacks(const Table& table, std::string_view owner);

}  // namespace bc::lua
