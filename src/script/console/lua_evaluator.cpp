/*
 * Runs console text in a Lua state and returns its results or its error as an Evaluation. Feed
 * joins a line to the ones still waiting and Run takes a whole chunk; both go through Evaluate,
 * which compiles the text, calls it under a traceback handler and describes the results. When
 * output is captured, the global `print` is swapped for the length of the call. The capture state
 * lives in the registry between BeginCapture and EndCapture, so the two must stay paired on every
 * way out.
 */
#include "script/console/lua_evaluator.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>

#include "platform/lua/lua_call.h"
#include "platform/lua/runtime/lua_print.h"
#include "platform/lua/sandbox/lua_chunks.h"

namespace bc::script {
namespace {

constexpr const char* kChunkName = "=console";
// The address is the registry key, not the value, so it cannot clash with another entry.
const char kCaptureKey = 0;  // registry: {print before, the capturing print, its lines}

// Lua ends a syntax error with <eof> when the text ran out too early: "for i = 1, 3 do" fails with
// "'end' expected near <eof>". An <eof> elsewhere in the message does not count.
bool Unfinished(std::string_view message) {
  constexpr std::string_view eof = "<eof>";
  return message.size() >= eof.size() && message.substr(message.size() - eof.size()) == eof;
}

// Upvalue 1 is the list of lines that EndCapture reads; each call appends at its length plus one.
int CapturingPrint(lua_State* L) {
  bc::lua::PushPrintedLine(L, lua_gettop(L));
  lua_rawseti(L, lua_upvalueindex(1), static_cast<lua_Integer>(lua_rawlen(L, lua_upvalueindex(1))) + 1);
  return 0;
}

void BeginCapture(lua_State* L) {
  bc::lua::Protect(L, [](lua_State* S) {
    lua_createtable(S, 3, 0);
    const int state = lua_gettop(S);
    lua_pushglobaltable(S);
    const int globals = lua_gettop(S);
    lua_pushliteral(S, "print");
    lua_rawget(S, globals);
    lua_rawseti(S, state, 1);
    lua_newtable(S);
    // The list is needed twice: stored in slot 3 for EndCapture and kept as the closure's upvalue,
    // so both see the same table.
    lua_pushvalue(S, -1);
    lua_rawseti(S, state, 3);
    lua_pushcclosure(S, &CapturingPrint, 1);
    lua_pushvalue(S, -1);
    lua_rawseti(S, state, 2);
    lua_pushliteral(S, "print");
    lua_insert(S, -2);
    lua_rawset(S, globals);  // raw: past any __newindex guarding the globals
    lua_settop(S, state);
    lua_rawsetp(S, LUA_REGISTRYINDEX, &kCaptureKey);
  });
}

// Puts `print` back unless the line set one of its own, and returns what was printed.
std::string EndCapture(lua_State* L) {
  std::string printed;
  bc::lua::Protect(L, [&](lua_State* S) {
    // No table under the key means no capture is open: nothing is restored and the result is
    // empty.
    if (lua_rawgetp(S, LUA_REGISTRYINDEX, &kCaptureKey) != LUA_TTABLE) return;
    const int state = lua_gettop(S);
    lua_pushglobaltable(S);
    lua_pushliteral(S, "print");
    lua_rawget(S, -2);
    lua_rawgeti(S, state, 2);
    // Raw equality with slot 2 tells whether the global is still the capturing print. If there was
    // no print before, slot 1 is nil and the raw set removes the field again.
    if (lua_rawequal(S, -1, -2)) {
      lua_pushliteral(S, "print");
      lua_rawgeti(S, state, 1);
      lua_rawset(S, state + 1);
    }
    lua_rawgeti(S, state, 3);
    const auto lines = static_cast<lua_Integer>(lua_rawlen(S, -1));
    for (lua_Integer i = 1; i <= lines; ++i) {
      lua_rawgeti(S, -1, i);
      size_t n = 0;
      const char* s = lua_tolstring(S, -1, &n);
      printed.append(s, n);
      lua_pop(S, 1);
    }
    // Dropping the entry frees the lines and makes a second EndCapture return an empty string.
    lua_pushnil(S);
    lua_rawsetp(S, LUA_REGISTRYINDEX, &kCaptureKey);
  });
  return printed;
}

Evaluation Failed(std::string message) {
  Evaluation e;
  e.status = Evaluation::Status::Error;
  e.error = std::move(message);
  return e;
}

}  // namespace

std::string Evaluation::Text() const {
  switch (status) {
    case Status::Error: return error;
    case Status::Incomplete: return "";
    case Status::Done: break;
  }
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) text += (i ? "\t" : "") + values[i];
  return text;
}

// "x = {" is incomplete and kept; "1}" then compiles as "x = {\n1}". Any other outcome, errors
// included, clears the waiting text, so the next line starts afresh.
Evaluation Evaluator::Feed(lua_State* L, std::string_view line) {
  std::string chunk = pending_.empty() ? std::string(line) : pending_ + "\n" + std::string(line);
  Evaluation e = Evaluate(L, chunk, true, 0);
  if (e.status == Evaluation::Status::Incomplete) pending_ = std::move(chunk);
  else pending_.clear();
  return e;
}

Evaluation Evaluator::Run(lua_State* L, std::string_view chunk, int envIndex) {
  if (envIndex != 0 && !lua_istable(L, envIndex)) return Failed("console: the environment given is not a table");
  // The index is made absolute because Evaluate pushes the handler and the chunk before using it;
  // -1 would then name the chunk. Zero stands for the machine's own globals.
  return Evaluate(L, std::string(chunk), false, envIndex == 0 ? 0 : lua_absindex(L, envIndex));
}

Evaluation Evaluator::Evaluate(lua_State* L, const std::string& chunk, bool mayContinue, int envIndex) {
  bc::lua::StackGuard guard(L);
  const int base = guard.Top();
  if (!lua_checkstack(L, 4)) return Failed("the Lua stack is full");
  lua_pushcfunction(L, &bc::lua::TracebackHandler);
  // As the standard interpreter: what reads as an expression is one.
  if (bc::lua::LoadText(L, "return " + chunk, kChunkName) != LUA_OK) {
    // The first error is dropped: it speaks of a text with "return " in front, which nobody typed.
    lua_pop(L, 1);
    if (bc::lua::LoadText(L, chunk, kChunkName) != LUA_OK) {
      const char* msg = lua_tostring(L, -1);
      std::string message = msg ? msg : "the chunk does not compile";
      if (mayContinue && Unfinished(message)) {
        Evaluation e;
        e.status = Evaluation::Status::Incomplete;
        return e;
      }
      return Failed(std::move(message));
    }
  }
  if (envIndex != 0) {
    lua_pushvalue(L, envIndex);
    lua_setupvalue(L, -2, 1);  // a main chunk's only upvalue is _ENV
  }
  Evaluation e;
  try {
    if (options_.capturePrint) BeginCapture(L);
    try {
      // The scope ends with the call, before the output is collected and the results are
      // described, whether the call returns or throws.
      bc::lua::CallScope watched(bc::lua::CoreOf(L));
      bc::lua::ProtectedCall(L, base, 0, LUA_MULTRET);
    } catch (const bc::lua::LuaError&) {
      // Without this the capturing closure would stay the global print after a failed line.
      if (options_.capturePrint) e.printed = EndCapture(L);
      throw;
    }
    if (options_.capturePrint) e.printed = EndCapture(L);
    // table.unpack of a long list is many results: shown as a long table is.
    const int first = base + 2;
    // The handler sits at base + 1, so results start at base + 2. With base 0 and three results
    // the top is 4, and 4 - 2 + 1 gives 3.
    const int count = lua_gettop(L) - first + 1;
    // The limit is a size_t; holding it to INT_MAX first keeps the cast from turning negative.
    const int shown = std::min(count, static_cast<int>(std::min<size_t>(options_.print.maxEntries, INT_MAX)));
    for (int i = first; i < first + shown; ++i) e.values.push_back(DescribeValue(L, i, options_.print));
    if (shown < count) e.values.push_back("... (" + std::to_string(count - shown) + " more)");
  } catch (const bc::lua::LuaError& error) {
    // Failed builds a fresh Evaluation, so the captured output is carried across by hand.
    std::string printed = std::move(e.printed);
    e = Failed(error.what());
    e.printed = std::move(printed);
  }
  return e;
}

}  // namespace bc::script
