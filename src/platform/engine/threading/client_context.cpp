#include "platform/engine/threading/client_context.h"

#include <atomic>

namespace bc::engine {
namespace {
std::atomic<size_t> g_nextSlot{0};
}

ClientContext::~ClientContext() {
  // Newest first: a value made later may refer to one made before it. This
  // context is current meanwhile, so a value's destructor that reaches a
  // client-local value reaches this client's (one made anew goes too).
  Scope in(*this);
  while (!order_.empty()) {
    Entry& e = values_[order_.back()];
    order_.pop_back();
    void* value = std::exchange(e.value, nullptr);
    e.drop(value);
  }
}

size_t ClientContext::NewSlot() { return g_nextSlot.fetch_add(1, std::memory_order_relaxed); }

void* ClientContext::Make(size_t slot, void* (*make)(), void (*drop)(void*)) {
  void* value = make();  // first: a value's constructor may ask for others
  if (slot >= values_.size()) values_.resize(slot + 1);
  values_[slot] = {value, drop};
  order_.push_back(slot);
  return value;
}

}  // namespace bc::engine
