/*
 * Runs the owner's side of one framed connection. Connect, Send and Close change state here, while
 * socket work is posted to an I/O thread, whose results return through an inbox. Update drives the
 * rest in a fixed order: events raised locally, received batches, heartbeat, resuming a paused
 * read, and finally sending. Connect and Close raise a generation number, and inbox items that
 * carry another number are skipped. Handlers run inside Update and may call back into the channel,
 * so queues and positions are advanced before a handler is called.
 */
#include "platform/framework/network/network_channel.h"

#include "platform/engine/log/log.h"
#include "platform/framework/network/io/connection.h"
#include "platform/framework/network/capture/traffic_recorder.h"
#include "platform/lua/lua_caller.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <utility>

namespace bc::framework {

using asio::ip::tcp;
using netio::Connection;
using netio::Event;
using netio::kPrefetchAhead;

namespace {

using Inbound = NetworkChannel::Inbound;

// What an idle channel keeps of the vectors that carried its last burst, in items.
constexpr size_t kIdleItems = 256;
// Seconds without a packet after which a channel counts as idle.
constexpr float kIdleTrimSeconds = 1.0f;

// Swapping with a fresh container gives the memory back, which clear() would not do. Only an empty
// one is swapped, so no items are lost: an empty vector with room for 300 is released, one with
// room for 256 is kept.
template <class V>
void TrimIdle(V& v) {
  if (v.empty() && v.capacity() > kIdleItems) V().swap(v);
}

// Copied into each channel when it is constructed, so a later change does not reach channels that
// already exist. Relaxed order is enough because no other data is published along with it.
std::atomic<NetworkChannel::Trace> defaultTrace{NetworkChannel::Trace::Off};

// Writes two lowercase digits per byte, high half first: 0x3f becomes "3f".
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
  // Empty buffers are left out, so an empty list means that there is nothing to write, which
  // FlushSendQueue relies on before it posts.
  void Write(std::vector<uint8_t> bytes) override {
    if (!bytes.empty()) buffers.push_back(std::move(bytes));
  }
  // Kept in the order written. The packets of one flush follow each other here, and a packet is
  // told apart only by the index at which its buffers begin.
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
  // Counts from firstBuffer on, so earlier packets of the same flush stay out: buffers of 4 and 10
  // bytes added by this packet are logged as 14. The hex text is built only for Payload, as it
  // doubles the size of the data.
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

}  // namespace

const char* NetworkChannelStateName(NetworkChannel::State state) {
  switch (state) {
    case NetworkChannel::State::Disconnected: return "Disconnected";
    case NetworkChannel::State::Connecting: return "Connecting";
    case NetworkChannel::State::Connected: return "Connected";
  }
  // Reached only by a value outside the enumerators. With no default label above, a compiler can
  // still warn when a new state has no case.
  return "Unknown";
}

NetworkChannel::NetworkChannel(std::string name, std::shared_ptr<ChannelHelper> helper, EventManager& events)
    : name_(std::move(name)),
      trace_(defaultTrace.load(std::memory_order_relaxed)),
      helper_(std::move(helper)),
      events_(events) {
  if (!helper_) throw std::invalid_argument("network channel '" + name_ + "' needs a channel helper");
  // Acquiring the I/O thread has to be matched by one ReleaseIoThread, here on failure or else in
  // the destructor.
  io_ = std::make_shared<netio::ChannelIoState>(netio::AcquireIoThread());
  io_->helper = helper_;
  // Decided when the channel is made. Update passes read times on only if this is set and a
  // recorder is present in that frame.
  io_->stampReads = TrafficRecorder::Current() != nullptr;
  io_->inbox.SetLimits(limitPackets_, limitBytes_);
  // The destructor does not run for an object whose constructor throws, so a failing Initialize
  // has to be undone here, in the destructor's order: state first, then the thread.
  try {
    helper_->Initialize(*this);
  } catch (...) {
    io_.reset();
    netio::ReleaseIoThread();
    throw;
  }
}

NetworkChannel::~NetworkChannel() {
  Owned("NetworkChannel::~NetworkChannel");
  io_->connection.reset();
  io_->inbox.Clear();
  // Finishes every connection on its I/O thread, then waits until the
  // handlers still queued for them have run and let go: after this nothing on
  // that thread refers to this channel, whether the thread is ours or shared.
  auto made = std::move(io_->made);
  // The list holds weak references, so all of them having expired means that no queued handler
  // owns a connection any more.
  const auto drained = [&] {
    return std::all_of(made.begin(), made.end(), [](const auto& w) { return w.expired(); });
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Each pass posts one task and waits for it, which lets handlers queued earlier run first. Only
  // the first pass finishes the connections; the later ones are plain round trips, repeated until
  // all are gone or five seconds have passed.
  for (bool first = true; first || (!drained() && std::chrono::steady_clock::now() < deadline); first = false) {
    std::promise<void> done;
    asio::post(io_->context, [&, first] {
      if (first)
        for (auto& w : made)
          if (auto c = w.lock()) c->Finish();
      done.set_value();
    });
    done.get_future().wait();
  }
  // A finished connection's handlers touch nothing of the channel, so a
  // straggler past the deadline is harmless; it is still worth knowing of.
  if (!drained()) bc::engine::log::Warning("network channel '{}': a connection outlived its channel", name_);
  io_.reset();  // joins the thread when it was ours
  netio::ReleaseIoThread();
  ShutdownHelper();
}

void NetworkChannel::ShutdownHelper() {
  Owned("NetworkChannel::ShutdownHelper");
  // May be called before destruction, and the destructor calls it again, so Detach must happen
  // once. The flag is set first so that a call coming back from within Detach returns here.
  if (helperShutDown_) return;
  helperShutDown_ = true;
  helper_->Detach(*this);
}

void NetworkChannel::SetHeartBeatInterval(float seconds) {
  Owned("NetworkChannel::SetHeartBeatInterval");
  // Written as a negation so that NaN is refused too; `seconds < 0` would let it through.
  if (!(seconds >= 0)) throw std::invalid_argument("heartbeat interval must be 0 or more seconds");
  heartBeatInterval_ = seconds;
}

void NetworkChannel::SetReceiveQueueLimit(size_t packets, size_t bytes) {
  Owned("NetworkChannel::SetReceiveQueueLimit");
  if (packets == 0 || bytes == 0) throw std::invalid_argument("receive queue limits must be above 0");
  limitPackets_ = packets;
  limitBytes_ = bytes;
  io_->inbox.SetLimits(packets, bytes);
}

size_t NetworkChannel::ReceivePacketCount() const {
  Owned("NetworkChannel::ReceivePacketCount");
  size_t n = 0;
  // Adds the undelivered rest of the batches already taken to what the inbox holds. With
  // batchIndex_ 1, batchNext_ 3 and five items in that batch, items 3 and 4 are looked at, then
  // later batches from 0. Items without a packet, such as connection events, are not counted, nor
  // is the packet being handled, as batchNext_ is already past it.
  for (size_t b = batchIndex_; b < batches_.size(); ++b)
    for (size_t i = b == batchIndex_ ? batchNext_ : 0; i < batches_[b].size(); ++i) n += batches_[b][i].packet != nullptr;
  return n + io_->inbox.QueuedPackets();
}

bool NetworkChannel::ReceivePaused() const {
  Owned("NetworkChannel::ReceivePaused");
  return io_->inbox.Paused();
}

size_t NetworkChannel::ReceiveBufferBytes() const {
  Owned("NetworkChannel::ReceiveBufferBytes");
  return io_->bufferBytes.load(std::memory_order_relaxed);
}

void NetworkChannel::RegisterHandler(int32_t id, PacketHandler handler) {
  Owned("NetworkChannel::RegisterHandler");
  if (!handler) throw std::invalid_argument("packet handler is empty");
  // emplace leaves an existing entry alone, so a duplicate id throws and the first handler stays
  // in place.
  if (!handlers_.emplace(id, std::move(handler)).second) {
    throw std::invalid_argument("packet id " + std::to_string(id) + " already has a handler");
  }
}

void NetworkChannel::Connect(std::string_view ip, int32_t port) {
  Owned("NetworkChannel::Connect");
  asio::error_code ec;
  // Address and port are checked before anything changes, so a bad argument throws and leaves the
  // current connection running.
  auto address = asio::ip::make_address(std::string(ip), ec);
  if (ec) throw std::invalid_argument("'" + std::string(ip) + "' is not a numeric IPv4 or IPv6 address");
  if (port < 1 || port > 65535) throw std::invalid_argument("port " + std::to_string(port) + " is outside 1..65535");
  if (state_ != State::Disconnected) Close();
  helper_->PrepareForConnecting();
  remote_ = (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" + std::to_string(port);
  ++generation_;
  state_ = State::Connecting;
  heartBeatElapsed_ = 0;
  missHeartBeatCount_ = 0;
  packetSinceHeartBeat_ = false;
  io_->connection = std::make_shared<Connection>(*io_, generation_);
  // Drops the entries of connections that are gone, so the list does not grow with every
  // reconnect; the destructor walks what remains.
  std::erase_if(io_->made, [](const auto& w) { return w.expired(); });
  io_->made.push_back(io_->connection);
  // The task holds its own reference, so the connection still exists when Start runs, even if
  // Close has dropped the channel's by then. The port fits 16 bits because of the range check
  // above.
  asio::post(io_->context, [c = io_->connection, endpoint = tcp::endpoint(address, static_cast<uint16_t>(port))] {
    c->Start(endpoint);
  });
}

void NetworkChannel::Close() {
  Owned("NetworkChannel::Close");
  if (state_ == State::Disconnected && !io_->connection) return;
  const bool wasConnected = state_ == State::Connected;
  // Raised before anything is dropped: items of this connection that Update has already taken into
  // batches_ no longer match and are skipped there, while Clear below deals with those still in
  // the inbox.
  ++generation_;
  state_ = State::Disconnected;
  sendQueue_.clear();
  if (io_->connection) {
    asio::post(io_->context, [c = io_->connection] { c->Finish(); });
    io_->connection.reset();
  }
  io_->inbox.Clear();
  // Queued, not fired, so subscribers do not run inside the caller's Close. An attempt that had
  // not yet connected ends without this event.
  if (wasConnected) local_.push_back(Event(Inbound::Kind::Closed, generation_));
}

bool NetworkChannel::Send(std::shared_ptr<Packet> packet) {
  Owned("NetworkChannel::Send");
  if (!packet || state_ != State::Connected) {
    // The error is delivered a frame later, far from the send: name the script line that sent.
    const std::string where = lua::CallerWhere();
    const std::string sentBy = where.empty() ? "" : " (sent by " + where + ")";
    RaiseError(NetworkErrorCode::SendError,
               (packet ? "channel '" + name_ + "' is not connected; packet not sent"
                       : "no packet to send on channel '" + name_ + "'") + sentBy);
    return false;
  }
  // Only queued here; serializing waits for FlushSendQueue. True therefore does not mean that the
  // packet was serialized or written.
  sendQueue_.push_back(std::move(packet));
  return true;
}

void NetworkChannel::RaiseError(NetworkErrorCode code, std::string message, int32_t socketError) {
  // Goes through local_ so that the caller never runs subscribers itself. An error raised by the
  // sending step at the end of Update waits for the next Update.
  local_.push_back(netio::Error(generation_, code, std::move(message), socketError));
}

void NetworkChannel::Update(float elapsedSeconds, float realElapsedSeconds) {
  Owned("NetworkChannel::Update");
  // A nested call would move batchIndex_ and batchNext_ under the loop that is delivering.
  if (updating_) throw std::logic_error("NetworkChannel::Update of '" + name_ + "' re-entered");
  updating_ = true;
  // Clears the flag on every way out; without it, one throwing handler would make each later
  // Update fail as re-entered.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{updating_};
  // The packets let go of below, delivered or dropped, go back to their blocks at the end in a few counts.
  netio::ReleaseScope releases;

  // Read once per frame: on the default path the per-packet cost is one null check.
  TrafficRecorder* const recorder = TrafficRecorder::Current();
  // Events raised here go first: they were raised before anything still in the inbox was seen.
  while (!local_.empty()) {
    // Taken off the queue before it is dispatched, so an event whose handler throws is not
    // delivered a second time. Events that handlers add meanwhile are picked up by this same loop.
    Inbound item = std::move(local_.front());
    local_.pop_front();
    item.generation = generation_;
    Dispatch(item, recorder);
  }
  // New batches are taken only when the old ones are used up. After a throwing handler the
  // positions still point at the rest, which is delivered first.
  if (batchIndex_ == batches_.size()) {
    // Freed here rather than on the I/O thread, which is the busier of the two.
    if (!batches_.empty()) {
      for (auto& b : batches_) b.clear();
      io_->inbox.GiveSpare(batches_);
    }
    batchIndex_ = batchNext_ = 0;
    // An Update that takes nothing adds its real time to the idle clock. At 0.25 s a frame the
    // fourth empty one reaches 1.0 and trims; trimmed_ then prevents repeating that until
    // something arrives.
    if (io_->inbox.TakeAll(batches_, batchReadAt_)) {
      idleSeconds_ = 0;
      trimmed_ = false;
    } else if (!trimmed_ && (idleSeconds_ += realElapsedSeconds) >= kIdleTrimSeconds) {
      TrimWhileIdle();
      trimmed_ = true;
    }
  }
  for (; batchIndex_ < batches_.size(); ++batchIndex_, batchNext_ = 0) {
    auto& batch = batches_[batchIndex_];
    if (recorder && io_->stampReads) recorder->ReadAt(batchReadAt_[batchIndex_]);
    while (batchNext_ < batch.size()) {
      // Packets were written on the I/O thread's core; fetch a few ahead (for
      // writing, as delivery ends by dropping a reference).
      if (batch.size() - batchNext_ > kPrefetchAhead) {
        if (const Packet* ahead = batch[batchNext_ + kPrefetchAhead].packet.get()) PrefetchForWrite(ahead);
      }
      // The position moves on before the handler runs: if it throws, the next Update continues
      // with the following item.
      Inbound& item = batch[batchNext_++];
      // A handler may have closed or reconnected: what the old connection sent is stale.
      if (item.generation == generation_) Dispatch(item, recorder);
    }
  }
  // Runs before the sending step, so a heartbeat packet that the helper queues now leaves in this
  // frame, along with replies queued by handlers.
  RunHeartBeat(realElapsedSeconds);
  ResumeReadingIfPaused();
  FlushSendQueue(recorder);
}

// Nothing arrived for a while: what the last burst left grown goes back, so
// an idle channel holds little beyond its connection's read block.
void NetworkChannel::TrimWhileIdle() {
  io_->inbox.DropSpare();
  TrimIdle(batches_);
  // Trim(0) frees every block kept for reuse. Blocks that packets still view are not in the pool
  // and stay untouched.
  io_->blocks->Trim(0);
  io_->packetBlocks->Trim(0);
}

size_t NetworkChannel::HeldBytes() const {
  Owned("NetworkChannel::HeldBytes");
  // An estimate, since the parts are read one after another while the I/O thread may be changing
  // them. The pools report only the blocks they keep, so a block held solely by packets is missing
  // from their share.
  return netio::Inbox::CapacityBytes(batches_) + io_->inbox.HeldBytes() + io_->blocks->KeptBytes() +
         io_->packetBlocks->KeptBytes() + ReceiveBufferBytes() + io_->packetBufferBytes.load(std::memory_order_relaxed);
}

void NetworkChannel::Dispatch(Inbound& item, TrafficRecorder* recorder) {
  const EventSender sender{static_cast<lua::WeakObject*>(this)};
  switch (item.kind) {
    case Inbound::Kind::Packet:
      // The counters are settled before delivery, so a handler that reads MissHeartBeatCount sees
      // 0.
      ++receivedPackets_;
      if (recorder) recorder->PacketReceived(item.bytes);
      packetSinceHeartBeat_ = true;
      missHeartBeatCount_ = 0;
      DeliverPacket(item.packet);
      return;
    case Inbound::Kind::Connected: {
      // Set before the event fires, because Send refuses packets in any other state.
      state_ = State::Connected;
      heartBeatElapsed_ = 0;
      auto e = std::make_shared<NetworkConnectedEventArgs>();
      e->Channel = this;
      events_.FireNow(sender, e);
      return;
    }
    case Inbound::Kind::Closed: {
      state_ = State::Disconnected;
      sendQueue_.clear();
      if (io_->connection && io_->connection->generation == item.generation) io_->connection.reset();
      auto e = std::make_shared<NetworkClosedEventArgs>();
      e->Channel = this;
      events_.FireNow(sender, e);
      return;
    }
    case Inbound::Kind::Error: {
      // The recorder reads the message here, before it is moved into the event below.
      if (recorder) recorder->ChannelError(item.detail->message);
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
  // A handler registered for the id wins, and the default handler gets the rest. With neither, the
  // packet is counted as received and then dropped. The empty check saves the lookup on channels
  // that use only a default handler.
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
  heartBeatElapsed_ += realElapsedSeconds;
  if (heartBeatElapsed_ < heartBeatInterval_) return;
  // Set to 0 instead of subtracting the interval, so a long frame gives one heartbeat, not
  // several: 12 s at an interval of 5 sends one, and the next is due 5 s later.
  heartBeatElapsed_ = 0;
  const bool expectAnswer = helper_->SendHeartBeat();
  // The flag covers the time since the last heartbeat, as it is cleared below after each one. A
  // single packet in that time is enough, whatever its id.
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
  // Asked after delivery, when this frame's batches have been worked off. An empty result means
  // there is no read to restart; otherwise Read is posted, as the connection does its work on the
  // I/O thread.
  std::shared_ptr<Connection> resume = io_->inbox.TakeResumable();
  if (!resume) return;
  asio::post(io_->context, [c = std::move(resume)] { c->Read(); });
}

void NetworkChannel::FlushSends() {
  Owned("NetworkChannel::FlushSends");
  // Between Updates this sends without waiting for the next frame.
  if (updating_) return;  // Update's own sending step follows
  FlushSendQueue(TrafficRecorder::Current());
}

void NetworkChannel::FlushSendQueue(TrafficRecorder* recorder) {
  if (sendQueue_.empty() || state_ != State::Connected || !io_->connection) return;
  GatherStream stream;
  for (const auto& packet : sendQueue_) {
    // Marks where this packet's buffers begin in the shared stream, for the recorder and the
    // trace.
    const size_t buffersBefore = stream.buffers.size();
    std::string failure;
    bool ok = false;
    // An exception is turned into an error event for this packet alone, so the packets behind it
    // are still serialized.
    try {
      ok = helper_->Serialize(*packet, stream);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (ok) {
      // Counted once serialized, before the I/O thread has written anything.
      ++sentPackets_;
      if (recorder) {
        size_t bytes = 0;
        for (size_t i = buffersBefore; i < stream.buffers.size(); ++i) bytes += stream.buffers[i].size();
        recorder->PacketSent(bytes);
      }
      if (trace_ != Trace::Off) TraceSent(name_, trace_, *packet, stream, buffersBefore);
    } else {
      RaiseError(NetworkErrorCode::SerializeError,
                 "packet " + std::to_string(packet->Id()) + " not serialized" + (failure.empty() ? "" : ": " + failure));
    }
  }
  // Packets that failed are dropped along with the rest and not tried again.
  sendQueue_.clear();
  if (stream.buffers.empty()) return;
  std::shared_ptr<WriteStamp> stamp = recorder ? recorder->StampNextWrite() : nullptr;
  // The whole queue goes over in one task. It owns the buffers and a reference to the connection,
  // so neither depends on what the channel does next; mutable allows the buffers to be moved on
  // into Write instead of copied.
  asio::post(io_->context, [c = io_->connection, buffers = std::move(stream.buffers), stamp = std::move(stamp)]() mutable {
    c->Write(std::move(buffers), std::move(stamp));
  });
}

}  // namespace bc::framework
