#pragma once
// The I/O side of a network channel: its threads, its connections, the read
// blocks that received bodies view, and the inbox that hands packets to
// Update. Internal to network_channel*.cpp.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "platform/framework/network/network_channel.h"
#include "platform/framework/network/capture/packet_capture.h"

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

// A connection event without details.
inline Inbound Event(Inbound::Kind kind, uint64_t generation) {
  Inbound item;
  item.kind = kind;
  item.generation = generation;
  return item;
}

// A thread running one io_context until it is destroyed: a channel's own, or
// one of the shared pool's.
class IoThread {
 public:
  explicit IoThread(const std::string& name);
  // Stops the context and joins. Never from its own thread.
  ~IoThread();
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;
  asio::io_context& Context() { return context_; }

 private:
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{context_.get_executor()};
  std::thread thread_;
};

// The thread a new channel runs its handlers on: one of the shared pool's,
// round-robin, or a new one of its own when no pool is set. Counts the
// channel as live until ReleaseIoThread.
std::shared_ptr<IoThread> AcquireIoThread();
void ReleaseIoThread();

class BlockPool;

// A read buffer. The connection reads into it and the packets parsed from it
// view its bytes, so it is never written where a packet may still look: the
// connection holds one reference while it reads into it, each body viewing
// it one more. The last release hands it back to its pool (blocks of the
// standard size) or frees it.
struct ReadBlock final : BytesOwner {
  static ReadBlock* New(size_t capacity, std::shared_ptr<BlockPool> pool);
  static void Free(ReadBlock* block);
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + kHeader; }
  void Retain() const noexcept override { refs.fetch_add(1, std::memory_order_relaxed); }
  // Deferred on the calling thread while it releases this block again and again.
  void Release() const noexcept override;
  void ReleaseNow(uint32_t n) const noexcept;
  // Only the connection's reference is left: no packet views these bytes.
  bool Exclusive() const { return refs.load(std::memory_order_acquire) == 1; }

  static constexpr size_t kHeader = 64;  // the bytes start on a cache line of their own
  mutable std::atomic<uint32_t> refs{1};
  size_t capacity = 0;
  std::shared_ptr<BlockPool> pool;  // null while kept in the pool, and for odd sizes
};

// Hands over the releases the calling thread deferred (ReadBlock::Release).
void FlushReleases();

// Standard-size blocks whose packets are all gone, kept for the next reads.
// Any thread gives back; the I/O thread takes.
class BlockPool : public std::enable_shared_from_this<BlockPool> {
 public:
  static constexpr size_t kBlockSize = 64 * 1024;
  BlockPool() { kept_.reserve(kMaxKept); }  // Give, called from releases, never allocates
  ~BlockPool();
  ReadBlock* Take();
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

class Connection;

struct Io {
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

  // The inbox. Written by the I/O thread, drained by Update; the mutex orders
  // every access, nothing here is read without it. Kept off the cache lines
  // of the fields above, which the main thread polls every frame.
  alignas(64) std::mutex mutex;
  // What each read produced, in order: a read's vector is handed over whole,
  // so a busy Update never makes the I/O thread copy items into a longer one.
  std::vector<std::vector<Inbound>> inbox;
  // Emptied vectors, kept for their capacity: the I/O thread takes one for
  // each read and holds none between reads, so Update can trim them when idle.
  std::vector<std::vector<Inbound>> spare;
  size_t queuedPackets = 0;
  size_t queuedBytes = 0;
  size_t limitPackets = 0;
  size_t limitBytes = 0;
  std::shared_ptr<Connection> paused;  // set while its reading waits for room in the inbox
  // Hints that let an idle Update skip the mutex. Set under the mutex with
  // release, read with acquire; the data itself is only read under the mutex.
  // On a line of their own: a busy Update polls them while the I/O thread works.
  alignas(64) std::atomic<bool> ready{false};
  std::atomic<bool> isPaused{false};
  // Size of the current connection's read buffer, for diagnostics; relaxed.
  std::atomic<size_t> bufferBytes{0};
  // And of the packet block it builds packets in.
  std::atomic<size_t> packetBufferBytes{0};

  explicit Io(std::shared_ptr<IoThread> t) : thread(std::move(t)), context(thread->Context()) {}
  bool OverLimit() const { return queuedPackets >= limitPackets || queuedBytes >= limitBytes; }
  // I/O thread: the vector to parse the next read into.
  std::vector<Inbound> TakeSpare();
  // Main thread: vectors whose items are all delivered and destroyed.
  void GiveSpare(std::vector<std::vector<Inbound>>& emptied);
  // Emptied vectors kept at most; more only while reads outpace Update.
  static constexpr size_t kMaxSpare = 16;
  // I/O thread: appends `items`, holding `packets` packets of `bytes` bytes, to the inbox and leaves `items` empty.
  void Push(std::vector<Inbound>& items, size_t packets, size_t bytes, const std::shared_ptr<Connection>& from,
            bool& pause);
};

// One connection attempt and, once connected, its socket. Lives on the I/O
// thread: every member is touched only by handlers running there. Once
// finished, no handler of it touches the channel's Io again.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Io& io, uint64_t generation) : io(io), generation(generation), socket(io.context) {}
  ~Connection();

  void Start(asio::ip::tcp::endpoint endpoint);
  void Read();
  void Write(std::vector<std::vector<uint8_t>> batch);
  // Ends the connection without reporting anything more.
  void Finish();

  Io& io;
  const uint64_t generation;

 private:
  void OnConnect(const asio::error_code& ec);
  void OnRead(const asio::error_code& ec, size_t n);
  bool Parse(std::vector<Inbound>& items, size_t& packets, size_t& bytes);
  void MakeRoom();
  void UseBlock(ReadBlock* block);
  friend class PacketBlocks;
  void WriteNext();
  size_t HeaderLength() const;

  asio::ip::tcp::socket socket;
  bool open = false;
  bool finished = false;

  ReadBlock* block = nullptr;  // the connection's reference
  size_t capacity = 0;
  size_t begin = 0;
  size_t end = 0;
  // The helper's last header, handed back to it for the next parse.
  std::unique_ptr<PacketHeader> header;
  bool headerParsed = false;  // `header` is parsed and its body not yet complete
  size_t bodyLength = 0;
  // The block packets are built in, the connection's reference, and how much of it is handed out.
  ReadBlock* packets = nullptr;
  size_t packetsUsed = 0;

  std::deque<std::vector<uint8_t>> writes;
  bool writing = false;
  std::unique_ptr<CaptureStream> capture;  // set while a packet capture records this connection
};

}  // namespace netio
}  // namespace bc::framework
