#include "platform/engine/threading/client_context.h"

#include <atomic>
#include <string>

#include "platform/engine/threading/frame_thread.h"

namespace bc::engine {
namespace {
std::atomic<size_t> g_nextSlot{0};

std::string Client(const ClientContext& c) { return "client " + std::to_string(c.Number()); }
}  // namespace

ClientContext::~ClientContext() {
  // Newest first: a value made later may refer to one made before it. This
  // context is current meanwhile, so a value's destructor that reaches a
  // client-local value reaches this client's (one made anew goes too).
  {
    Scope in(*this);
    while (!order_.empty()) {
      Entry& e = chunks_[order_.back() / kChunkSize].load(std::memory_order_relaxed)[order_.back() % kChunkSize];
      order_.pop_back();
      void* value = e.value.exchange(nullptr, std::memory_order_relaxed);
      e.drop(value);
    }
  }
  // After the values: one may own what work was handed to (an SDK's timer),
  // and gives that work back as it goes. Work still pinned now would run, or
  // at least end, on a client that is gone.
  if (const size_t left = Outstanding(); left != 0)
    BreakThreadRule("bc::engine::ClientContext: " + Client(*this) + " destroyed while " + std::to_string(left) +
                    " piece(s) of work handed to other threads are outstanding");
  for (auto& chunk : chunks_) delete[] chunk.load(std::memory_order_relaxed);
}

size_t ClientContext::NewSlot() {
  const size_t slot = g_nextSlot.fetch_add(1, std::memory_order_relaxed);
  if (slot >= kChunkSize * kChunks)
    BreakThreadRule("bc::engine::ClientLocal: more than " + std::to_string(kChunkSize * kChunks) +
                    " client-local values; raise ClientContext::kChunks");
  return slot;
}

void* ClientContext::Make(size_t slot, void* (*make)(), void (*drop)(void*), const std::type_info& type) {
  // A thread working for the client would race the frame thread making another value.
  if (this != &Process() && !OnFrameThread())
    BreakThreadRule("bc::engine::ClientContext: a value of " + Demangled(type.name()) + " of " + Client(*this) +
                    " made outside its frame thread (a thread working for a client may read its values, never make "
                    "them)");
  void* value = make();  // first: a value's constructor may ask for others
  auto& slotChunk = chunks_[slot / kChunkSize];
  Entry* chunk = slotChunk.load(std::memory_order_relaxed);
  if (!chunk) {
    chunk = new Entry[kChunkSize];
    slotChunk.store(chunk, std::memory_order_release);
  }
  chunk[slot % kChunkSize].drop = drop;
  chunk[slot % kChunkSize].value.store(value, std::memory_order_release);
  order_.push_back(slot);
  return value;
}

void ClientContext::NoPin() {
  BreakThreadRule("bc::engine::ClientContext::WorkScope: opened with an empty pin (given back or moved from)");
}

void ClientContext::EnterFrame() {
  const auto me = std::this_thread::get_id();
  std::thread::id owner;
  if (!frameThread_.compare_exchange_strong(owner, me, std::memory_order_acquire) && owner != me)
    BreakThreadRule("bc::engine::ClientContext::Scope: " + Client(*this) +
                    "'s frame scope opened on a second thread while another is inside it");
  ++frameDepth_;
}

void ClientContext::LeaveFrame() {
  if (--frameDepth_ == 0) frameThread_.store(std::thread::id(), std::memory_order_release);
}

}  // namespace bc::engine
