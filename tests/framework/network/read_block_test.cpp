// Read blocks handed back to their pools: a release reaches its block at once
// on any thread outside a channel's Update, and inside one by the time the
// Update ends, however many blocks and pools it let go of.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/framework/network/io/read_block.h"

namespace bc::test {
namespace {

using framework::netio::BlockPool;
using framework::netio::ReadBlock;
using framework::netio::ReleaseScope;

constexpr size_t kKeptBlock = ReadBlock::kHeader + BlockPool::kBlockSize;

// A block as a connection leaves it for a packet: the packet's view the only reference.
ReadBlock* ViewedBlock(BlockPool& pool) {
  ReadBlock* block = pool.Take();
  block->Retain();
  block->ReleaseNow(1);
  return block;
}

TEST(ReadBlockRelease, OutsideAnUpdateTheLastReleaseHandsTheBlockBackAtOnce) {
  struct Case {
    const char* name;
    std::function<void(const std::function<void()>&)> onThread;
  };
  const Case cases[] = {
      // A frame thread letting go of a packet it kept past its channel's Update.
      {"the frame thread", [](const std::function<void()>& fn) { fn(); }},
      // A thread that never updates a channel (a worker a packet was handed to).
      {"another thread", [](const std::function<void()>& fn) { std::thread(fn).join(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pool = std::make_shared<BlockPool>();
    ReadBlock* block = ViewedBlock(*pool);
    size_t keptWhileThreadRuns = 0;
    // Checked on the releasing thread itself, before it could hand anything over on its way out.
    c.onThread([&] {
      block->Release();
      keptWhileThreadRuns = pool->KeptBytes();
    });
    EXPECT_EQ(keptWhileThreadRuns, kKeptBlock);
  }
}

TEST(ReadBlockRelease, AnUpdateHandsBackEveryBlockItLetGoOfWhenItEnds) {
  // Two channels' pools, three blocks: more than the releases kept apart per
  // thread, interleaved, each viewed several times, one scope nested.
  auto first = std::make_shared<BlockPool>();
  auto second = std::make_shared<BlockPool>();
  std::vector<ReadBlock*> blocks{ViewedBlock(*first), ViewedBlock(*second), ViewedBlock(*first)};
  for (ReadBlock* b : blocks)
    for (int i = 0; i < 4; ++i) b->Retain();
  {
    ReleaseScope update;
    for (int round = 0; round < 5; ++round) {
      ReleaseScope handler;
      for (ReadBlock* b : blocks) b->Release();
    }
  }
  EXPECT_EQ(first->KeptBytes(), 2 * kKeptBlock);
  EXPECT_EQ(second->KeptBytes(), kKeptBlock);
}

TEST(ReadBlockRelease, ABlockStillViewedStaysOutOfItsPool) {
  auto pool = std::make_shared<BlockPool>();
  ReadBlock* block = ViewedBlock(*pool);
  block->Retain();
  {
    ReleaseScope update;
    block->Release();
  }
  EXPECT_EQ(pool->KeptBytes(), 0u);
  block->Release();
  EXPECT_EQ(pool->KeptBytes(), kKeptBlock);
}

}  // namespace
}  // namespace bc::test
