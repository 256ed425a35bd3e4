/*
 * Holds Lua values for native code through registry slots and carries work into Lua so that
 * failures come back as C++ exceptions. When the last copy of a handle goes, its slot number is
 * queued in the shared core, and the slot itself is freed later in one batch. Table lookups,
 * coroutine creation and the collecting of results run as protected calls, because they may
 * allocate or run script code. Once the environment is closed, plain queries give empty answers,
 * while operations that need the state throw LuaError.
 */
#include "platform/lua/lua_ref.h"

#include <cstdio>
#include <exception>

#include "platform/lua/lua_binding.h"
#include "platform/lua/runtime/lua_memory.h"
#include "platform/lua/strict/nil_global_hint.h"

namespace bc::lua {

// Queues the number instead of freeing it, since luaL_unref writes to the registry, which another
// thread may be using. The two sentinels own no slot, and after closing there is no registry to
// return one to.
void EnvCore::Drop(int ref) {
  if (ref == LUA_NOREF || ref == LUA_REFNIL) return;
  std::lock_guard lock(mutex);
  if (L) dropped.push_back(ref);
}

void EnvCore::ReleaseDropped() {
  std::vector<int> batch;
  {
    // The swap keeps the lock short: Drop can go on queueing while the batch is freed, and what it
    // adds waits for the next round.
    std::lock_guard lock(mutex);
    batch.swap(dropped);
  }
  for (int ref : batch) luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

// Works for coroutines too: Lua starts each new thread's extra space as a copy of the main
// thread's.
EnvCore& CoreOf(lua_State* L) { return **static_cast<EnvCore**>(lua_getextraspace(L)); }

Ref Ref::FromStack(lua_State* L, int idx) {
  Ref r;
  if (lua_isnoneornil(L, idx)) return r;
  // luaL_ref pops what it stores, so a copy is pushed and the caller's stack stays as it was.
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
  // Either handle's state will do, and an empty side is pushed as nil. Without an open state, two
  // handles are equal only if both are empty.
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
  Function fn;
  // Protected because lua_gettable may run an __index metamethod that raises, and taking the
  // reference allocates.
  Protect(L, [&](lua_State* S) {
    Push(S);
    if (!lua_istable(S, -1)) return;
    lua_pushlstring(S, key.data(), key.size());
    lua_gettable(S, -2);
    if (lua_type(S, -1) == LUA_TFUNCTION) fn = Function(Ref::FromStack(S, -1));
  });
  return fn;
}

void Table::SetMetatable(const Table& metatable) const {
  lua_State* L = State();
  if (!L) ThrowClosed();
  StackGuard guard(L);
  Push(L);
  // An empty handle pushes nil here, which removes the table's metatable.
  metatable.Push(L);
  lua_setmetatable(L, -2);
}

Coroutine Coroutine::Create(const Function& fn) {
  lua_State* L = fn.State();
  if (!L) ThrowClosed();
  Coroutine c;
  Protect(L, [&](lua_State* S) {
    // The new thread stays on S while the function moves to its stack, where the first resume
    // finds it. The reference then keeps the thread from being collected.
    lua_State* co = lua_newthread(S);
    fn.Push(S);
    lua_xmove(S, co, 1);
    c = Coroutine(Ref::FromStack(S, -1));
  });
  return c;
}

lua_State* Coroutine::Thread() const {
  lua_State* L = State();
  if (!L) ThrowClosed();
  Push(L);
  lua_State* co = lua_tothread(L, -1);
  // The pointer outlives the pop because the registry slot still holds the thread.
  lua_pop(L, 1);
  if (!co) throw LuaError("not a coroutine");
  return co;
}

namespace {

// The error object of a failed coroutine as text, read without converting it
// in place (which would allocate on a thread no handler protects).
std::string ErrorText(lua_State* co) {
  switch (lua_type(co, -1)) {
    case LUA_TSTRING:
      return lua_tostring(co, -1);
    case LUA_TNUMBER: {
      if (lua_isinteger(co, -1)) return std::to_string(lua_tointeger(co, -1));
      char text[64];
      std::snprintf(text, sizeof text, LUA_NUMBER_FMT, lua_tonumber(co, -1));
      return text;
    }
    default:
      return "(error object is not a string)";
  }
}

}  // namespace

Coroutine::Result Coroutine::ResumeWith(int nargs) const {
  lua_State* L = State();
  lua_State* co = Thread();
  EnvCore& core = CoreOf(L);
  CallScope scope(core);
  if (core.onResume) [[unlikely]]
    core.onResume(co, core.debugData);
  int nres = 0;
  int status = lua_resume(co, L, nargs, &nres);
  if (status != LUA_OK && status != LUA_YIELD) {
    // A failed coroutine keeps its frames and has the error object on top, so the text and the
    // traceback are taken before lua_settop clears its stack.
    std::string text = ErrorText(co);
    const std::string where = status == LUA_ERRMEM ? TakeMemoryTraceback(L) : std::string();
    if (status != LUA_ERRMEM) text += NilGlobalHint(L, text);
    // Without the memory for a traceback, the message and the noted place still tell.
    try {
      Protect(L, [&](lua_State* S) {
        luaL_traceback(S, co, text.c_str(), 0);
        text = lua_tostring(S, -1);
      });
    } catch (const LuaError&) {
    }
    lua_settop(co, 0);
    throw LuaError(text + where);
  }
  Result r;
  r.finished = status == LUA_OK;
  // Moved to the caller's state to be referenced there: taking registry slots
  // allocates, and only a protected call may fail.
  Protect(L, [&](lua_State* S) {
    luaL_checkstack(S, nres, "too many results from a coroutine");
    lua_xmove(co, S, nres);
    r.values.reserve(static_cast<size_t>(nres));
    // The results are the top nres values: with a top of 3 and nres 2, the loop takes indexes 2
    // and 3. A nil becomes an empty Ref, so positions hold.
    for (int i = lua_gettop(S) - nres + 1, top = lua_gettop(S); i <= top; ++i) r.values.push_back(Ref::FromStack(S, i));
  });
  return r;
}

bool Coroutine::IsDead() const {
  if (!State()) return true;
  lua_State* co = Thread();
  // LUA_OK covers a coroutine that is unstarted, running or finished. A finished one has no frame
  // and an empty stack, which relies on ResumeWith having moved its results away.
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
  // Native frames such as yield have no current line, so the walk goes on to the first frame that
  // has one.
  for (int level = 0; lua_getstack(co, level, &ar); ++level) {
    lua_getinfo(co, "Sl", &ar);
    if (ar.currentline > 0) {
      text = std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
      break;
    }
  }
  text += message;
  // Built on L, so the coroutine's own stack is left alone.
  luaL_traceback(L, co, text.c_str(), 0);
  text = lua_tostring(L, -1);
  lua_pop(L, 1);
  throw LuaError(text);
}

std::string Coroutine::Where(int frames) const {
  if (IsDead()) return {};
  lua_State* co = Thread();
  std::string text;
  lua_Debug ar;
  int shown = 0;
  for (int level = 0; shown < frames && lua_getstack(co, level, &ar); ++level) {
    lua_getinfo(co, "Sl", &ar);
    if (ar.currentline <= 0) continue;  // native frames (coroutine.yield) say nothing here
    // Counts script lines, not levels: the first gets no separator, and skipped native frames
    // don't use up the limit.
    if (shown++) text += " < ";
    text += std::string(ar.short_src) + ":" + std::to_string(ar.currentline);
  }
  return text;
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

namespace {

// Lives in RunProtected's frame and reaches RunBody as a light userdata, which is valid because
// lua_pcall returns before that frame ends.
struct ProtectedBody {
  void (*thunk)(lua_State*, void*);
  void* body;
  std::exception_ptr failure;
};

int RunBody(lua_State* L) {
  auto* p = static_cast<ProtectedBody*>(lua_touserdata(L, 1));
  // Caught here and rethrown past lua_pcall: Lua would turn a foreign
  // exception into an error without a message.
  try {
    p->thunk(L, p->body);
  } catch (const std::exception&) {
    p->failure = std::current_exception();
  }
  return 0;
}

}  // namespace

void RunProtected(lua_State* L, void (*thunk)(lua_State*, void*), void* body, int nargs) {
  ProtectedBody p{thunk, body, nullptr};
  // As Function::Call: the handler Env keeps at index 1 when Lua is not running.
  const bool kept = lua_tocfunction(L, 1) == &TracebackHandler;
  // How many values go below the arguments. With two arguments a, b and no kept handler, the stack
  // a b handler RunBody p is rotated by 3 into handler RunBody p a b.
  const int below = kept ? 2 : 3;
  if (!kept) lua_pushcfunction(L, &TracebackHandler);
  lua_pushcfunction(L, &RunBody);
  lua_pushlightuserdata(L, &p);
  lua_rotate(L, -(nargs + below), below);  // below the arguments, without allocating
  const int handler = kept ? 1 : lua_gettop(L) - nargs - 2;
  if (int status = lua_pcall(L, nargs + 1, 0, handler); status != LUA_OK) ThrowCallError(L, status, kept ? 1 : 2);
  if (!kept) lua_pop(L, 1);
  // RunBody returns normally after catching an exception, so lua_pcall reports LUA_OK and only
  // this field tells of the failure.
  if (p.failure) std::rethrow_exception(p.failure);
}

// Expects the message handler at base + 1 with the function and arguments above it. On success the
// handler and the results stay for the caller; on failure the stack is cut back to base.
void ProtectedCall(lua_State* L, int base, int nargs, int nresults) {
  if (int status = lua_pcall(L, nargs, nresults, base + 1); status != LUA_OK) {
    const char* msg = lua_tostring(L, -1);
    std::string text = msg ? msg : "(error object is not a string)";
    if (status == LUA_ERRMEM) text += TakeMemoryTraceback(L);
    lua_settop(L, base);
    throw LuaError(text);
  }
}

void ThrowCallError(lua_State* L, int status, int pop) {
  const char* msg = lua_tostring(L, -1);
  // Copied before the pop, as the pointer belongs to the Lua string being removed.
  std::string text = msg ? msg : "(error object is not a string)";
  if (status == LUA_ERRMEM) text += TakeMemoryTraceback(L);
  lua_pop(L, pop);
  throw LuaError(text);
}

void ThrowArgumentsError(lua_State* L, int functionRef, const LuaError& e) {
  lua_Debug ar;
  lua_rawgeti(L, LUA_REGISTRYINDEX, functionRef);
  lua_getinfo(L, ">S", &ar);  // pops the function and allocates nothing
  // Only functions defined inside a chunk have a positive line here; a native one reads "a C
  // function", a whole chunk "a main function".
  std::string callee = ar.linedefined > 0
                           ? "the function defined at " + std::string(ar.short_src) + ":" + std::to_string(ar.linedefined)
                           : std::string("a ") + ar.what + " function";
  throw LuaError(std::string(e.what()) + "\n\t(while making the arguments of a call to " + callee + ")");
}

void ThrowBadResult(const ArgError& e, std::string_view what) {
  throw LuaError("bad " + std::string(what) + " from Lua: " + e.what());
}

}  // namespace bc::lua
