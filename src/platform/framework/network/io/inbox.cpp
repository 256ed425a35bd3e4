#include "platform/framework/network/io/inbox.h"

#include "platform/framework/network/io/connection.h"

#include <utility>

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
  std::lock_guard lock(mutex);
  if (spare.empty()) return {};
  std::vector<Inbound> v = std::move(spare.back());
  spare.pop_back();
  return v;
}

void Inbox::GiveSpare(std::vector<std::vector<Inbound>>& emptied) {
  {
    std::lock_guard lock(mutex);
    while (!emptied.empty() && spare.size() < kMaxSpare) {
      spare.push_back(std::move(emptied.back()));
      emptied.pop_back();
    }
  }
  // Beyond the limit they are freed here, outside the lock.
  emptied.clear();
}

bool Inbox::Push(std::vector<Inbound>& items, size_t packets, size_t bytes, const std::shared_ptr<Connection>& from) {
  bool pause = false;
  {
    std::lock_guard lock(mutex);
    if (!items.empty()) batches.push_back(std::move(items));
    queuedPackets += packets;
    queuedBytes += bytes;
    pause = from && OverLimit();
    if (pause) {
      paused = from;
      isPaused.store(true, std::memory_order_release);
    }
    ready.store(true, std::memory_order_release);
  }
  // Whatever is left (an empty vector's capacity) goes here, outside the lock.
  std::vector<Inbound>().swap(items);
  return pause;
}

void Inbox::Clear() {
  std::vector<std::vector<Inbound>> dropped;
  std::shared_ptr<Connection> resumable;
  {
    std::lock_guard lock(mutex);
    dropped.swap(batches);
    queuedPackets = queuedBytes = 0;
    resumable = std::move(paused);
    isPaused.store(false, std::memory_order_relaxed);
  }
  // Let go of outside the lock, which the I/O thread may be waiting for.
}

}  // namespace bc::framework::netio
