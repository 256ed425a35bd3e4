/*
 * Converts between plain Lua tables and protocol-buffer bytes for scripts, and answers questions
 * about names in the schema. The functions share one PbState, bound to them as an upvalue when the
 * module is opened, so a schema loaded by one call is visible to the next. Type names resolve
 * through that state; the codec entry points then do the conversion and leave one result on the
 * stack.
 */
#include "platform/lua/pb/pb_module.h"

#include <string>

#include "platform/lua/pb/lua_guard.h"
#include "platform/lua/pb/pb_state.h"
#include "platform/lua/strict/strict_tables.h"

namespace bc::lua::pb {
namespace {

PbState& StateOf(lua_State* L) { return *static_cast<PbState*>(lua_touserdata(L, lua_upvalueindex(1))); }

TypeInfo* CheckType(lua_State* L, const char* fn) {
  // The strict type test keeps numbers out: lua_tolstring would turn one into a string in place.
  luaL_checktype(L, 1, LUA_TSTRING);
  TypeInfo* t = StateOf(L).FindType(L, 1);
  if (!t) RaiseAtScript(L, "%s: unknown message type '%s'", fn, lua_tostring(L, 1));
  return t;
}

int EncodeImpl(lua_State* L) {
  TypeInfo* t = CheckType(L, "pb.encode");
  luaL_checktype(L, 2, LUA_TTABLE);
  try {
    PushEncoded(L, StateOf(L), t, 2);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("pb.encode: ") + e.what());
  }
  return 1;
}

int DecodeImpl(lua_State* L) {
  TypeInfo* t = CheckType(L, "pb.decode");
  luaL_checktype(L, 2, LUA_TSTRING);
  size_t n = 0;
  const char* s = lua_tolstring(L, 2, &n);
  try {
    PushDecoded(L, StateOf(L), t, {s, n});
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("pb.decode: ") + e.what());
  }
  return 1;
}

int EnumImpl(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  const auto* e = StateOf(L).FindEnum(name);
  if (!e) return RaiseAtScript(L, "pb.enum: unknown enumeration '%s'", name);
  if (lua_type(L, 2) == LUA_TSTRING) {
    const auto* v = e->FindValueByName(lua_tostring(L, 2));
    if (v) lua_pushinteger(L, v->number());
    else lua_pushnil(L);
    return 1;
  }
  int isInt = 0;
  lua_Integer n = lua_tointegerx(L, 2, &isInt);
  // 2.0 counts as the integer 2, while 2.5 and nil are argument errors.
  if (lua_type(L, 2) != LUA_TNUMBER || !isInt) return luaL_typeerror(L, 2, "enumeration name or integer");
  // The range test comes before the cast, which would otherwise cut 4294967297 down to 1 and find
  // the wrong value.
  const auto* v = (n >= INT32_MIN && n <= INT32_MAX) ? e->FindValueByNumber(static_cast<int>(n)) : nullptr;
  if (v) lua_pushlstring(L, v->name().data(), v->name().size());
  else lua_pushnil(L);
  return 1;
}

int LoadImpl(lua_State* L) {
  size_t n = 0;
  const char* s = luaL_checklstring(L, 1, &n);
  try {
    StateOf(L).Load({s, n});
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("pb.load: ") + e.what());
  }
  lua_pushboolean(L, 1);
  return 1;
}

int TypeImpl(lua_State* L) {
  luaL_checktype(L, 1, LUA_TSTRING);
  TypeInfo* t = StateOf(L).FindType(L, 1);
  if (!t) return lua_pushnil(L), 1;
  // Gives the resolved name, so "Foo" can come back as "ptm.Foo".
  lua_pushlstring(L, t->d->full_name().data(), t->d->full_name().size());
  return 1;
}

}  // namespace
}  // namespace bc::lua::pb

extern "C" int luaopen_pb(lua_State* L) {
  using namespace bc::lua::pb;
  static const luaL_Reg functions[] = {
      {"encode", Guarded<EncodeImpl>}, {"decode", Guarded<DecodeImpl>}, {"enum", Guarded<EnumImpl>},
      {"load", Guarded<LoadImpl>},     {"type", Guarded<TypeImpl>},     {nullptr, nullptr},
  };
  luaL_newlibtable(L, functions);
  // Leaves the state on top of the stack, where luaL_setfuncs takes it as the shared upvalue;
  // nothing may be pushed between the two calls.
  PbState::Install(L);
  luaL_setfuncs(L, functions, 1);
  bc::lua::MakeStrict(L, -1, "pb");
  return 1;
}
