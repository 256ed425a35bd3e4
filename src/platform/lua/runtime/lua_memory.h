#pragma once
#include <cstddef>
#include <string>

struct lua_State;

namespace bc::lua {

// Lua states whose allocations are counted against a limit: a script that
// keeps allocating gets Lua's "not enough memory" error, with its traceback,
// instead of growing until the machine kills a process.
lua_State* NewLimitedState();
// Frees the state and its counter.
void CloseLimitedState(lua_State* L);

// The limit a new state starts with (1024 MiB unless set).
size_t DefaultMemoryLimit();
void SetDefaultMemoryLimit(size_t bytes);

void SetMemoryLimit(lua_State* L, size_t bytes);
size_t MemoryLimit(lua_State* L);
size_t MemoryInUse(lua_State* L);

// Native memory that Lua objects hold (decoded messages) counted against the
// same limit, so what a script keeps cannot grow the process past it. False,
// with nothing charged, when the charge would go over the limit.
bool ChargeMemory(lua_State* L, size_t bytes);
void UnchargeMemory(lua_State* L, size_t bytes);

// For a call that failed with a memory error: the stack as it was when memory
// ran out ("" when nothing was noted); forgotten once taken.
std::string TakeMemoryTraceback(lua_State* L);

}  // namespace bc::lua
