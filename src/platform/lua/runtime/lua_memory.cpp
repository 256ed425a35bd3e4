#include "platform/lua/runtime/lua_memory.h"

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "platform/lua/runtime/lua_small_blocks.h"

namespace bc::lua {
namespace {

struct Budget {
  size_t used = 0;
  size_t limit = 0;
  lua_State* L = nullptr;
  SmallBlocks small{};
  // Where the script stood when memory first ran out: Lua calls no message
  // handler for memory errors, so the traceback is taken here, without
  // allocating, and added to the error by the call that failed.
  char where[1024] = {};
};

void NoteWhere(Budget& b) {
  if (!b.L || b.where[0]) return;
  size_t n = 0;
  lua_Debug ar;
  for (int level = 0; level < 12 && lua_getstack(b.L, level, &ar); ++level) {
    if (!lua_getinfo(b.L, "Sl", &ar) || ar.currentline <= 0) continue;
    int w = std::snprintf(b.where + n, sizeof b.where - n, "\n\t%s:%d:", ar.short_src, ar.currentline);
    if (w < 0 || size_t(w) >= sizeof b.where - n) break;
    n += size_t(w);
  }
  if (n == 0) std::snprintf(b.where, sizeof b.where, "\n\t(no Lua function was running)");
}

std::atomic<size_t> g_defaultLimit{size_t(1024) << 20};

// Only growth is refused: Lua must always be able to free and shrink.
void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* b = static_cast<Budget*>(ud);
  const size_t old = ptr ? osize : 0;  // without a block, osize names the kind of object
  constexpr size_t kSmall = SmallBlocks::kLargest;
  if (nsize == 0) {
    if (old > kSmall) std::free(ptr);
    else if (ptr) b->small.Give(ptr, old);
    b->used -= old;
    return nullptr;
  }
  if (nsize > old && (b->used > b->limit || nsize - old > b->limit - b->used)) {
    NoteWhere(*b);
    return nullptr;
  }
  void* p;
  if (old > kSmall && nsize > kSmall) {
    p = std::realloc(ptr, nsize);
  } else if (ptr && old <= kSmall && nsize <= kSmall && SmallBlocks::SameSlot(old, nsize)) {
    p = ptr;
  } else {
    // Between a small block and another, or the allocator's: moved.
    p = nsize > kSmall ? std::malloc(nsize) : b->small.Take(nsize);
    if (p && ptr) {
      std::memcpy(p, ptr, old < nsize ? old : nsize);
      if (old > kSmall) std::free(ptr);
      else b->small.Give(ptr, old);
    }
  }
  if (p) b->used = b->used - old + nsize;
  return p;
}

Budget g_unlimited{0, SIZE_MAX};

Budget* BudgetOf(lua_State* L) {
  if (lua_getallocf(L, nullptr) != &Allocate) return &g_unlimited;  // a state made elsewhere
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  return static_cast<Budget*>(ud);
}

}  // namespace

lua_State* NewLimitedState() {
  auto* b = new Budget{0, g_defaultLimit.load()};
  lua_State* L = lua_newstate(&Allocate, b);
  if (!L) {
    delete b;
    return nullptr;
  }
  b->L = L;
  // As luaL_newstate does: errors outside any protected call are reported.
  lua_atpanic(L, [](lua_State* S) -> int {
    const char* msg = lua_tostring(S, -1);
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", msg ? msg : "error object is not a string");
    return 0;
  });
  return L;
}

void CloseLimitedState(lua_State* L) {
  Budget* b = BudgetOf(L);
  lua_close(L);
  delete b;
}

size_t DefaultMemoryLimit() { return g_defaultLimit.load(); }
void SetDefaultMemoryLimit(size_t bytes) { g_defaultLimit = bytes; }

void SetMemoryLimit(lua_State* L, size_t bytes) { BudgetOf(L)->limit = bytes; }
size_t MemoryLimit(lua_State* L) { return BudgetOf(L)->limit; }
size_t MemoryInUse(lua_State* L) { return BudgetOf(L)->used; }

// A state made elsewhere counts nothing: the one unlimited budget is shared.
bool ChargeMemory(lua_State* L, size_t bytes) {
  Budget* b = BudgetOf(L);
  if (b == &g_unlimited) return true;
  if (b->used > b->limit || bytes > b->limit - b->used) return false;
  b->used += bytes;
  return true;
}

void UnchargeMemory(lua_State* L, size_t bytes) {
  Budget* b = BudgetOf(L);
  if (b != &g_unlimited) b->used -= bytes;
}

std::string TakeMemoryTraceback(lua_State* L) {
  Budget* b = BudgetOf(L);
  if (!b->where[0]) return {};
  std::string text = std::string("\nstack traceback (where the memory ran out, limit ") +
                     std::to_string(b->limit >> 20) + " MiB):" + b->where;
  b->where[0] = 0;
  return text;
}

}  // namespace bc::lua
