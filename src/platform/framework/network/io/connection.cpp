#include "platform/framework/network/io/connection.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace bc::framework::netio {

using asio::ip::tcp;

namespace {

constexpr size_t kMaxGatherBuffers = 64;
// Below this much free space at the end (or a quarter of a smaller block),
// reading moves to a fresh block.
constexpr size_t kMinRead = 4096;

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
    ReadBlock* fresh = c_.io.packetBlocks->Take(c_.blockSize);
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

// The connection's own references go straight to their blocks.
Connection::~Connection() {
  if (block) block->ReleaseNow(1);
  if (packets) packets->ReleaseNow(1);
}

void Connection::Start(tcp::endpoint endpoint) {
  if (finished) return;
  socket.async_connect(endpoint, [self = shared_from_this(), endpoint](const asio::error_code& ec) {
    self->OnConnect(ec, endpoint);
  });
}

void Connection::OnConnect(const asio::error_code& ec, const tcp::endpoint& endpoint) {
  if (finished) return;
  std::vector<Inbound> items;
  if (ec) {
    finished = true;
    // A client may try several servers: which one failed matters as much as why.
    const auto address = endpoint.address();
    const std::string where = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    items.push_back(Error(generation, NetworkErrorCode::ConnectError,
                          "connecting to " + where + ":" + std::to_string(endpoint.port()) + " failed: " + ec.message(),
                          ec.value()));
    return Report(std::move(items));
  }
  open = true;
  capture = OpenCapture(socket);
  asio::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  UseBlock(io.blocks->Take(blockSize));
  items.push_back(Event(Inbound::Kind::Connected, generation));
  Report(std::move(items));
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

size_t Connection::MinRead() const { return std::min(kMinRead, blockSize / 4); }

void Connection::MakeRoom() {
  const size_t pending = end - begin;
  const bool mine = block->Exclusive();
  if (pending == 0 && capacity > blockSize) {
    // A large packet is done; give its memory back.
    return UseBlock(io.blocks->Take(blockSize));
  }
  if (pending == 0 && mine) begin = end = 0;
  const size_t minRead = MinRead();
  if (capacity - end >= minRead) return;
  size_t size = blockSize;
  if (pending + minRead > size) {
    // The packet in progress is larger than a block. Grow with what has
    // actually arrived, so a header that promises much and sends nothing costs little.
    const size_t need = HeaderLength() + (headerParsed ? bodyLength : 0);
    size = std::max(pending + minRead, std::min(need, capacity * 2));
  }
  if (mine && size == capacity) {
    // No packet views this block any more: compact it in place.
    std::memmove(block->Data(), block->Data() + begin, pending);
    begin = 0;
    end = pending;
    return;
  }
  UseBlock(io.blocks->Take(size));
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
    return Report(std::move(items));
  }
  if (capture) capture->Received({block->Data() + end, n});
  // A read that took all the room it had found more waiting: this connection is busy.
  if (n == capacity - end && blockSize < BlockPool::kBlockSize) blockSize *= 2;
  const auto readAt = io.stampReads ? Inbox::Clock::now() : Inbox::Clock::time_point();
  end += n;
  size_t packets = 0, bytes = 0;
  std::vector<Inbound> parsed = io.inbox.TakeSpare();
  bool ok = Parse(parsed, packets, bytes);
  if (!ok) {
    parsed.push_back(Event(Inbound::Kind::Closed, generation));
    Finish();
  }
  const bool pause = io.inbox.Push(parsed, packets, bytes, ok ? shared_from_this() : nullptr, readAt);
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
    items.push_back(Inbound{Inbound::Kind::Packet, static_cast<uint32_t>(size), generation, std::move(packet), nullptr});
    ++packets;
    bytes += size;
    begin += size;
    headerParsed = false;
  }
}

void Connection::Report(std::vector<Inbound> items) { io.inbox.Push(items, 0, 0, nullptr); }

void Connection::Write(std::vector<std::vector<uint8_t>> batch, std::shared_ptr<WriteStamp> stamp) {
  if (finished || !open) return;
  for (auto& b : batch) writes.push_back(std::move(b));
  buffersQueued += batch.size();
  if (stamp) stamps.emplace_back(buffersQueued, std::move(stamp));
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
  buffersIssued += count;
  if (!stamps.empty()) {
    const auto now = WriteStamp::Clock::now();
    while (!stamps.empty() && stamps.front().first <= buffersIssued) {
      stamps.front().second->Set(now);
      stamps.pop_front();
    }
  }
  asio::async_write(socket, gather, [self = shared_from_this(), count](const asio::error_code& ec, size_t) {
    if (self->finished) return;
    if (ec) {
      std::vector<Inbound> items;
      items.push_back(Error(self->generation, NetworkErrorCode::SendError, ec.message(), ec.value()));
      items.push_back(Event(Inbound::Kind::Closed, self->generation));
      self->Finish();
      return self->Report(std::move(items));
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
  stamps.clear();
  header.reset();
  headerParsed = false;
  UseBlock(nullptr);
  if (packets) std::exchange(packets, nullptr)->ReleaseNow(1);
  packetsUsed = 0;
  io.packetBufferBytes.store(0, std::memory_order_relaxed);
}

}  // namespace bc::framework::netio
