// What decoded messages hold outside the Lua allocator, charged to the state.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/lua/pb/binding_internal.h"
#include "platform/lua/runtime/lua_memory.h"

namespace bc::lua::pb {
namespace {

constexpr size_t kStepBytes = 64u << 10;

}  // namespace

Tree::~Tree() {
  if (chargedTo) UnchargeMemory(chargedTo, charged);
}

void ChargeTree(lua_State* L, Tree& tree) {
  const size_t now = tree.root ? tree.root->SpaceUsedLong() : 0;
  // The main thread: the tree may outlive the coroutine that made it.
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
  lua_State* main = lua_tothread(L, -1);
  lua_pop(L, 1);
  if (now <= tree.charged) {
    if (tree.chargedTo) UnchargeMemory(tree.chargedTo, tree.charged - now);
    tree.charged = now;
    return;
  }
  const size_t more = now - tree.charged;
  if (!ChargeMemory(main, more)) {
    // Lua's collector does not see these bytes, so garbage messages may still
    // hold charges that a collection gives back.
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (!ChargeMemory(main, more))
      throw std::runtime_error("not enough memory: a " + ScriptName(L, tree.root->GetDescriptor()) + " of " +
                               std::to_string(now) + " bytes goes over the script memory limit (" +
                               std::to_string(MemoryLimit(main) >> 20) + " MiB)");
  }
  tree.chargedTo = main;
  tree.charged = now;
  // Paces the collector with what it cannot see, so large garbage messages
  // go before the limit is reached; small ones are paced by their userdata.
  if (more >= kStepBytes) lua_gc(L, LUA_GCSTEP, static_cast<int>(std::min<size_t>(more >> 10, 1 << 20)));
}

}  // namespace bc::lua::pb
