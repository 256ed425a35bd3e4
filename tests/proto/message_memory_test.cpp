// Decoded messages hold their memory outside the Lua allocator: a script that
// keeps them must still meet the machine's memory limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <string>

#include "game.pb.h"
#include "platform/lua/runtime/lua_memory.h"
#include "proto_lua_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define BC_HEAP_FROM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BC_HEAP_FROM_ASAN 1
#endif
#endif
#ifdef BC_HEAP_FROM_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();  // the ASan runtime's
#endif

namespace {

using ::testing::HasSubstr;

// About 1 MiB on the wire, more once decoded.
std::string RankBoardPayload() {
  ptm::RankBoardResp board;
  for (int i = 0; i < 2000; ++i) {
    auto* item = board.add_items();
    item->set_index(i);
    item->set_money(i * 10);
    item->set_username(std::string(500, static_cast<char>('a' + i % 26)));
    item->set_entityid(1000 + i);
  }
  return board.SerializeAsString();
}

// What the process's heap holds in live blocks: unlike the resident size, not
// what the allocator keeps of freed ones (or, under ASan, quarantines).
size_t HeapBytesInUse() {
#ifdef BC_HEAP_FROM_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

class MessageMemoryTest : public ProtoLua {
 protected:
  void SetUp() override {
    ProtoLua::SetUp();
    env.Globals().Set("payload", payload_);
    bc::lua::SetMemoryLimit(env.State(), kLimit);
  }
  static constexpr size_t kLimit = 32u << 20;
  const std::string payload_ = RankBoardPayload();
};

TEST_F(MessageMemoryTest, KeptMessagesBeyondTheLimitAreRefusedWithNotEnoughMemory) {
  struct Case {
    const char* what;
    const char* code;  // keeps growing what it holds; stops itself after about 150 MiB
  } cases[] = {
      {"parsed", "for i = 1, 100 do kept[i] = Ptm.RankBoardResp.Parser:ParseFrom(payload) end"},
      {"cloned", "local m = Ptm.RankBoardResp.Parser:ParseFrom(payload) for i = 1, 100 do kept[i] = m:Clone() end"},
      {"merged into one", "local m = Ptm.RankBoardResp() kept[1] = m for i = 1, 100 do m:MergeFrom(payload) end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env.DoString("kept = {} collectgarbage()");
    const size_t heapBefore = HeapBytesInUse();
    std::string error = ErrorOf(c.code);
    EXPECT_THAT(error, HasSubstr("not enough memory"));
    EXPECT_THAT(error, HasSubstr("Ptm.RankBoardResp"));
    EXPECT_LE(bc::lua::MemoryInUse(env.State()), kLimit);
    // Without the charge the process grows by 150 MiB here.
    EXPECT_LT(HeapBytesInUse(), heapBefore + kLimit + (16u << 20));
    // What was kept before the refusal is whole.
    EXPECT_GT(Eval<int>("return #kept[1].Items"), 0);
  }
}

TEST_F(MessageMemoryTest, ACollectedMessageGivesItsChargeBack) {
  env.DoString("collectgarbage()");
  const size_t before = bc::lua::MemoryInUse(env.State());
  env.DoString("kept = {} for i = 1, 8 do kept[i] = Ptm.RankBoardResp.Parser:ParseFrom(payload) end");
  const size_t holding = bc::lua::MemoryInUse(env.State());
  EXPECT_GT(holding, before + 8 * payload_.size());
  // A part of a message keeps the whole tree, and its charge, alive.
  env.DoString("item = kept[3].Items[1] kept = nil collectgarbage()");
  EXPECT_GT(bc::lua::MemoryInUse(env.State()), before + payload_.size());
  EXPECT_LT(bc::lua::MemoryInUse(env.State()), before + 2 * payload_.size());
  EXPECT_EQ(Eval<int>("return item.Index"), 0);
  env.DoString("item = nil collectgarbage()");
  EXPECT_LT(bc::lua::MemoryInUse(env.State()), before + (64u << 10));
}

}  // namespace
