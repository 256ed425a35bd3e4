/*
 * Runs debugger code as if it stood inside a stopped frame. Evaluate copies the frame's locals and
 * upvalues into tables and gives the compiled chunk a proxy as its _ENV, so that FrameIndex and
 * FrameNewIndex resolve each free name. Assigned names are noted during the call and written back
 * to the frame afterwards. ConditionHolds and Interpolate build on Evaluate, turn its exceptions
 * into text and pop the results it leaves.
 */
#include "app/debug/lua/lua_evaluate.h"

#include <lua.hpp>

#include <stdexcept>

#include "app/debug/lua/lua_variables.h"
#include "platform/lua/sandbox/lua_chunks.h"

namespace bc::app::debug {
namespace {

// The leading "=" makes Lua use the rest unchanged as the chunk's name in messages.
constexpr const char* kChunk = "=(debugger)";

// Upvalues: 1 values, 2 known names (local index > 0, upvalue -index), 3 globals.
int FrameIndex(lua_State* L) {  // (proxy, key)
  // The known names decide, not the values: a local holding nil has no entry among the values, and
  // would otherwise fall through to a global of the same name.
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
  }
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(3));
  return 1;
}

// Upvalues as FrameIndex, and 4 the names assigned.
int FrameNewIndex(lua_State* L) {  // (proxy, key, value)
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, lua_upvalueindex(1));
    lua_pushvalue(L, 2);
    lua_pushboolean(L, 1);
    lua_rawset(L, lua_upvalueindex(4));
    return 0;
  }
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_settable(L, lua_upvalueindex(3));
  return 0;
}

std::string ErrorText(lua_State* L, int idx) {
  return lua_type(L, idx) == LUA_TSTRING ? lua_tostring(L, idx) : "(error object is a " + TypeName(L, idx) + " value)";
}

}  // namespace

// The runner's stack ends at its old height plus the results; when something throws, Restore cuts
// it back to the old height.
int Evaluate(lua_State* runner, lua_State* thread, int level, std::string_view code) {
  const int top = lua_gettop(runner);
  struct Restore {
    lua_State* L;
    int top;
    bool done = false;
    ~Restore() {
      if (!done) lua_settop(L, top);
    }
  } restore{runner, top};
  if (!lua_checkstack(runner, 16)) throw std::runtime_error("the Lua stack is full");
  // "x + 1" compiles with the return in front. "x = 1" does not, so its error is popped and the
  // text is loaded again as statements, which puts the function at top + 1 either way.
  if (bc::lua::LoadText(runner, "return " + std::string(code), kChunk) != LUA_OK) {
    lua_pop(runner, 1);
    if (bc::lua::LoadText(runner, code, kChunk) != LUA_OK) throw std::runtime_error(ErrorText(runner, -1));
  }
  const int fn = top + 1;
  int vals = 0, known = 0, dirty = 0, func = 0;
  if (thread) {
    lua_Debug ar;
    if (!lua_getstack(thread, level, &ar)) throw std::runtime_error("the frame has returned");
    lua_newtable(runner);
    vals = lua_gettop(runner);
    lua_newtable(runner);
    known = vals + 1;
    lua_newtable(runner);
    dirty = vals + 2;
    // Later locals overwrite earlier ones of the same name, so with an outer x at index 1 and an
    // inner x at index 2, the inner one is seen and assigned. Names starting with "(" are Lua's
    // internal slots.
    for (int i = 1; const char* name = lua_getlocal(thread, &ar, i); ++i) {
      if (thread != runner) lua_xmove(thread, runner, 1);
      if (name[0] == '(') {
        lua_pop(runner, 1);
        continue;
      }
      lua_pushstring(runner, name);
      lua_insert(runner, -2);
      lua_pushvalue(runner, -2);
      lua_pushinteger(runner, i);
      lua_rawset(runner, known);
      lua_rawset(runner, vals);
    }
    int env = 0;
    lua_getinfo(thread, "f", &ar);
    if (thread != runner) lua_xmove(thread, runner, 1);
    func = lua_gettop(runner);
    for (int i = 1; const char* name = lua_getupvalue(runner, func, i); ++i) {
      if (std::string_view(name) == "_ENV") {
        env = lua_gettop(runner);
        continue;  // kept on the stack as the globals the frame sees
      }
      lua_pushstring(runner, name);
      if (lua_rawget(runner, known) != LUA_TNIL) {  // a local of that name hides it
        lua_pop(runner, 2);
        continue;
      }
      lua_pop(runner, 1);
      lua_pushstring(runner, name);
      lua_insert(runner, -2);
      lua_pushvalue(runner, -2);
      // The sign tells the two kinds apart when writing back: upvalue 3 is stored as -3, local 3
      // as 3.
      lua_pushinteger(runner, -i);
      lua_rawset(runner, known);
      lua_rawset(runner, vals);
    }
    // A function that uses no globals may have no _ENV upvalue; the machine's global table then
    // stands in.
    if (!env) {
      lua_pushglobaltable(runner);
      env = lua_gettop(runner);
    }
    // This table stays empty, because __newindex diverts each assignment; a raw entry would bypass
    // both handlers on later access.
    lua_newtable(runner);  // the chunk's _ENV
    lua_createtable(runner, 0, 2);
    lua_pushvalue(runner, vals);
    lua_pushvalue(runner, known);
    lua_pushvalue(runner, env);
    lua_pushcclosure(runner, &FrameIndex, 3);
    lua_setfield(runner, -2, "__index");
    lua_pushvalue(runner, vals);
    lua_pushvalue(runner, known);
    lua_pushvalue(runner, env);
    lua_pushvalue(runner, dirty);
    lua_pushcclosure(runner, &FrameNewIndex, 4);
    lua_setfield(runner, -2, "__newindex");
    lua_setmetatable(runner, -2);
    // The first upvalue of a loaded chunk is its _ENV. Without a thread this step is skipped and
    // the chunk keeps the one it was loaded with.
    lua_setupvalue(runner, fn, 1);
  }
  const int base = lua_gettop(runner);
  lua_pushvalue(runner, fn);
  if (lua_pcall(runner, 0, LUA_MULTRET, 0) != LUA_OK) throw std::runtime_error(ErrorText(runner, -1));
  const int results = lua_gettop(runner) - base;
  if (thread) {
    // Written back in the frame, which the call has left as it was.
    lua_Debug ar;
    if (lua_getstack(thread, level, &ar)) {
      lua_pushnil(runner);
      while (lua_next(runner, dirty)) {
        lua_pop(runner, 1);
        // lua_rawget consumes the key it looks up, so a copy is used each time and the original
        // stays on top for lua_next.
        lua_pushvalue(runner, -1);
        lua_rawget(runner, known);
        const auto index = lua_tointeger(runner, -1);
        lua_pop(runner, 1);
        lua_pushvalue(runner, -1);
        lua_rawget(runner, vals);
        if (index > 0) {
          if (thread != runner) lua_xmove(runner, thread, 1);
          lua_setlocal(thread, &ar, static_cast<int>(index));
        } else {
          lua_setupvalue(runner, func, static_cast<int>(-index));
        }
      }
    }
  }
  // The results move down to where the call began.
  for (int i = 0; i < results; ++i) lua_copy(runner, base + 1 + i, top + 1 + i);
  lua_settop(runner, top + results);
  restore.done = true;
  return results;
}

bool ConditionHolds(lua_State* runner, lua_State* thread, int level, std::string_view condition, std::string& error) {
  try {
    const int n = Evaluate(runner, thread, level, condition);
    // Only the first result counts, and code that returns nothing does not hold.
    const bool holds = n > 0 && lua_toboolean(runner, -n);
    lua_pop(runner, n);
    return holds;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

std::string Interpolate(lua_State* runner, lua_State* thread, int level, std::string_view message) {
  std::string out;
  for (size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    // A doubled brace is taken before an expression is looked for, so "{{x}}" prints {x} and
    // evaluates nothing.
    if ((c == '{' || c == '}') && i + 1 < message.size() && message[i + 1] == c) {
      out += c;
      ++i;
      continue;
    }
    if (c != '{') {
      out += c;
      continue;
    }
    const size_t close = message.find('}', i + 1);
    // Without a closing brace the rest of the message is printed as it stands.
    if (close == std::string_view::npos) {
      out += message.substr(i);
      break;
    }
    const std::string_view code = message.substr(i + 1, close - i - 1);
    try {
      const int n = Evaluate(runner, thread, level, code);
      if (n == 0) out += "nil";
      for (int k = 0; k < n; ++k) {
        if (k) out += ", ";
        const int idx = lua_gettop(runner) - n + 1 + k;
        // Strings go in raw, other values as ValueText shows them; several results are joined with
        // commas.
        out += lua_type(runner, idx) == LUA_TSTRING ? std::string(lua_tostring(runner, idx)) : ValueText(runner, idx);
      }
      lua_pop(runner, n);
    } catch (const std::exception& e) {
      out += "<" + std::string(e.what()) + ">";
    }
    i = close;
  }
  return out;
}

}  // namespace bc::app::debug
