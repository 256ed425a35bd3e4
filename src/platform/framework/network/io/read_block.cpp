#include "platform/framework/network/io/read_block.h"

#include <new>
#include <utility>

namespace bc::framework::netio {

static_assert(sizeof(ReadBlock) <= ReadBlock::kHeader);

ReadBlock* ReadBlock::New(size_t capacity, std::shared_ptr<BlockPool> pool) {
  void* memory = ::operator new(kHeader + capacity, std::align_val_t(kHeader));
  auto* block = new (memory) ReadBlock;
  block->capacity = capacity;
  block->pool = std::move(pool);
  return block;
}

void ReadBlock::Free(ReadBlock* block) {
  block->~ReadBlock();
  ::operator delete(static_cast<void*>(block), std::align_val_t(kHeader));
}

namespace {

// The releases a thread's open scopes counted. Two blocks wait so, as a
// packet lets go of its bytes' block and then of its own memory's. Trivially
// destructible, so it needs no guard at thread exit; no scope outlives its
// thread, so nothing is left in it then.
struct Deferred {
  struct Entry {
    const ReadBlock* block;
    uint32_t count;
    void Flush() noexcept {
      if (const ReadBlock* b = std::exchange(block, nullptr)) b->ReleaseNow(std::exchange(count, 0));
    }
  };
  Entry entries[2];
  uint32_t depth;

  void Flush() noexcept {
    for (Entry& e : entries) e.Flush();
  }
  void Add(const ReadBlock* block) noexcept {
    if (entries[0].block == block) {
      ++entries[0].count;
    } else if (entries[1].block == block) {
      ++entries[1].count;
    } else {
      // The older of the two goes.
      entries[1].Flush();
      entries[1] = entries[0];
      entries[0] = Entry{block, 1};
    }
  }
};

constinit thread_local Deferred deferred{};

}  // namespace

ReleaseScope::ReleaseScope() noexcept { ++deferred.depth; }

ReleaseScope::~ReleaseScope() {
  if (--deferred.depth == 0) deferred.Flush();
}

void ReadBlock::Release() const noexcept {
  if (deferred.depth == 0) return ReleaseNow(1);
  deferred.Add(this);
}

void ReadBlock::ReleaseNow(uint32_t n) const noexcept {
  if (refs.fetch_sub(n, std::memory_order_acq_rel) != n) return;
  auto* self = const_cast<ReadBlock*>(this);
  if (!pool) return Free(self);
  auto owner = std::move(self->pool);  // a kept block holds no reference to its pool
  owner->Give(self);
}

BlockPool::~BlockPool() {
  for (ReadBlock* b : kept_) ReadBlock::Free(b);
}

ReadBlock* BlockPool::Take(size_t size) {
  if (size != kBlockSize) return ReadBlock::New(size, nullptr);
  ReadBlock* block = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!kept_.empty()) {
      block = kept_.back();
      kept_.pop_back();
    }
  }
  if (!block) return ReadBlock::New(kBlockSize, shared_from_this());
  block->refs.store(1, std::memory_order_relaxed);
  block->pool = shared_from_this();
  return block;
}

void BlockPool::Give(ReadBlock* block) {
  {
    std::lock_guard lock(mutex_);
    if (kept_.size() < kMaxKept) {
      kept_.push_back(block);
      return;
    }
  }
  ReadBlock::Free(block);
}

void BlockPool::Trim(size_t keep) {
  std::vector<ReadBlock*> dropped;
  {
    std::lock_guard lock(mutex_);
    while (kept_.size() > keep) {
      dropped.push_back(kept_.back());
      kept_.pop_back();
    }
  }
  for (ReadBlock* b : dropped) ReadBlock::Free(b);
}

size_t BlockPool::KeptBytes() {
  std::lock_guard lock(mutex_);
  return kept_.size() * (ReadBlock::kHeader + kBlockSize);
}

}  // namespace bc::framework::netio
