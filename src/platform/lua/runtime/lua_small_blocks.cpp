/*
 * Serves small blocks from one free list per slot size, and cuts new ones from a chunk when that
 * list is empty. Returned blocks go back on their list; chunks are freed only by the destructor.
 */
#include "platform/lua/runtime/lua_small_blocks.h"

#include <cstdlib>

namespace bc::lua {

SmallBlocks::~SmallBlocks() {
  while (Chunk* c = chunks_) {
    chunks_ = c->next;
    std::free(c);
  }
}

void* SmallBlocks::Take(size_t size) {
  const size_t slot = Slot(size);
  if (Free* f = free_[slot]) {
    free_[slot] = f->next;
    return f;
  }
  const size_t bytes = (slot + 1) * kGrain;
  if (freshLeft_ < bytes) {
    // The old chunk's end serves smaller blocks later.
    while (freshLeft_ >= kGrain) {
      const size_t fit = freshLeft_ < kLargest ? freshLeft_ : kLargest;
      Give(fresh_, fit);
      fresh_ += fit;
      freshLeft_ -= fit;
    }
    auto* c = static_cast<Chunk*>(std::malloc(kChunk));
    if (!c) return nullptr;
    c->next = chunks_;
    chunks_ = c;
    // The first kGrain bytes hold the link to the next chunk, so blocks start after them.
    fresh_ = reinterpret_cast<char*>(c) + kGrain;
    freshLeft_ = kChunk - kGrain;
  }
  void* block = fresh_;
  fresh_ += bytes;
  freshLeft_ -= bytes;
  return block;
}

void SmallBlocks::Give(void* block, size_t size) {
  auto* f = static_cast<Free*>(block);
  const size_t slot = Slot(size);
  f->next = free_[slot];
  free_[slot] = f;
}

}  // namespace bc::lua
