// A Lua state's small blocks: every block is its own bytes until given back,
// given-back blocks serve the next of their size, and a state whose objects
// move between small and large sizes keeps their contents and its count.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "platform/lua/lua_binding.h"
#include "platform/lua/runtime/lua_memory.h"
#include "platform/lua/runtime/lua_small_blocks.h"

namespace {

using bc::lua::SmallBlocks;

TEST(SmallBlocks, BlocksNeverOverlapAndGivenBackOnesServeTheirSizeAgain) {
  SmallBlocks blocks;
  struct Taken {
    unsigned char* at;
    size_t size;
  };
  std::vector<Taken> taken;
  // Several chunks' worth, every size: each filled with a pattern of its own.
  for (int round = 0; round < 6; ++round)
    for (size_t size = 1; size <= SmallBlocks::kLargest; ++size) {
      auto* at = static_cast<unsigned char*>(blocks.Take(size));
      ASSERT_NE(at, nullptr);
      // As malloc's: userdata memory holds native objects of any alignment.
      ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % alignof(std::max_align_t), 0u) << size;
      std::memset(at, static_cast<int>(taken.size() & 0xFF), size);
      taken.push_back({at, size});
    }
  for (size_t i = 0; i < taken.size(); ++i)
    for (size_t k = 0; k < taken[i].size; ++k) ASSERT_EQ(taken[i].at[k], i & 0xFF) << i;

  // Given back, a block is the next one of its slot, and not of another's.
  blocks.Give(taken[40].at, taken[40].size);  // 41 bytes: the slot of 33 to 48
  EXPECT_NE(blocks.Take(8), taken[40].at);
  EXPECT_EQ(blocks.Take(48), taken[40].at);
  EXPECT_TRUE(SmallBlocks::SameSlot(33, 48));
  EXPECT_FALSE(SmallBlocks::SameSlot(48, 49));
}

TEST(SmallBlocks, ObjectsMovingBetweenSmallAndLargeKeepTheirContentsAndCount) {
  bc::lua::Env env;
  const size_t before = bc::lua::MemoryInUse(env.State());
  // Tables growing from a few slots past the small sizes and shrinking back,
  // strings of every length across the boundary, in several rounds of garbage.
  const char* script = R"(
    for round = 1, 3 do
      local t = {}
      for i = 1, 600 do t[i] = i * round end
      for i = 1, 600 do assert(t[i] == i * round) end
      for i = 600, 3, -1 do t[i] = nil end
      collectgarbage()
      t.k = 'v'
      assert(t[1] == round and t[2] == 2 * round and t.k == 'v')
      local parts = {}
      for n = 1, 400 do parts[n] = string.rep(string.char(65 + n % 26), n) end
      for n = 1, 400 do assert(#parts[n] == n and parts[n]:byte(n) == 65 + n % 26) end
      local h = {}
      for n = 1, 300 do h['key' .. n] = n end
      for n = 1, 300 do assert(h['key' .. n] == n) end
    end
    collectgarbage()
    return 'ok')";
  EXPECT_EQ(env.DoString(script).at(0).As<std::string>(), "ok");
  env.DoString("collectgarbage() collectgarbage()");
  // What the script made is gone again from the count, within what Lua keeps itself.
  EXPECT_LT(bc::lua::MemoryInUse(env.State()), before + 16 * 1024);
}

}  // namespace
