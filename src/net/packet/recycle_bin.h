#pragma once
// Keeps freed objects of one type for reuse, across threads. The channel's
// I/O thread makes packets and the main thread frees them; each thread keeps
// a chunk of its own, and full chunks change hands under one lock, so a
// packet costs no lock and no allocator call on either side.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/framework/network/channel_helper.h"

namespace bc::net {

// Starts moving the memory an object owns into this thread's cache.
inline void PrefetchForWrite(const std::vector<uint8_t>& v) {
  if (v.capacity() == 0) return;
  bc::framework::PrefetchForWrite(v.data());
  bc::framework::PrefetchForWrite(v.data() + v.capacity() - 1);
}
template <class T>
void PrefetchForWrite(const T&) {}

template <class T>
class RecycleBin {
 public:
  static constexpr size_t kChunk = 256;
  // Chunks kept between threads. With each thread's two chunks this bounds
  // what the bin holds; anything given beyond it is destroyed.
  static constexpr size_t kMaxChunks = 32;
  static constexpr size_t kPrefetchAhead = 16;

  // Moves a kept object into `out`; false when there is none.
  static bool Take(T& out) {
    Local* local = Mine();
    if (!local) return false;
    if (local->take.empty() && !Shared().Pop(local->take)) {
      if (local->give.empty()) return false;
      local->take.swap(local->give);
    }
    out = std::move(local->take.back());
    local->take.pop_back();
    // What is taken was last touched by another thread; asking for the
    // memory a few takes ahead lets that transfer overlap the work between.
    if (local->take.size() > kPrefetchAhead) PrefetchForWrite(local->take[local->take.size() - 1 - kPrefetchAhead]);
    return true;
  }

  // Keeps `item`, moving from it. On a thread that is exiting it is left
  // alone, and the caller's copy is destroyed as usual.
  static void Give(T&& item) {
    Local* local = Mine();
    if (!local) return;
    local->give.push_back(std::move(item));
    if (local->give.size() >= kChunk) Shared().Push(local->give);
  }

  // Objects kept between threads, for tests and diagnostics.
  static size_t SharedCount() { return Shared().Count(); }

 private:
  struct Store {
    std::mutex mutex;
    std::vector<std::vector<T>> chunks;
    std::vector<std::vector<T>> spare;  // emptied chunks, kept for their capacity

    // `into` is empty; it receives a full chunk.
    bool Pop(std::vector<T>& into) {
      std::lock_guard lock(mutex);
      if (chunks.empty()) return false;
      into.swap(chunks.back());
      spare.push_back(std::move(chunks.back()));
      chunks.pop_back();
      return true;
    }
    // Takes what `from` holds and leaves it empty.
    void Push(std::vector<T>& from) {
      std::vector<T> dropped;
      {
        std::lock_guard lock(mutex);
        if (chunks.size() < kMaxChunks) {
          std::vector<T> chunk;
          if (!spare.empty()) {
            chunk = std::move(spare.back());
            spare.pop_back();
          }
          chunk.swap(from);
          chunks.push_back(std::move(chunk));
        } else {
          dropped.swap(from);
        }
      }
      from.clear();
      from.reserve(kChunk);
      // `dropped` is destroyed here, outside the lock.
    }
    size_t Count() {
      std::lock_guard lock(mutex);
      size_t n = 0;
      for (const auto& c : chunks) n += c.size();
      return n;
    }
  };

  struct Local {
    explicit Local(bool& gone) : gone(gone) {
      take.reserve(kChunk);
      give.reserve(kChunk);
    }
    ~Local() {
      if (!take.empty()) Shared().Push(take);
      if (!give.empty()) Shared().Push(give);
      gone = true;
    }
    bool& gone;
    std::vector<T> take;
    std::vector<T> give;
  };

  // Never destroyed: threads may still give back while the process exits.
  static Store& Shared() {
    static Store* store = new Store;
    return *store;
  }

  static Local* Mine() {
    thread_local bool gone = false;  // trivially destructible, so readable after `local` is gone
    if (gone) return nullptr;
    thread_local Local local(gone);
    return &local;
  }
};

// Blocks start on a cache line of their own: the thread that fills a packet
// and the one that reads it then share no line with a neighbouring packet.
inline constexpr size_t kBlockAlignment = 64;

// Raw memory for one object of `Size` bytes, freed unless handed on.
template <size_t Size>
class RawBlock {
 public:
  static void* Allocate() { return ::operator new(Size, std::align_val_t(kBlockAlignment)); }

  RawBlock() = default;
  explicit RawBlock(void* p) : p_(p) {}
  RawBlock(RawBlock&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  RawBlock& operator=(RawBlock&& other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~RawBlock() {
    if (p_) ::operator delete(p_, std::align_val_t(kBlockAlignment));
  }
  void* Release() { return std::exchange(p_, nullptr); }
  friend void PrefetchForWrite(const RawBlock& b) { bc::framework::PrefetchForWrite(b.p_); }

 private:
  void* p_ = nullptr;
};

// An allocator for std::allocate_shared whose blocks are kept in a RecycleBin.
template <class T>
struct RecyclingAllocator {
  using value_type = T;
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  RecyclingAllocator() = default;
  template <class U>
  RecyclingAllocator(const RecyclingAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
    RawBlock<sizeof(T)> block;
    if (RecycleBin<RawBlock<sizeof(T)>>::Take(block)) return static_cast<T*>(block.Release());
    return static_cast<T*>(RawBlock<sizeof(T)>::Allocate());
  }
  void deallocate(T* p, size_t n) {
    if (n != 1) return ::operator delete(p);
    RecycleBin<RawBlock<sizeof(T)>>::Give(RawBlock<sizeof(T)>(p));
  }

  template <class U>
  bool operator==(const RecyclingAllocator<U>&) const {
    return true;
  }
};

}  // namespace bc::net
