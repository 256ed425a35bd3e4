/*
 * Queues what each read produced, one vector per read, and hands the lot to the frame thread in a
 * single swap. Emptied vectors travel back through GiveSpare to TakeSpare, so their capacity
 * serves later reads. The queued counts also throttle reading: a Push that reaches a limit parks
 * its connection, which TakeResumable returns once TakeAll has reset the counts or SetLimits has
 * raised the limits.
 */
#include "platform/framework/network/io/inbox.h"

#include <utility>

#include "platform/framework/network/io/connection.h"

namespace bc::framework::netio {

Inbound Error(uint64_t generation, NetworkErrorCode code, std::string message, int32_t socketError) {
  Inbound item = Event(Inbound::Kind::Error, generation);
  item.detail = std::make_unique<Inbound::Detail>();
  item.detail->code = code;
  item.detail->message = std::move(message);
  item.detail->socketError = socketError;
  return item;
}

Inbound CustomError(uint64_t generation, CustomErrorData custom) {
  Inbound item = Event(Inbound::Kind::CustomError, generation);
  item.detail = std::make_unique<Inbound::Detail>();
  item.detail->custom = std::move(custom);
  return item;
}

std::vector<Inbound> Inbox::TakeSpare() {
  std::lock_guard lock(mutex_);
  if (spare_.empty()) return {};
  std::vector<Inbound> v = std::move(spare_.back());
  spare_.pop_back();
  return v;
}

bool Inbox::Push(std::vector<Inbound>& items, size_t packets, size_t bytes, const std::shared_ptr<Connection>& from,
                 Clock::time_point readAt) {
  bool pause = false;
  {
    std::lock_guard lock(mutex_);
    // A read that completes no packet adds no batch and no time, which keeps the two lists aligned
    // by index.
    if (!items.empty()) {
      batches_.push_back(std::move(items));
      readAt_.push_back(readAt);
    }
    queuedPackets_ += packets;
    queuedBytes_ += bytes;
    // Tested after adding, so a read is kept whole: with a limit of 100 packets, 90 queued and 15
    // new, all 105 stay and reading pauses. A limit of 0 always counts as reached.
    pause = from && OverLimit();
    if (pause) {
      paused_ = from;
      isPaused_.store(true, std::memory_order_release);
    }
    ready_.store(true, std::memory_order_release);
  }
  // Whatever is left (an empty vector's capacity) goes here, outside the lock.
  std::vector<Inbound>().swap(items);
  return pause;
}

void Inbox::SetLimits(size_t packets, size_t bytes) {
  std::lock_guard lock(mutex_);
  limitPackets_ = packets;
  limitBytes_ = bytes;
}

bool Inbox::TakeAll(Batches& into, ReadTimes& readAt) {
  if (!ready_.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(mutex_);
  into.swap(batches_);
  // Cleared first, or the caller's old times would be swapped into the queue.
  readAt.clear();
  readAt.swap(readAt_);
  queuedPackets_ = queuedBytes_ = 0;
  ready_.store(false, std::memory_order_relaxed);
  return true;
}

void Inbox::GiveSpare(Batches& emptied) {
  {
    std::lock_guard lock(mutex_);
    // With 14 spares held and 5 given, 2 are kept and 3 freed.
    while (!emptied.empty() && spare_.size() < kMaxSpare) {
      spare_.push_back(std::move(emptied.back()));
      emptied.pop_back();
    }
  }
  // Beyond the limit they are freed here, outside the lock.
  emptied.clear();
}

std::shared_ptr<Connection> Inbox::TakeResumable() {
  if (!isPaused_.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard lock(mutex_);
  if (!paused_ || OverLimit()) return nullptr;
  isPaused_.store(false, std::memory_order_relaxed);
  return std::move(paused_);
}

size_t Inbox::QueuedPackets() {
  std::lock_guard lock(mutex_);
  return queuedPackets_;
}

void Inbox::Clear() {
  Batches dropped;
  std::shared_ptr<Connection> resumable;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(batches_);
    // `ready_` is left alone, so the next TakeAll may return true with no batches.
    readAt_.clear();
    queuedPackets_ = queuedBytes_ = 0;
    resumable = std::move(paused_);
    isPaused_.store(false, std::memory_order_relaxed);
  }
  // Let go of outside the lock, which the I/O thread may be waiting for.
}

void Inbox::DropSpare() {
  Batches dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(spare_);
  }
  // Freed outside the lock.
}

size_t Inbox::HeldBytes() {
  std::lock_guard lock(mutex_);
  return CapacityBytes(batches_) + CapacityBytes(spare_);
}

// Counts the vectors' own storage, not the packets or details their items point to.
size_t Inbox::CapacityBytes(const Batches& batches) {
  size_t n = batches.capacity() * sizeof(std::vector<Inbound>);
  for (const auto& v : batches) n += v.capacity() * sizeof(Inbound);
  return n;
}

}  // namespace bc::framework::netio
