#pragma once
// What a channel's main-thread half and its I/O thread share: the thread,
// the helper's framing, the block pools, the connections and the inbox.
// Internal to the channel.
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/framework/network/io/inbox.h"
#include "platform/framework/network/io/io_thread.h"
#include "platform/framework/network/io/read_block.h"

namespace bc::framework::netio {

class Connection;

struct ChannelIoState {
  explicit ChannelIoState(std::shared_ptr<IoThread> t) : thread(std::move(t)), context(thread->Context()) {}

  std::shared_ptr<IoThread> thread;
  asio::io_context& context;
  std::shared_ptr<ChannelHelper> helper;
  std::shared_ptr<BlockPool> blocks = std::make_shared<BlockPool>();
  // Blocks the parsed packets are built in (PacketMemory).
  std::shared_ptr<BlockPool> packetBlocks = std::make_shared<BlockPool>();

  // Main thread only: the connection that Close and the sending step talk
  // to, and every connection made, so the destructor can wait for them all.
  std::shared_ptr<Connection> connection;
  std::vector<std::weak_ptr<Connection>> made;

  // Kept off the cache lines of the fields above, which the main thread polls every frame.
  alignas(64) Inbox inbox;

  // Set when the channel is made for a load run that wants the I/O moments
  // (TrafficRecorder::ReadAt); otherwise reads cost no clock.
  bool stampReads = false;

  // Size of the current connection's read buffer, for diagnostics; relaxed.
  std::atomic<size_t> bufferBytes{0};
  // And of the packet block it builds packets in.
  std::atomic<size_t> packetBufferBytes{0};
};

}  // namespace bc::framework::netio
