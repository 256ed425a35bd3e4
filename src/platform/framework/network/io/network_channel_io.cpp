#include "platform/framework/network/io/network_channel_io.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include <pthread.h>

namespace bc::framework::netio {

using asio::ip::tcp;

namespace {

constexpr size_t kMaxGatherBuffers = 64;
// Below this much free space at the end, reading moves to a fresh block.
constexpr size_t kMinRead = 4096;
// How many inbox items ahead the I/O thread asks for the memory it will fill.
constexpr size_t kPrefetchAhead = 16;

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

pcapng::Endpoint CaptureEndpoint(const tcp::endpoint& e) {
  pcapng::Endpoint out;
  out.port = e.port();
  if (e.address().is_v6()) {
    out.v6 = true;
    out.address = e.address().to_v6().to_bytes();
  } else {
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
  if (a || b) return nullptr;
  return capture->OpenStream(CaptureEndpoint(local), CaptureEndpoint(remote));
}

// The process's shared I/O threads; empty: every channel has its own.
struct SharedIo {
  std::mutex mutex;
  std::vector<std::shared_ptr<IoThread>> threads;
  size_t next = 0;
  size_t liveChannels = 0;
};

SharedIo& Shared() {
  static SharedIo shared;
  return shared;
}

// Hands the parsers of one read references to its block. They are counted
// here, privately, and added to the block's count at once: a bias taken with
// the first reference keeps the count above zero until the read is done,
// so a packet let go meanwhile cannot free the block early.
class BatchReferences final : public BytesOwnerSource {
 public:
  explicit BatchReferences(ReadBlock* block) : block_(block) {}
  ~BatchReferences() {
    if (biased_) block_->refs.fetch_sub(kBias - handed_, std::memory_order_release);
  }
  BatchReferences(const BatchReferences&) = delete;
  BatchReferences& operator=(const BatchReferences&) = delete;

  const BytesOwner& TakeReference() override {
    if (!biased_) {
      block_->refs.fetch_add(kBias, std::memory_order_relaxed);
      biased_ = true;
    }
    ++handed_;
    return *block_;
  }

 private:
  static constexpr uint32_t kBias = 1u << 30;
  ReadBlock* block_;
  uint32_t handed_ = 0;
  bool biased_ = false;
};

}  // namespace

IoThread::IoThread(const std::string& name) {
  thread_ = std::thread([this, name] {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    context_.run();
  });
}

IoThread::~IoThread() {
  work_.reset();
  context_.stop();
  if (thread_.joinable()) thread_.join();
}

std::shared_ptr<IoThread> AcquireIoThread() {
  auto& shared = Shared();
  std::lock_guard lock(shared.mutex);
  ++shared.liveChannels;
  if (shared.threads.empty()) return std::make_shared<IoThread>("bc-net-io");
  return shared.threads[shared.next++ % shared.threads.size()];
}

void ReleaseIoThread() {
  auto& shared = Shared();
  std::lock_guard lock(shared.mutex);
  --shared.liveChannels;
}

}  // namespace bc::framework::netio

namespace bc::framework {

void NetworkChannel::UseSharedIo(size_t threads) {
  auto& shared = netio::Shared();
  std::vector<std::shared_ptr<netio::IoThread>> old;
  {
    std::lock_guard lock(shared.mutex);
    if (shared.liveChannels != 0) {
      throw std::logic_error("NetworkChannel::UseSharedIo while " + std::to_string(shared.liveChannels) +
                             " channels exist");
    }
    old.swap(shared.threads);
    shared.next = 0;
    for (size_t i = 0; i < threads; ++i)
      shared.threads.push_back(std::make_shared<netio::IoThread>("bc-net-io-" + std::to_string(i)));
  }
  // `old` joins its threads here, outside the lock.
}

}  // namespace bc::framework

namespace bc::framework::netio {

static_assert(sizeof(ReadBlock) <= ReadBlock::kHeader);

ReadBlock* ReadBlock::New(size_t capacity, std::shared_ptr<BlockPool> pool) {
  void* memory = ::operator new(kHeader + capacity, std::align_val_t(kHeader));
  auto* block = new (memory) ReadBlock;
  block->capacity = capacity;
  block->pool = std::move(pool);
  return block;
}

void ReadBlock::Free(ReadBlock* block) {
  block->~ReadBlock();
  ::operator delete(static_cast<void*>(block), std::align_val_t(kHeader));
}

namespace {

// Releases of a block, counted on the releasing thread and taken from the
// block's count at once: a thread letting go of the packets of a read one
// after another changes the shared counts once, not once per packet (an
// atomic operation there waits for every store before it). Two blocks per
// thread wait so, as a packet lets go of its bytes' block and then of its
// own memory's; Update and the thread's exit hand them over.
struct DeferredRelease {
  struct Entry {
    const ReadBlock* block = nullptr;
    uint32_t count = 0;
    void Flush() noexcept {
      if (const ReadBlock* b = std::exchange(block, nullptr)) b->ReleaseNow(std::exchange(count, 0));
    }
  };
  Entry entries[2];
  bool& gone;
  explicit DeferredRelease(bool& g) : gone(g) {}
  ~DeferredRelease() {
    Flush();
    gone = true;
  }
  void Flush() noexcept {
    for (Entry& e : entries) e.Flush();
  }
  void Add(const ReadBlock* block) noexcept {
    if (entries[0].block == block) {
      ++entries[0].count;
    } else if (entries[1].block == block) {
      ++entries[1].count;
    } else {
      // The older of the two goes.
      entries[1].Flush();
      entries[1] = entries[0];
      entries[0] = Entry{block, 1};
    }
  }
};

DeferredRelease* Deferred() {
  thread_local bool gone = false;  // trivially destructible, so readable after `deferred` is gone
  if (gone) return nullptr;
  thread_local DeferredRelease deferred(gone);
  return &deferred;
}

}  // namespace

void FlushReleases() {
  if (DeferredRelease* d = Deferred()) d->Flush();
}

void ReadBlock::Release() const noexcept {
  DeferredRelease* d = Deferred();
  if (!d) return ReleaseNow(1);
  d->Add(this);
}

void ReadBlock::ReleaseNow(uint32_t n) const noexcept {
  if (refs.fetch_sub(n, std::memory_order_acq_rel) != n) return;
  auto* self = const_cast<ReadBlock*>(this);
  if (!pool) return Free(self);
  auto owner = std::move(self->pool);  // a kept block holds no reference to its pool
  owner->Give(self);
}

BlockPool::~BlockPool() {
  for (ReadBlock* b : kept_) ReadBlock::Free(b);
}

ReadBlock* BlockPool::Take() {
  ReadBlock* block = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!kept_.empty()) {
      block = kept_.back();
      kept_.pop_back();
    }
  }
  if (!block) return ReadBlock::New(kBlockSize, shared_from_this());
  block->refs.store(1, std::memory_order_relaxed);
  block->pool = shared_from_this();
  return block;
}

void BlockPool::Give(ReadBlock* block) {
  {
    std::lock_guard lock(mutex_);
    if (kept_.size() < kMaxKept) {
      kept_.push_back(block);
      return;
    }
  }
  ReadBlock::Free(block);
}

void BlockPool::Trim(size_t keep) {
  std::vector<ReadBlock*> dropped;
  {
    std::lock_guard lock(mutex_);
    while (kept_.size() > keep) {
      dropped.push_back(kept_.back());
      kept_.pop_back();
    }
  }
  for (ReadBlock* b : dropped) ReadBlock::Free(b);
}

size_t BlockPool::KeptBytes() {
  std::lock_guard lock(mutex_);
  return kept_.size() * (ReadBlock::kHeader + kBlockSize);
}

std::vector<Inbound> Io::TakeSpare() {
  std::lock_guard lock(mutex);
  if (spare.empty()) return {};
  std::vector<Inbound> v = std::move(spare.back());
  spare.pop_back();
  return v;
}

void Io::GiveSpare(std::vector<std::vector<Inbound>>& emptied) {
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

void Io::Push(std::vector<Inbound>& items, size_t packets, size_t bytes, const std::shared_ptr<Connection>& from,
              bool& pause) {
  {
    std::lock_guard lock(mutex);
    if (!items.empty()) inbox.push_back(std::move(items));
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
}

// Packet memory for the parse of one read, from the connection's packet
// block. As with BatchReferences, the references handed out are counted here
// and added to the block's count at once, under a bias taken with the first.
class PacketBlocks final : public PacketMemory {
 public:
  explicit PacketBlocks(Connection& c) : c_(c) {}
  ~PacketBlocks() { Settle(); }
  PacketBlocks(const PacketBlocks&) = delete;
  PacketBlocks& operator=(const PacketBlocks&) = delete;

  void* Allocate(size_t size) override {
    // Each allocation is preceded by its block's address, for Free.
    const size_t slot = kPointer + (size + kPointer - 1) / kPointer * kPointer;
    if (slot > kMaxSlot) return Alone(size);
    if (!c_.packets || c_.packetsUsed + slot > c_.packets->capacity) NextBlock();
    if (!biased_) {
      c_.packets->refs.fetch_add(kBias, std::memory_order_relaxed);
      biased_ = true;
    }
    ++handed_;
    uint8_t* at = c_.packets->Data() + c_.packetsUsed;
    c_.packetsUsed += slot;
    new (at) const BytesOwner*(c_.packets);
    return at + kPointer;
  }

 private:
  static constexpr size_t kPointer = sizeof(void*);
  // Larger objects get a block of their own rather than waste the shared one's end.
  static constexpr size_t kMaxSlot = 1024;
  static constexpr uint32_t kBias = 1u << 30;

  void Settle() {
    if (!biased_) return;
    c_.packets->refs.fetch_sub(kBias - handed_, std::memory_order_release);
    biased_ = false;
    handed_ = 0;
  }
  void NextBlock() {
    Settle();
    if (c_.packets && c_.packets->Exclusive()) {
      // Every packet built here is gone: start over in the same block.
      c_.packetsUsed = 0;
      return;
    }
    ReadBlock* fresh = c_.io.packetBlocks->Take();
    if (c_.packets) c_.packets->ReleaseNow(1);
    c_.packets = fresh;
    c_.packetsUsed = 0;
    c_.io.packetBufferBytes.store(fresh->capacity, std::memory_order_relaxed);
  }
  static void* Alone(size_t size) {
    ReadBlock* own = ReadBlock::New(kPointer + size, nullptr);  // its one reference is the caller's
    new (own->Data()) const BytesOwner*(own);
    return own->Data() + kPointer;
  }

  Connection& c_;
  uint32_t handed_ = 0;
  bool biased_ = false;
};

// The connection's own references go at once: deferring them would keep the
// blocks from their pools until this thread's next release.
Connection::~Connection() {
  if (block) block->ReleaseNow(1);
  if (packets) packets->ReleaseNow(1);
}

void Connection::Start(tcp::endpoint endpoint) {
  if (finished) return;
  socket.async_connect(endpoint, [self = shared_from_this()](const asio::error_code& ec) { self->OnConnect(ec); });
}

void Connection::OnConnect(const asio::error_code& ec) {
  if (finished) return;
  std::vector<Inbound> items;
  if (ec) {
    finished = true;
    items.push_back(Error(generation, NetworkErrorCode::ConnectError, ec.message(), ec.value()));
    bool pause = false;
    io.Push(items, 0, 0, nullptr, pause);
    return;
  }
  open = true;
  capture = OpenCapture(socket);
  asio::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  UseBlock(io.blocks->Take());
  items.push_back(Event(Inbound::Kind::Connected, generation));
  bool pause = false;
  io.Push(items, 0, 0, nullptr, pause);
  Read();
}

size_t Connection::HeaderLength() const {
  return static_cast<size_t>(std::max<int32_t>(io.helper->PacketHeaderLength(), 0));
}

// Reads on in `fresh`, moving the bytes not yet parsed there.
void Connection::UseBlock(ReadBlock* fresh) {
  const size_t pending = end - begin;
  if (fresh && pending) std::memcpy(fresh->Data(), block->Data() + begin, pending);
  if (block) block->ReleaseNow(1);
  block = fresh;
  capacity = fresh ? fresh->capacity : 0;
  begin = 0;
  end = fresh ? pending : 0;
  io.bufferBytes.store(capacity, std::memory_order_relaxed);
}

void Connection::MakeRoom() {
  const size_t pending = end - begin;
  const bool mine = block->Exclusive();
  if (pending == 0 && capacity > BlockPool::kBlockSize) {
    // A large packet is done; give its memory back.
    return UseBlock(io.blocks->Take());
  }
  if (pending == 0 && mine) begin = end = 0;
  if (capacity - end >= kMinRead) return;
  size_t size = BlockPool::kBlockSize;
  if (pending + kMinRead > size) {
    // The packet in progress is larger than a block. Grow with what has
    // actually arrived, so a header that promises much and sends nothing costs little.
    const size_t need = HeaderLength() + (headerParsed ? bodyLength : 0);
    size = std::max(pending + kMinRead, std::min(need, capacity * 2));
  }
  if (mine && size == capacity) {
    // No packet views this block any more: compact it in place.
    std::memmove(block->Data(), block->Data() + begin, pending);
    begin = 0;
    end = pending;
    return;
  }
  UseBlock(size == BlockPool::kBlockSize ? io.blocks->Take() : ReadBlock::New(size, nullptr));
}

void Connection::Read() {
  if (finished) return;
  MakeRoom();
  socket.async_read_some(asio::buffer(block->Data() + end, capacity - end),
                         [self = shared_from_this()](const asio::error_code& ec, size_t n) { self->OnRead(ec, n); });
}

void Connection::OnRead(const asio::error_code& ec, size_t n) {
  if (finished) return;
  if (ec) {
    if (ec == asio::error::operation_aborted) return;
    std::vector<Inbound> items;
    if (capture && ec == asio::error::eof) capture->Close(true);
    if (ec == asio::error::eof && begin == end && !headerParsed) {
      items.push_back(Event(Inbound::Kind::Closed, generation));
    } else if (ec == asio::error::eof) {
      size_t have = end - begin;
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
    io.Push(items, 0, 0, nullptr, pause);
    return;
  }
  if (capture) capture->Received({block->Data() + end, n});
  end += n;
  size_t packets = 0, bytes = 0;
  std::vector<Inbound> parsed = io.TakeSpare();
  bool ok = Parse(parsed, packets, bytes);
  if (!ok) {
    parsed.push_back(Event(Inbound::Kind::Closed, generation));
    Finish();
  }
  bool pause = false;
  io.Push(parsed, packets, bytes, ok ? shared_from_this() : nullptr, pause);
  if (ok && !pause) Read();
}

bool Connection::Parse(std::vector<Inbound>& items, size_t& packets, size_t& bytes) {
  const size_t headerLength = HeaderLength();
  // The helper sets it on every call; one for the whole loop.
  CustomErrorData custom;
  BatchReferences batch(block);
  PacketBlocks memory(*this);
  // Loaded once: every call below is opaque, so members would be read again after each.
  ChannelHelper& helper = *io.helper;
  uint8_t* const data = block->Data();
  const size_t stop = end;
  while (true) {
    size_t available = stop - begin;
    if (!headerParsed) {
      if (available < headerLength) return true;
      InputStream source({data + begin, headerLength});
      try {
        header = helper.DeserializePacketHeader(source, custom, std::move(header));
      } catch (const std::exception& e) {
        items.push_back(Error(generation, NetworkErrorCode::DeserializePacketHeaderError, e.what()));
        return false;
      }
      if (custom) items.push_back(CustomError(generation, std::exchange(custom, std::nullopt)));
      if (!header) {
        items.push_back(Error(generation, NetworkErrorCode::DeserializePacketHeaderError, "no packet header parsed"));
        return false;
      }
      const int32_t length = header->PacketLength();
      if (length < 0) {
        items.push_back(Error(generation, NetworkErrorCode::DeserializePacketHeaderError,
                              "negative packet length " + std::to_string(length)));
        return false;
      }
      bodyLength = static_cast<size_t>(length);
      headerParsed = true;
    }
    if (available - headerLength < bodyLength) return true;
    const std::span<const uint8_t> body(data + begin + headerLength, bodyLength);
    InputStream source(body, batch);
    std::shared_ptr<Packet> packet;
    try {
      packet = helper.DeserializePacketIn(*header, source, custom, memory);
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
    const size_t size = headerLength + bodyLength;
    items.emplace_back(Inbound::Kind::Packet, static_cast<uint32_t>(size), generation, std::move(packet), nullptr);
    ++packets;
    bytes += size;
    begin += size;
    headerParsed = false;
  }
}

void Connection::Write(std::vector<std::vector<uint8_t>> batch) {
  if (finished || !open) return;
  for (auto& b : batch) writes.push_back(std::move(b));
  if (!writing) WriteNext();
}

void Connection::WriteNext() {
  if (finished || writes.empty()) {
    writing = false;
    return;
  }
  writing = true;
  size_t count = std::min(writes.size(), kMaxGatherBuffers);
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
      self->io.Push(items, 0, 0, nullptr, pause);
      return;
    }
    if (self->capture)
      for (size_t i = 0; i < count; ++i) self->capture->Sent(self->writes[i]);
    self->writes.erase(self->writes.begin(), self->writes.begin() + static_cast<std::ptrdiff_t>(count));
    self->WriteNext();
  });
}

void Connection::Finish() {
  finished = true;
  capture.reset();  // records our close unless the peer's was recorded
  asio::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
  writes.clear();
  header.reset();
  headerParsed = false;
  UseBlock(nullptr);
  if (packets) std::exchange(packets, nullptr)->ReleaseNow(1);
  packetsUsed = 0;
  io.packetBufferBytes.store(0, std::memory_order_relaxed);
}

}  // namespace bc::framework::netio
