#pragma once
// The inbox: what the I/O thread hands to the channel's Update, and the items
// it is made of.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/framework/network/network_channel.h"

namespace bc::framework {

// One item handed from the I/O thread to Update: a packet, or a connection
// event with its details. Kept small, as there is one per received packet.
struct NetworkChannel::Inbound {
  enum class Kind { Packet, Connected, Closed, Error, CustomError };
  struct Detail {
    NetworkErrorCode code = NetworkErrorCode::Unknown;
    int32_t socketError = 0;
    std::string message;
    CustomErrorData custom;
  };
  Kind kind = Kind::Packet;
  uint32_t bytes = 0;  // a packet's size on the wire, header included
  uint64_t generation = 0;
  std::shared_ptr<Packet> packet;
  std::unique_ptr<Detail> detail;
};

namespace netio {

using Inbound = NetworkChannel::Inbound;

// How many inbox items ahead each side asks for the memory it touches next:
// the I/O thread for the items it fills, Update for the packets it delivers.
inline constexpr size_t kPrefetchAhead = 16;

// A connection event without details.
inline Inbound Event(Inbound::Kind kind, uint64_t generation) {
  Inbound item;
  item.kind = kind;
  item.generation = generation;
  return item;
}
Inbound Error(uint64_t generation, NetworkErrorCode code, std::string message, int32_t socketError = 0);
Inbound CustomError(uint64_t generation, CustomErrorData custom);

class Connection;

// Written by the I/O thread, drained by Update. One mutex orders every
// access; only the hints are read without it.
class Inbox {
 public:
  using Batches = std::vector<std::vector<Inbound>>;
  using Clock = std::chrono::steady_clock;
  // When each batch was read; the epoch where nobody asked (see ChannelIoState::stampReads).
  using ReadTimes = std::vector<Clock::time_point>;
  // Emptied vectors kept at most; more only while reads outpace Update.
  static constexpr size_t kMaxSpare = 16;

  // I/O thread: the vector to parse the next read into.
  std::vector<Inbound> TakeSpare();
  // I/O thread: appends `items`, holding `packets` packets of `bytes` bytes,
  // and leaves `items` empty. True when `from` must pause reading: the inbox
  // is over its limits, and TakeResumable hands it back once it is not.
  bool Push(std::vector<Inbound>& items, size_t packets, size_t bytes, const std::shared_ptr<Connection>& from,
            Clock::time_point readAt = {});

  // The rest runs on the channel's frame thread.
  void SetLimits(size_t packets, size_t bytes);
  // Swaps everything queued into the empty `into`; false, without locking, when nothing is.
  bool TakeAll(Batches& into, ReadTimes& readAt);
  // Vectors whose items are all delivered and destroyed, kept for the next reads.
  void GiveSpare(Batches& emptied);
  // The connection whose reading paused, once the inbox is under its limits again.
  std::shared_ptr<Connection> TakeResumable();
  bool Paused() const { return isPaused_.load(std::memory_order_acquire); }
  size_t QueuedPackets();
  // Drops everything queued and forgets a paused connection.
  void Clear();
  // Frees the spare vectors; an idle channel's reads start small again.
  void DropSpare();
  // Capacity of the queued and spare vectors.
  size_t HeldBytes();
  static size_t CapacityBytes(const Batches& batches);

 private:
  bool OverLimit() const { return queuedPackets_ >= limitPackets_ || queuedBytes_ >= limitBytes_; }

  std::mutex mutex_;
  // What each read produced, in order: a read's vector is handed over whole,
  // so a busy Update never makes the I/O thread copy items into a longer one.
  Batches batches_;
  ReadTimes readAt_;  // one per batch
  // Emptied vectors, kept for their capacity: the I/O thread takes one for
  // each read and holds none between reads, so Update can trim them when idle.
  Batches spare_;
  size_t queuedPackets_ = 0;
  size_t queuedBytes_ = 0;
  size_t limitPackets_ = 0;
  size_t limitBytes_ = 0;
  std::shared_ptr<Connection> paused_;  // set while its reading waits for room
  // Hints that let an idle Update skip the mutex. Set under the mutex with
  // release, read with acquire; the data itself is only read under the mutex.
  // On a line of their own: a busy Update polls them while the I/O thread works.
  alignas(64) std::atomic<bool> ready_{false};
  std::atomic<bool> isPaused_{false};
};

}  // namespace netio
}  // namespace bc::framework
