#pragma once
// The small blocks of one Lua state, carved from larger chunks without a
// header each: Lua tells the size of every block it frees or resizes, so
// none need be stored, and most of its objects are a few dozen bytes, where
// the allocator's own header and rounding would add a quarter again.
#include <cstddef>

namespace bc::lua {

class SmallBlocks {
 public:
  static constexpr size_t kLargest = 256;  // larger blocks go to the allocator

  SmallBlocks() = default;
  ~SmallBlocks();
  SmallBlocks(const SmallBlocks&) = delete;
  SmallBlocks& operator=(const SmallBlocks&) = delete;

  // `size` is 1 to kLargest; nullptr when no memory is left.
  void* Take(size_t size);
  // `size` as it was taken.
  void Give(void* block, size_t size);
  // Whether blocks of these sizes are the same slot.
  static bool SameSlot(size_t a, size_t b) { return Slot(a) == Slot(b); }

 private:
  // Blocks are aligned as malloc's are, as Lua's allocator must give them:
  // userdata memory holds native objects of any alignment.
  static constexpr size_t kGrain = alignof(std::max_align_t);
  static constexpr size_t kSlots = kLargest / kGrain;
  static constexpr size_t kChunk = 4 * 1024;
  static size_t Slot(size_t size) { return (size + kGrain - 1) / kGrain - 1; }

  struct Free {
    Free* next;
  };
  struct Chunk {
    Chunk* next;
  };
  Free* free_[kSlots] = {};
  Chunk* chunks_ = nullptr;
  char* fresh_ = nullptr;  // the unused end of the newest chunk
  size_t freshLeft_ = 0;
};

}  // namespace bc::lua
