#pragma once
// Read blocks: the memory a connection reads into and builds packets in,
// shared by reference with the packets that view it, and the pools that
// keep standard-size blocks for the next reads.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/framework/network/channel_helper.h"

namespace bc::framework::netio {

class BlockPool;

// The connection holds one reference while it reads into a block, each body
// viewing it one more, so it is never written where a packet may still look.
// The last release hands it back to its pool (blocks of the standard size)
// or frees it.
struct ReadBlock final : BytesOwner {
  static ReadBlock* New(size_t capacity, std::shared_ptr<BlockPool> pool);
  static void Free(ReadBlock* block);
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + kHeader; }
  void Retain() const noexcept override { refs.fetch_add(1, std::memory_order_relaxed); }
  // Counted on this thread while a ReleaseScope is open here, else at once.
  void Release() const noexcept override;
  void ReleaseNow(uint32_t n) const noexcept;
  // Only the connection's reference is left: no packet views these bytes.
  bool Exclusive() const { return refs.load(std::memory_order_acquire) == 1; }

  static constexpr size_t kHeader = 64;  // the bytes start on a cache line of their own
  mutable std::atomic<uint32_t> refs{1};
  size_t capacity = 0;
  std::shared_ptr<BlockPool> pool;  // null while kept in the pool, and for odd sizes
};

// While one is open on a thread, the releases made there are counted per
// block and handed over when the outermost scope closes: a channel's Update
// letting go of the packets of a read one after another changes each shared
// count once, not once per packet (an atomic operation there waits for every
// store before it). Outside any scope a release is handed over at once, so
// no thread holds back a block it let go of.
class ReleaseScope {
 public:
  ReleaseScope() noexcept;
  ~ReleaseScope();
  ReleaseScope(const ReleaseScope&) = delete;
  ReleaseScope& operator=(const ReleaseScope&) = delete;
};

// Standard-size blocks whose packets are all gone, kept for the next reads.
// Any thread gives back; the I/O thread takes.
class BlockPool : public std::enable_shared_from_this<BlockPool> {
 public:
  static constexpr size_t kBlockSize = 64 * 1024;
  // A connection's first blocks. Most carry a few small packets a second, and
  // a load run holds thousands of them: a full-size block each would be most
  // of a client's memory. A connection whose reads fill its block doubles it.
  static constexpr size_t kFirstBlockSize = 4 * 1024;
  BlockPool() { kept_.reserve(kMaxKept); }  // Give, called from releases, never allocates
  ~BlockPool();
  // Only full-size blocks are kept; smaller ones go back to the allocator.
  ReadBlock* Take(size_t size = kBlockSize);
  void Give(ReadBlock* block);
  // Frees kept blocks beyond `keep`.
  void Trim(size_t keep);
  size_t KeptBytes();

 private:
  // Enough to read on while the main thread works through a large inbox
  // without asking the allocator for blocks (which returns their pages to
  // the system and faults them in again); trimmed once the channel is idle.
  static constexpr size_t kMaxKept = 64;
  std::mutex mutex_;
  std::vector<ReadBlock*> kept_;
};

}  // namespace bc::framework::netio
