#include "platform/lua/sandbox/lua_syntax.h"

#include <memory>

#include <lua.hpp>

namespace bc::lua {

std::optional<std::string> SyntaxError(std::string_view text, const std::string& chunkName) {
  std::unique_ptr<lua_State, decltype(&lua_close)> L(luaL_newstate(), &lua_close);
  if (!L) return "not enough memory to compile " + chunkName;
  // Lua cuts chunk names to a few dozen characters in its messages: compile
  // under a placeholder and put the whole name in afterwards.
  if (luaL_loadbufferx(L.get(), text.data(), text.size(), "=?", "t") == LUA_OK) return std::nullopt;
  const char* raw = lua_tostring(L.get(), -1);
  std::string message = raw ? raw : "cannot be compiled";
  if (message.rfind("?:", 0) == 0) return chunkName + message.substr(1);
  return chunkName + ": " + message;  // e.g. a binary chunk, refused before any line is read
}

}  // namespace bc::lua
