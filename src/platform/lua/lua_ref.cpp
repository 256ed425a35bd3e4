#include "platform/lua/lua_ref.h"

#include "platform/lua/lua_binding.h"
#include "platform/lua/runtime/lua_memory.h"

namespace bc::lua {

void EnvCore::Drop(int ref) {
  if (ref == LUA_NOREF || ref == LUA_REFNIL) return;
  std::lock_guard lock(mutex);
  if (L) dropped.push_back(ref);
}

void EnvCore::ReleaseDropped() {
  std::vector<int> batch;
  {
    std::lock_guard lock(mutex);
    batch.swap(dropped);
  }
  for (int ref : batch) luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

EnvCore& CoreOf(lua_State* L) { return **static_cast<EnvCore**>(lua_getextraspace(L)); }

Ref Ref::FromStack(lua_State* L, int idx) {
  Ref r;
  if (lua_isnoneornil(L, idx)) return r;
  lua_pushvalue(L, idx);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  EnvCore& core = CoreOf(L);
  r.slot_ = std::shared_ptr<Slot>(new Slot{core.shared_from_this(), ref});
  r.core_ = &core;
  r.ref_ = ref;
  return r;
}

int Ref::Type() const {
  lua_State* L = State();
  if (!L) return LUA_TNIL;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  int t = lua_type(L, -1);
  lua_pop(L, 1);
  return t;
}

bool Ref::operator==(const Ref& other) const {
  lua_State* L = State() ? State() : other.State();
  if (!L) return IsNil() && other.IsNil();
  Push(L);
  other.Push(L);
  bool eq = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return eq;
}

size_t Table::Length() const {
  lua_State* L = State();
  if (!L) return 0;
  Push(L);
  size_t n = lua_rawlen(L, -1);
  lua_pop(L, 1);
  return n;
}

Function Table::GetFunction(std::string_view key) const {
  lua_State* L = State();
  if (!L) return {};
  StackGuard guard(L);
  Push(L);
  if (!lua_istable(L, -1)) return {};
  lua_pushlstring(L, key.data(), key.size());
  lua_gettable(L, -2);
  if (lua_type(L, -1) != LUA_TFUNCTION) return {};
  return Function(Ref::FromStack(L, -1));
}

void Table::SetMetatable(const Table& metatable) const {
  lua_State* L = State();
  if (!L) ThrowClosed();
  StackGuard guard(L);
  Push(L);
  metatable.Push(L);
  lua_setmetatable(L, -2);
}

Coroutine Coroutine::Create(const Function& fn) {
  lua_State* L = fn.State();
  if (!L) ThrowClosed();
  StackGuard guard(L);
  lua_State* co = lua_newthread(L);
  fn.Push(L);
  lua_xmove(L, co, 1);
  return Coroutine(Ref::FromStack(L, -1));
}

lua_State* Coroutine::Thread() const {
  lua_State* L = State();
  if (!L) ThrowClosed();
  Push(L);
  lua_State* co = lua_tothread(L, -1);
  lua_pop(L, 1);
  if (!co) throw LuaError("not a coroutine");
  return co;
}

Coroutine::Result Coroutine::ResumeWith(int nargs) const {
  lua_State* L = State();
  lua_State* co = Thread();
  CallScope scope(CoreOf(L));
  int nres = 0;
  int status = lua_resume(co, L, nargs, &nres);
  if (status != LUA_OK && status != LUA_YIELD) {
    const char* msg = lua_tostring(co, -1);
    luaL_traceback(L, co, msg ? msg : "(error object is not a string)", 0);
    std::string text = lua_tostring(L, -1);
    if (status == LUA_ERRMEM) text += TakeMemoryTraceback(L);
    lua_pop(L, 1);
    lua_settop(co, 0);
    throw LuaError(text);
  }
  Result r;
  r.finished = status == LUA_OK;
  int top = lua_gettop(co);
  for (int i = top - nres + 1; i <= top; ++i) r.values.push_back(Ref::FromStack(co, i));
  lua_pop(co, nres);
  return r;
}

bool Coroutine::IsDead() const {
  if (!State()) return true;
  lua_State* co = Thread();
  int status = lua_status(co);
  if (status == LUA_YIELD) return false;
  if (status != LUA_OK) return true;
  lua_Debug ar;
  // Not started yet: the function still waits on the stack.
  return lua_getstack(co, 0, &ar) == 0 && lua_gettop(co) == 0;
}

void Coroutine::Raise(std::string_view message) const {
  lua_State* L = State();
  if (!L) throw LuaError(std::string(message));
  lua_State* co = Thread();
  std::string text;
  lua_Debug ar;
  for (int level = 0; lua_getstack(co, level, &ar); ++level) {
    lua_getinfo(co, "Sl", &ar);
    if (ar.currentline > 0) {
      text = std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
      break;
    }
  }
  text += message;
  luaL_traceback(L, co, text.c_str(), 0);
  text = lua_tostring(L, -1);
  lua_pop(L, 1);
  throw LuaError(text);
}

Coroutine Stack<Coroutine>::Get(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTHREAD) ThrowTypeMismatch(L, idx, "thread");
  Coroutine c;
  static_cast<Ref&>(c) = Ref::FromStack(L, idx);
  return c;
}

std::string TypeNameAt(lua_State* L, int idx) {
  if (ObjectHandle* b = ToHandle(L, idx)) return b->cls->name;
  if (lua_type(L, idx) == LUA_TNONE) return "no value";
  if (lua_type(L, idx) == LUA_TNUMBER) return lua_isinteger(L, idx) ? "integer" : "number";
  return luaL_typename(L, idx);
}

void ThrowTypeMismatch(lua_State* L, int idx, std::string_view expected) {
  throw ArgError(idx, std::string(expected) + " expected, got " + TypeNameAt(L, idx));
}

void RethrowAsElementError(int idx, std::string_view where, const ArgError& inner) {
  throw ArgError(idx, "element" + std::string(where) + ": " + inner.what());
}

void ThrowClosed() { throw LuaError("the Lua environment is closed"); }

void ProtectedCall(lua_State* L, int base, int nargs, int nresults) {
  if (int status = lua_pcall(L, nargs, nresults, base + 1); status != LUA_OK) {
    const char* msg = lua_tostring(L, -1);
    std::string text = msg ? msg : "(error object is not a string)";
    if (status == LUA_ERRMEM) text += TakeMemoryTraceback(L);
    lua_settop(L, base);
    throw LuaError(text);
  }
}

void ThrowCallError(lua_State* L, int pop) {
  const char* msg = lua_tostring(L, -1);
  std::string text = msg ? msg : "(error object is not a string)";
  lua_pop(L, pop);
  throw LuaError(text);
}

void ThrowBadResult(const ArgError& e, std::string_view what) {
  throw LuaError("bad " + std::string(what) + " from Lua: " + e.what());
}

}  // namespace bc::lua
