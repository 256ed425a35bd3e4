/*
 * Runs a framed TCP connection across two threads. The I/O thread reads into one buffer, splits it
 * into packets through the helper and pushes them, with connection events, into a mutex-guarded
 * inbox; Update swaps that inbox out and hands the items to handlers and the event manager on its
 * own thread. Sending goes the other way: Send queues, Update serializes the queue and posts the
 * buffers to the connection. A generation number, raised by Connect and Close, marks items of
 * earlier connections as stale. When the inbox is over its limits, reading stops until Update has
 * drained it.
 */
#include "platform/framework/network_channel.h"

#include "platform/engine/log.h"
#include "platform/framework/packet_capture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include <pthread.h>

#include <asio.hpp>

namespace bc::framework {

using asio::ip::tcp;

// One item handed from the I/O thread to Update: a packet, or a connection
// event with its details. Kept small, as there is one per received packet.
struct NetworkChannel::Inbound {
  enum class Kind { Packet, Connected, Closed, Error, CustomError };
  // Held by pointer so that a packet item pays only for a null pointer, not for a string and the
  // custom data.
  struct Detail {
    NetworkErrorCode code = NetworkErrorCode::Unknown;
    int32_t socketError = 0;
    std::string message;
    CustomErrorData custom;
  };
  Kind kind = Kind::Packet;
  // The connection the item came from; Update drops a batch item whose number is no longer the
  // channel's.
  uint64_t generation = 0;
  std::shared_ptr<Packet> packet;
  // Set for Error and CustomError, null for the other kinds. Dispatch dereferences it for those
  // two without a check, so build them with the functions below.
  std::unique_ptr<Detail> detail;
};

namespace {

using Inbound = NetworkChannel::Inbound;

constexpr size_t kReadBufferSize = 64 * 1024;
// Upper bound on the buffers passed to one async_write; the rest wait for the next one.
constexpr size_t kMaxGatherBuffers = 64;
// Below this much free space at the end, the buffer is compacted before reading.
constexpr size_t kMinRead = 4096;
// How many inbox items ahead the I/O thread asks for the memory it will fill.
constexpr size_t kPrefetchAhead = 16;

// An item without details: enough for Connected and Closed, and the base of the two error
// builders.
Inbound Event(Inbound::Kind kind, uint64_t generation) {
  Inbound item;
  item.kind = kind;
  item.generation = generation;
  return item;
}

Inbound CustomError(uint64_t generation, CustomErrorData custom) {
  Inbound item = Event(Inbound::Kind::CustomError, generation);
  item.detail = std::make_unique<Inbound::Detail>();
  item.detail->custom = std::move(custom);
  return item;
}

Inbound Error(uint64_t generation, NetworkErrorCode code, std::string message, int32_t socketError = 0) {
  Inbound item = Event(Inbound::Kind::Error, generation);
  item.detail = std::make_unique<Inbound::Detail>();
  item.detail->code = code;
  item.detail->message = std::move(message);
  item.detail->socketError = socketError;
  return item;
}

std::atomic<NetworkChannel::Trace> defaultTrace{NetworkChannel::Trace::Off};

// Two lowercase digits a byte, high half first: 0x2f gives 2 and 15, hence "2f".
std::string Hex(std::span<const uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Collects the buffers Serialize writes, for one gathered socket write.
class GatherStream : public OutputStream {
 public:
  // Empty buffers are dropped, so a flush that produced no bytes leaves `buffers` empty and posts
  // no write.
  void Write(std::vector<uint8_t> bytes) override {
    if (!bytes.empty()) buffers.push_back(std::move(bytes));
  }
  std::vector<std::vector<uint8_t>> buffers;
};

using Trace = NetworkChannel::Trace;

void TraceReceived(const std::string& channel, Trace trace, const Packet& packet) {
  if (trace == Trace::Payload)
    bc::engine::log::Info("net {} received {}: {}", channel, packet.TraceText(), Hex(packet.TraceBody()));
  else
    bc::engine::log::Info("net {} received {}", channel, packet.TraceText());
}

// What one Serialize call added to the gathered write.
void TraceSent(const std::string& channel, Trace trace, const Packet& packet, const GatherStream& stream,
               size_t firstBuffer) {
  // Sums only the buffers from firstBuffer on, as earlier ones belong to packets serialized before
  // in the same flush. Two added buffers of 4 and 10 bytes log as 14.
  size_t bytes = 0;
  std::string hex;
  for (size_t i = firstBuffer; i < stream.buffers.size(); ++i) {
    bytes += stream.buffers[i].size();
    if (trace == Trace::Payload) hex += Hex(stream.buffers[i]);
  }
  if (trace == Trace::Payload)
    bc::engine::log::Info("net {} sent {}, {} bytes written: {}", channel, packet.TraceText(), bytes, hex);
  else
    bc::engine::log::Info("net {} sent {}, {} bytes written", channel, packet.TraceText(), bytes);
}

pcapng::Endpoint CaptureEndpoint(const tcp::endpoint& e) {
  pcapng::Endpoint out;
  out.port = e.port();
  if (e.address().is_v6()) {
    out.v6 = true;
    out.address = e.address().to_v6().to_bytes();
  } else {
    // An IPv4 address fills just the first four bytes; v6 stays unset to tell the two forms apart.
    const auto v4 = e.address().to_v4().to_bytes();
    std::copy(v4.begin(), v4.end(), out.address.begin());
  }
  return out;
}

// The stream of a connection just made, when a capture is running.
std::unique_ptr<CaptureStream> OpenCapture(const tcp::socket& socket) {
  auto capture = PacketCapture::Active();
  if (!capture) return nullptr;
  asio::error_code a, b;
  const auto local = socket.local_endpoint(a);
  const auto remote = socket.remote_endpoint(b);
  // The socket can already have lost its peer here; the connection then simply goes on without a
  // capture.
  if (a || b) return nullptr;
  return capture->OpenStream(CaptureEndpoint(local), CaptureEndpoint(remote));
}

}  // namespace

// Declared ahead because Io holds pointers to it, while its own members need the complete Io.
struct Connection;

// What the two threads share. The fields fall into groups with different access rules, given at
// each group; a new field has to join the group whose rule it follows.
struct NetworkChannel::Io {
  asio::io_context context;
  // Keeps context.run() from returning while no connection has work pending; the destructor
  // releases it.
  asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
  std::shared_ptr<ChannelHelper> helper;
  std::thread thread;

  // Main thread only: the connection that Close and the sending step talk to.
  std::shared_ptr<Connection> connection;

  // The inbox. Written by the I/O thread, drained by Update; the mutex orders
  // every access, nothing here is read without it. Kept off the cache lines
  // of the fields above, which the main thread polls every frame.
  alignas(64) std::mutex mutex;
  std::vector<Inbound> inbox;
  // These two count what is in the inbox only. Update zeroes them when it takes the inbox, so the
  // batch it is delivering no longer counts towards the limits.
  size_t queuedPackets = 0;
  size_t queuedBytes = 0;
  // Copies of the channel's limits, so that the I/O thread can compare under the mutex without
  // reading the channel.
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

  // I/O thread only: kept between reads so its capacity is reused. Written
  // once per packet, so it must not share a line with what the main thread reads.
  alignas(64) std::vector<Inbound> parsed;

  // Call with the mutex held. Reaching either limit is enough: with limits of 100 packets and 1000
  // bytes, 3 packets of 400 bytes are over.
  bool OverLimit() const { return queuedPackets >= limitPackets || queuedBytes >= limitBytes; }
  // Moves all items into the inbox and leaves `items` empty. `from` is the connection to park if
  // the inbox is now over its limits, null when it won't read again; `pause` tells the caller
  // whether it was parked.
  void Push(std::vector<Inbound>& items, size_t bytes, const std::shared_ptr<Connection>& from, bool& pause);
};

// One connection attempt and, once connected, its socket. Lives on the I/O
// thread: every member below is touched only by handlers running there.
struct Connection : std::enable_shared_from_this<Connection> {
  // Runs on the main thread, before the connection is posted to the I/O thread.
  Connection(NetworkChannel::Io& io, uint64_t generation) : io(io), generation(generation), socket(io.context) {}

  NetworkChannel::Io& io;
  // Constant, which lets the main thread compare it in Dispatch while the I/O thread works on the
  // rest.
  const uint64_t generation;
  tcp::socket socket;
  // Becomes true once connected and is not cleared by Finish; `finished` is what marks the end.
  bool open = false;
  // Final once set. Each completion handler tests it first, since handlers already queued still
  // run after Finish.
  bool finished = false;

  std::unique_ptr<uint8_t[]> buffer;
  size_t capacity = 0;
  // The bytes received but not yet consumed are [begin, end) of the buffer; Parse advances begin,
  // OnRead advances end.
  size_t begin = 0;
  size_t end = 0;
  // The helper's last header, handed back to it for the next parse.
  std::unique_ptr<PacketHeader> header;
  bool headerParsed = false;  // `header` is parsed and its body not yet complete
  // Only meaningful while headerParsed is true.
  size_t bodyLength = 0;

  // While `writing` is true, the front elements are being read by the socket and must not be moved
  // or erased.
  std::deque<std::vector<uint8_t>> writes;
  // Allows one async_write at a time; overlapping ones on a stream could interleave their bytes.
  bool writing = false;
  std::unique_ptr<CaptureStream> capture;  // set while a packet capture records this connection

  // The handler's shared pointer keeps the connection alive after the main thread has dropped its
  // own; the reads and writes do the same.
  void Start(tcp::endpoint endpoint) {
    socket.async_connect(endpoint, [self = shared_from_this()](const asio::error_code& ec) { self->OnConnect(ec); });
  }

  void OnConnect(const asio::error_code& ec) {
    if (finished) return;
    std::vector<Inbound> items;
    if (ec) {
      // No buffer or capture exists yet, so there is nothing else to take down; the socket closes
      // with the object.
      finished = true;
      items.push_back(Error(generation, NetworkErrorCode::ConnectError, ec.message(), ec.value()));
      bool pause = false;
      io.Push(items, 0, nullptr, pause);
      return;
    }
    open = true;
    capture = OpenCapture(socket);
    asio::error_code ignored;
    // Turns off Nagle's algorithm so that small packets are not held back. Failure only costs
    // latency, hence the ignored error.
    socket.set_option(tcp::no_delay(true), ignored);
    SetCapacity(kReadBufferSize);
    // Pushed before the first read starts, so Connected precedes every packet of this connection
    // in the inbox.
    items.push_back(Event(Inbound::Kind::Connected, generation));
    bool pause = false;
    io.Push(items, 0, nullptr, pause);
    Read();
  }

  // A negative length counts as 0; cast directly, -1 would become a huge size.
  size_t HeaderLength() const { return static_cast<size_t>(std::max<int32_t>(io.helper->PacketHeaderLength(), 0)); }

  // Replaces the buffer by an empty one of this size.
  void SetCapacity(size_t size) {
    // The contents are lost, so callers use this only when nothing unread is left. Size 0 frees
    // the buffer.
    buffer.reset(size ? new uint8_t[size] : nullptr);
    capacity = size;
    io.bufferBytes.store(size, std::memory_order_relaxed);
  }

  // Makes sure at least one byte is free at the end, by the cheapest means that does: rewind when
  // empty, do nothing when there is space, shift the unread bytes to the front, and only then
  // grow.
  void MakeRoom() {
    if (begin == end) {
      begin = end = 0;
      // A large packet is done; give its memory back.
      if (capacity > kReadBufferSize) SetCapacity(kReadBufferSize);
    }
    // With 65536 bytes and end at 60000, 5536 are free and nothing moves; with end at 62000 only
    // 3536 are, so the unread bytes are shifted.
    if (capacity - end >= kMinRead) return;
    if (begin > 0) {
      // The ranges can overlap, which memcpy does not allow.
      std::memmove(buffer.get(), buffer.get() + begin, end - begin);
      end -= begin;
      begin = 0;
    }
    if (end < capacity) return;
    // The packet in progress is larger than the buffer. Grow with what has
    // actually arrived, so a header that promises much and sends nothing costs little.
    size_t need = HeaderLength() + (headerParsed ? bodyLength : 0);
    // At most doubles, and stops at the packet's full size. A packet of 200000 bytes takes 65536
    // to 131072 and, once that is full, to 200000. The capacity + 1 guarantees progress when the
    // need is no larger than the buffer.
    size_t grown = std::max(capacity + 1, std::min(need, capacity * 2));
    // Not SetCapacity, which would drop the part of the packet already received.
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[grown]);
    std::memcpy(bigger.get(), buffer.get(), end);
    buffer = std::move(bigger);
    capacity = grown;
    io.bufferBytes.store(grown, std::memory_order_relaxed);
  }

  // Starts one read; the next is started by OnRead, or by the main thread's resume after a pause.
  // Only one may be outstanding, as the socket writes straight into the buffer that MakeRoom
  // moves.
  void Read() {
    if (finished) return;
    MakeRoom();
    socket.async_read_some(asio::buffer(buffer.get() + end, capacity - end),
                           [self = shared_from_this()](const asio::error_code& ec, size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(const asio::error_code& ec, size_t n) {
    if (finished) return;
    std::vector<Inbound> items;
    if (ec) {
      // The operation was cancelled on our side, so there is nothing to report.
      if (ec == asio::error::operation_aborted) return;
      if (capture && ec == asio::error::eof) capture->Close(true);
      // An end of stream exactly between two packets is an ordinary close; anywhere else the peer
      // left a packet unfinished, which is reported as an error before Closed.
      if (ec == asio::error::eof && begin == end && !headerParsed) {
        items.push_back(Event(Inbound::Kind::Closed, generation));
      } else if (ec == asio::error::eof) {
        size_t have = end - begin;
        // With a 4-byte header announcing 100 bytes and 50 received, the text says "50 of 104
        // bytes"; with only 2 received, "2 of 4 header bytes". Computed before Finish, which
        // resets the state it reads.
        size_t want = HeaderLength() + (headerParsed ? bodyLength : 0);
        items.push_back(Error(generation, NetworkErrorCode::ReceiveError,
                              "connection closed in the middle of a packet (" + std::to_string(have) + " of " +
                                  (headerParsed ? std::to_string(want) : std::to_string(HeaderLength()) + " header") +
                                  " bytes received)"));
        items.push_back(Event(Inbound::Kind::Closed, generation));
      } else {
        items.push_back(Error(generation, NetworkErrorCode::ReceiveError, ec.message(), ec.value()));
        items.push_back(Event(Inbound::Kind::Closed, generation));
      }
      Finish();
      bool pause = false;
      io.Push(items, 0, nullptr, pause);
      return;
    }
    if (capture) capture->Received({buffer.get() + end, n});
    end += n;
    size_t bytes = 0;
    auto& parsed = io.parsed;
    bool ok = Parse(parsed, bytes);
    if (!ok) {
      // Packets completed before the failure are still in `parsed`, so they are delivered first,
      // then the error, then Closed.
      parsed.push_back(Event(Inbound::Kind::Closed, generation));
      Finish();
    }
    bool pause = false;
    // After a failure there is nothing to park, so no connection is passed and pause stays false.
    io.Push(parsed, bytes, ok ? shared_from_this() : nullptr, pause);
    // When paused, no read is started; unread data backs up in the socket until TCP slows the
    // sender down.
    if (ok && !pause) Read();
  }

  // Splits the buffer into packets through the helper. False after a framing failure (already in items).
  bool Parse(std::vector<Inbound>& items, size_t& bytes) {
    const size_t headerLength = HeaderLength();
    // The helper sets it on every call; one for the whole loop.
    CustomErrorData custom;
    while (true) {
      size_t available = end - begin;
      // The header is parsed once per packet, however many reads the body takes; its bytes stay in
      // the buffer until the whole packet is consumed.
      if (!headerParsed) {
        if (available < headerLength) return true;
        InputStream source({buffer.get() + begin, headerLength});
        try {
          // Hands the previous header object over for reuse; ownership passes to the helper and
          // comes back with the result.
          header = io.helper->DeserializePacketHeader(source, custom, std::move(header));
        } catch (const std::exception& e) {
          items.push_back(Error(generation, NetworkErrorCode::DeserializePacketHeaderError, e.what()));
          return false;
        }
        // Does not end the connection by itself. Queued before the null check, so it is reported
        // even when no header came back; the exchange empties it for the next call.
        if (custom) items.push_back(CustomError(generation, std::exchange(custom, std::nullopt)));
        if (!header) {
          items.push_back(Error(generation, NetworkErrorCode::DeserializePacketHeaderError, "no packet header parsed"));
          return false;
        }
        // Checked before the cast below, which would turn a negative length into an enormous one.
        if (header->PacketLength() < 0) {
          items.push_back(Error(generation, NetworkErrorCode::DeserializePacketHeaderError,
                                "negative packet length " + std::to_string(header->PacketLength())));
          return false;
        }
        bodyLength = static_cast<size_t>(header->PacketLength());
        headerParsed = true;
      }
      // Cannot wrap: a parsed header means its bytes are still counted in `available`. With a
      // 4-byte header, a body of 100 and 60 bytes available, 56 is less than 100, so wait for the
      // next read.
      if (available - headerLength < bodyLength) return true;
      // These bytes stay in place only until the next MakeRoom or read.
      InputStream source({buffer.get() + begin + headerLength, bodyLength});
      std::shared_ptr<Packet> packet;
      try {
        packet = io.helper->DeserializePacket(*header, source, custom);
      } catch (const std::exception& e) {
        items.push_back(Error(generation, NetworkErrorCode::DeserializePacketError, e.what()));
        return false;
      }
      if (custom) items.push_back(CustomError(generation, std::exchange(custom, std::nullopt)));
      if (!packet) {
        items.push_back(Error(generation, NetworkErrorCode::DeserializePacketError, "no packet parsed"));
        return false;
      }
      // This vector's memory was last read by Update.
      if (items.capacity() - items.size() > kPrefetchAhead) PrefetchForWrite(items.data() + items.size() + kPrefetchAhead);
      items.push_back(Inbound{Inbound::Kind::Packet, generation, std::move(packet), nullptr});
      // Header and body both count towards the byte limit.
      bytes += headerLength + bodyLength;
      begin += headerLength + bodyLength;
      headerParsed = false;
    }
  }

  // A batch that arrives after Finish is dropped. If a write is running, the buffers just queue up
  // and its completion picks them up.
  void Write(std::vector<std::vector<uint8_t>> batch) {
    if (finished || !open) return;
    for (auto& b : batch) writes.push_back(std::move(b));
    if (!writing) WriteNext();
  }

  void WriteNext() {
    if (finished || writes.empty()) {
      writing = false;
      return;
    }
    writing = true;
    // 150 queued buffers go out as 64, 64 and 22.
    size_t count = std::min(writes.size(), kMaxGatherBuffers);
    // async_write copies this list but not the bytes it points to; those stay in `writes` until
    // the completion erases them. Appending to the deque meanwhile does not move its elements.
    std::vector<asio::const_buffer> gather;
    gather.reserve(count);
    for (size_t i = 0; i < count; ++i) gather.push_back(asio::buffer(writes[i]));
    asio::async_write(socket, gather, [self = shared_from_this(), count](const asio::error_code& ec, size_t) {
      if (self->finished) return;
      if (ec) {
        std::vector<Inbound> items;
        items.push_back(Error(self->generation, NetworkErrorCode::SendError, ec.message(), ec.value()));
        items.push_back(Event(Inbound::Kind::Closed, self->generation));
        self->Finish();
        bool pause = false;
        self->io.Push(items, 0, nullptr, pause);
        return;
      }
      // Recorded only after the write has completed, and before the erase below frees the bytes.
      if (self->capture)
        for (size_t i = 0; i < count; ++i) self->capture->Sent(self->writes[i]);
      self->writes.erase(self->writes.begin(), self->writes.begin() + static_cast<std::ptrdiff_t>(count));
      self->WriteNext();
    });
  }

  // Ends the connection without reporting anything more.
  void Finish() {
    // Can run twice, when Close posts it while the Closed item of an I/O failure is still waiting
    // in the inbox; the second run finds nothing open and its socket errors are ignored.
    finished = true;
    capture.reset();  // records our close unless the peer's was recorded
    asio::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    writes.clear();
    header.reset();
    headerParsed = false;
    SetCapacity(0);
    begin = end = 0;
  }
};

void NetworkChannel::Io::Push(std::vector<Inbound>& items, size_t bytes, const std::shared_ptr<Connection>& from,
                              bool& pause) {
  // Counted before locking, to keep the time under the mutex short.
  size_t packets = 0;
  for (const auto& item : items) packets += item.packet != nullptr;
  {
    std::lock_guard lock(mutex);
    // The swap also gives the caller an empty vector with the capacity of an earlier batch:
    // storage circulates between parsed, the inbox and batch_, so steady traffic needs few
    // allocations.
    if (inbox.empty()) {
      // The usual case while Update keeps up: hand the whole vector over.
      inbox.swap(items);
    } else {
      inbox.insert(inbox.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    queuedPackets += packets;
    queuedBytes += bytes;
    // The items are already queued at this point, so the limits can be exceeded by what one read
    // produced; they stop the next read, not this one.
    pause = from && OverLimit();
    if (pause) {
      paused = from;
      isPaused.store(true, std::memory_order_release);
    }
    // Set after the items are in place, so an Update that sees it finds them once it holds the
    // mutex.
    ready.store(true, std::memory_order_release);
  }
  items.clear();
}

const char* NetworkChannelStateName(NetworkChannel::State state) {
  switch (state) {
    case NetworkChannel::State::Disconnected: return "Disconnected";
    case NetworkChannel::State::Connecting: return "Connecting";
    case NetworkChannel::State::Connected: return "Connected";
  }
  return "Unknown";
}

NetworkChannel::NetworkChannel(std::string name, std::shared_ptr<ChannelHelper> helper, EventManager& events)
    : name_(std::move(name)),
      trace_(defaultTrace.load(std::memory_order_relaxed)),
      helper_(std::move(helper)),
      events_(events),
      io_(std::make_shared<Io>()) {
  // Thrown before the thread starts, while there is nothing to join.
  if (!helper_) throw std::invalid_argument("network channel '" + name_ + "' needs a channel helper");
  io_->helper = helper_;
  io_->limitPackets = limitPackets_;
  io_->limitBytes = limitBytes_;
  // A raw pointer is enough, since the destructor joins this thread before io_ is released.
  io_->thread = std::thread([io = io_.get()] {
    pthread_setname_np(pthread_self(), "bc-net-io");
    io->context.run();
  });
  // Last, so the helper gets a channel whose members and I/O thread are ready for use.
  helper_->Initialize(*this);
}

NetworkChannel::~NetworkChannel() {
  if (io_->connection) {
    asio::post(io_->context, [c = io_->connection] { c->Finish(); });
    io_->connection.reset();
  }
  io_->work.reset();
  // Makes run() return even with reads or writes pending, so the join does not wait for the
  // network.
  io_->context.stop();
  if (io_->thread.joinable()) io_->thread.join();
  {
    std::lock_guard lock(io_->mutex);
    io_->paused.reset();
    io_->inbox.clear();
  }
  // Only after the join, as the I/O thread calls the helper's parsing functions until then.
  helper_->Shutdown();
}

void NetworkChannel::SetHeartBeatInterval(float seconds) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(seconds >= 0)) throw std::invalid_argument("heartbeat interval must be 0 or more seconds");
  heartBeatInterval_ = seconds;
}

void NetworkChannel::SetReceiveQueueLimit(size_t packets, size_t bytes) {
  // A limit of 0 would always count as reached (0 >= 0), and a paused connection would never
  // resume.
  if (packets == 0 || bytes == 0) throw std::invalid_argument("receive queue limits must be above 0");
  limitPackets_ = packets;
  limitBytes_ = bytes;
  // If reading is paused and the new limits leave room, the next Update resumes it.
  std::lock_guard lock(io_->mutex);
  io_->limitPackets = packets;
  io_->limitBytes = bytes;
}

size_t NetworkChannel::ReceivePacketCount() const {
  size_t n = 0;
  // Counts the undelivered rest of the batch; connection events carry no packet and are left out.
  for (size_t i = batchNext_; i < batch_.size(); ++i) n += batch_[i].packet != nullptr;
  std::lock_guard lock(io_->mutex);
  return n + io_->queuedPackets;
}

size_t NetworkChannel::ReceiveBufferBytes() const { return io_->bufferBytes.load(std::memory_order_relaxed); }

void NetworkChannel::RegisterHandler(int32_t id, PacketHandler handler) {
  if (!handler) throw std::invalid_argument("packet handler is empty");
  // emplace leaves an existing entry alone, so the first handler stays registered when this
  // throws.
  if (!handlers_.emplace(id, std::move(handler)).second) {
    throw std::invalid_argument("packet id " + std::to_string(id) + " already has a handler");
  }
}

void NetworkChannel::Connect(std::string_view ip, int32_t port) {
  asio::error_code ec;
  auto address = asio::ip::make_address(std::string(ip), ec);
  // Both arguments are checked before anything changes; a bad one leaves the current connection
  // untouched.
  if (ec) throw std::invalid_argument("'" + std::string(ip) + "' is not a numeric IPv4 or IPv6 address");
  if (port < 1 || port > 65535) throw std::invalid_argument("port " + std::to_string(port) + " is outside 1..65535");
  if (state_ != State::Disconnected) Close();
  helper_->PrepareForConnecting();
  // From here on, batch items of earlier connections no longer match and are skipped.
  ++generation_;
  state_ = State::Connecting;
  heartBeatElapsed_ = 0;
  missHeartBeatCount_ = 0;
  packetSinceHeartBeat_ = false;
  io_->connection = std::make_shared<Connection>(*io_, generation_);
  // Only the I/O thread may touch the socket, so the attempt is started there.
  asio::post(io_->context, [c = io_->connection, endpoint = tcp::endpoint(address, static_cast<uint16_t>(port))] {
    c->Start(endpoint);
  });
}

void NetworkChannel::Close() {
  if (state_ == State::Disconnected && !io_->connection) return;
  const bool wasConnected = state_ == State::Connected;
  // The I/O thread may go on pushing until it runs Finish. Those items carry the old number:
  // opened as 1, closed as 2, a late packet marked 1 is skipped by Update.
  ++generation_;
  state_ = State::Disconnected;
  sendQueue_.clear();
  if (io_->connection) {
    asio::post(io_->context, [c = io_->connection] { c->Finish(); });
    io_->connection.reset();
  }
  {
    // batch_ is left alone, because a handler calling Close runs while Dispatch holds a reference
    // into it; the generation check skips the rest. A `ready` left true costs one empty swap.
    std::lock_guard lock(io_->mutex);
    io_->inbox.clear();
    io_->queuedPackets = io_->queuedBytes = 0;
    io_->paused.reset();
    io_->isPaused.store(false, std::memory_order_relaxed);
  }
  // Queued rather than fired, so Close never calls event handlers itself; Update delivers it.
  if (wasConnected) local_.push_back(Event(Inbound::Kind::Closed, generation_));
}

// Failures are queued as events for Update, not raised inside this call. True means queued, not
// written: the packet is still dropped if the connection ends first.
bool NetworkChannel::Send(std::shared_ptr<Packet> packet) {
  if (!packet) {
    RaiseError(NetworkErrorCode::SendError, "no packet to send on channel '" + name_ + "'");
    return false;
  }
  if (state_ != State::Connected) {
    RaiseError(NetworkErrorCode::SendError, "channel '" + name_ + "' is not connected; packet not sent");
    return false;
  }
  sendQueue_.push_back(std::move(packet));
  return true;
}

void NetworkChannel::RaiseError(NetworkErrorCode code, std::string message, int32_t socketError) {
  local_.push_back(Error(generation_, code, std::move(message), socketError));
}

// Order matters: local events, then the batch, so answers queued by handlers and the heartbeat
// leave in the flush at the end. An exception skips the later steps until the next call.
void NetworkChannel::Update(float elapsedSeconds, float realElapsedSeconds) {
  if (updating_) throw std::logic_error("NetworkChannel::Update of '" + name_ + "' re-entered");
  updating_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{updating_};

  // Events raised here go first: they were raised before anything still in the inbox was seen.
  while (!local_.empty()) {
    // Taken off the queue before delivery, so a throwing handler does not get the same event
    // again.
    Inbound item = std::move(local_.front());
    local_.pop_front();
    item.generation = generation_;
    Dispatch(item);
  }
  // A new batch is taken only when the old one is fully delivered, which keeps the order after an
  // exception. A delivered batch is also released when nothing new has arrived, so its packets are
  // not held on to.
  if (batchNext_ == batch_.size() && (!batch_.empty() || io_->ready.load(std::memory_order_acquire))) {
    batchNext_ = 0;
    // Freed here rather than on the I/O thread, which is the busier of the two.
    batch_.clear();
    std::lock_guard lock(io_->mutex);
    batch_.swap(io_->inbox);
    // Empties the count, which is what lets ResumeReadingIfPaused find room further down.
    io_->queuedPackets = io_->queuedBytes = 0;
    io_->ready.store(false, std::memory_order_relaxed);
  }
  while (batchNext_ < batch_.size()) {
    // Packets were written on the I/O thread's core; fetch a few ahead (for
    // writing, as delivery ends by dropping a reference).
    if (batch_.size() - batchNext_ > kPrefetchAhead) {
      if (const Packet* ahead = batch_[batchNext_ + kPrefetchAhead].packet.get()) PrefetchForWrite(ahead);
    }
    // Advanced before Dispatch, so an item whose handler throws is not delivered twice.
    Inbound& item = batch_[batchNext_++];
    // A handler may have closed or reconnected: what the old connection sent is stale.
    if (item.generation == generation_) Dispatch(item);
  }
  RunHeartBeat(realElapsedSeconds);
  ResumeReadingIfPaused();
  FlushSendQueue();
}

// Updates the channel's state first and then calls the handler or fires the event, so handlers see
// the state the item stands for.
void NetworkChannel::Dispatch(Inbound& item) {
  const EventSender sender{static_cast<lua::WeakObject*>(this)};
  switch (item.kind) {
    case Inbound::Kind::Packet:
      ++receivedPackets_;
      packetSinceHeartBeat_ = true;
      // A packet of whatever kind shows that the server is alive, not just a heartbeat answer.
      missHeartBeatCount_ = 0;
      DeliverPacket(item.packet);
      return;
    case Inbound::Kind::Connected: {
      state_ = State::Connected;
      heartBeatElapsed_ = 0;
      auto e = std::make_shared<NetworkConnectedEventArgs>();
      e->Channel = this;
      events_.FireNow(sender, e);
      return;
    }
    case Inbound::Kind::Closed: {
      state_ = State::Disconnected;
      // What was not sent yet belongs to the lost connection and must not go out on the next one.
      sendQueue_.clear();
      if (io_->connection && io_->connection->generation == item.generation) io_->connection.reset();
      auto e = std::make_shared<NetworkClosedEventArgs>();
      e->Channel = this;
      events_.FireNow(sender, e);
      return;
    }
    case Inbound::Kind::Error: {
      // Only a failed attempt ends the connection here. Other fatal errors from the I/O side are
      // followed by their own Closed item; send and serialize errors raised locally leave the
      // connection open.
      if (item.detail->code == NetworkErrorCode::ConnectError) {
        state_ = State::Disconnected;
        if (io_->connection && io_->connection->generation == item.generation) io_->connection.reset();
      }
      auto e = std::make_shared<NetworkErrorEventArgs>();
      e->Channel = this;
      e->ErrorCode = item.detail->code;
      e->SocketErrorCode = item.detail->socketError;
      e->ErrorMessage = std::move(item.detail->message);
      events_.FireNow(sender, e);
      return;
    }
    case Inbound::Kind::CustomError: {
      auto e = std::make_shared<NetworkCustomErrorEventArgs>();
      e->Channel = this;
      e->CustomErrorData = std::move(item.detail->custom);
      events_.FireNow(sender, e);
      return;
    }
  }
}

void NetworkChannel::SetDefaultTrace(Trace trace) { defaultTrace.store(trace, std::memory_order_relaxed); }

void NetworkChannel::DeliverPacket(const std::shared_ptr<Packet>& packet) {
  if (trace_ != Trace::Off) TraceReceived(name_, trace_, *packet);
  // A handler for the id takes precedence over the default one; with neither, the packet is
  // dropped, though it was counted as received.
  if (!handlers_.empty()) {
    auto it = handlers_.find(packet->Id());
    if (it != handlers_.end()) return it->second(*this, packet);
  }
  if (defaultHandler_) {
    defaultHandler_(*this, packet);
  }
}

void NetworkChannel::RunHeartBeat(float realElapsedSeconds) {
  if (heartBeatInterval_ <= 0 || state_ != State::Connected) return;
  // Real time, so a slowed or paused game clock does not delay heartbeats.
  heartBeatElapsed_ += realElapsedSeconds;
  if (heartBeatElapsed_ < heartBeatInterval_) return;
  // Starts again from 0 instead of keeping the excess: after a 70 second stall with an interval of
  // 30, one heartbeat is sent, not two.
  heartBeatElapsed_ = 0;
  const bool expectAnswer = helper_->SendHeartBeat();
  // A miss is a whole interval without a packet when the helper expects answers. Each further
  // silent interval adds one; the next packet sets the count back to 0.
  if (expectAnswer && !packetSinceHeartBeat_) {
    ++missHeartBeatCount_;
    auto e = std::make_shared<NetworkMissHeartBeatEventArgs>();
    e->Channel = this;
    e->MissCount = missHeartBeatCount_;
    events_.FireNow(EventSender{static_cast<lua::WeakObject*>(this)}, e);
  }
  packetSinceHeartBeat_ = false;
}

void NetworkChannel::ResumeReadingIfPaused() {
  // Avoids the mutex in the usual, unpaused frame; the decision itself is made again under it.
  if (!io_->isPaused.load(std::memory_order_acquire)) return;
  std::shared_ptr<Connection> resume;
  {
    std::lock_guard lock(io_->mutex);
    if (!io_->paused || io_->OverLimit()) return;
    resume = std::move(io_->paused);
    io_->isPaused.store(false, std::memory_order_relaxed);
  }
  // Read belongs to the I/O thread. If the connection has finished in the meantime, it returns at
  // once.
  asio::post(io_->context, [c = std::move(resume)] { c->Read(); });
}

// Serializes the whole queue into one list of buffers, so a frame's packets go to the I/O thread
// in a single post.
void NetworkChannel::FlushSendQueue() {
  if (sendQueue_.empty() || state_ != State::Connected || !io_->connection) return;
  GatherStream stream;
  for (const auto& packet : sendQueue_) {
    const size_t buffersBefore = stream.buffers.size();
    std::string failure;
    bool ok = false;
    try {
      // One packet's failure, by false or by exception, becomes an event for the next Update; the
      // others are still sent.
      ok = helper_->Serialize(*packet, stream);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (ok) {
      // Counts packets serialized, not yet accepted by the socket.
      ++sentPackets_;
      if (trace_ != Trace::Off) TraceSent(name_, trace_, *packet, stream, buffersBefore);
    } else {
      RaiseError(NetworkErrorCode::SerializeError,
                 "packet " + std::to_string(packet->Id()) + " not serialized" + (failure.empty() ? "" : ": " + failure));
    }
  }
  sendQueue_.clear();
  if (stream.buffers.empty()) return;
  asio::post(io_->context, [c = io_->connection, buffers = std::move(stream.buffers)]() mutable {
    c->Write(std::move(buffers));
  });
}

}  // namespace bc::framework
