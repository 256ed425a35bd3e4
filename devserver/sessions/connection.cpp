/*
 * Drives one client's TCP connection: a loop reads a fixed-size header, then the body it
 * announces, and hands both to OnPacket, while a queue sends packets one at a time. Pending
 * operations hold a shared pointer to the connection, so it outlives them. All endings meet in
 * Finish, either at once through Close or after the queue has drained through CloseAfterSending.
 * No lock is taken, so calls belong on the thread that runs the socket's handlers.
 */
#include "devserver/sessions/connection.h"

#include <google/protobuf/message.h>

#include "baseMsg.pb.h"
#include "platform/engine/log/log.h"

namespace elog = bc::engine::log;

namespace bc::devserver {

Connection::Connection(asio::ip::tcp::socket socket, Tables& tables, Traffic& traffic, ConnectionLimits limits,
                       size_t headerLength, Closed onClosed, Transport transport)
    : Client(transport),
      tables_(tables),
      traffic_(traffic),
      limits_(limits),
      socket_(std::move(socket)),
      headerLength_(headerLength),
      onClosed_(std::move(onClosed)),
      header_(headerLength),
      lastReceived_(std::chrono::steady_clock::now()) {
  asio::error_code ec;
  // The peer may already be gone, in which case the lookup fails and a placeholder is kept. Both
  // strings are built before set_option overwrites the error code.
  auto remote = socket_.remote_endpoint(ec);
  address_ = ec ? "unknown peer" : remote.address().to_string();
  peer_ = ec ? address_ : address_ + ":" + std::to_string(remote.port());
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
}

Connection::~Connection() = default;

// Separate from the constructor because shared_from_this works only once a shared_ptr owns the
// object.
void Connection::Start() { ReadHeader(); }

void Connection::ReadHeader() {
  auto self = shared_from_this();
  asio::async_read(socket_, asio::buffer(header_), [this, self](asio::error_code ec, size_t) {
    // Finish closes the socket, which completes a pending read with an error; this check keeps
    // that late call from doing anything.
    if (!open_) return;
    if (ec) return Close(ec == asio::error::eof ? "client closed the connection" : "read failed: " + ec.message());
    lastReceived_ = std::chrono::steady_clock::now();
    // A complete header is enough to count as the first packet, and from then on Tick applies only
    // the silence limit.
    if (!received_) {
      received_ = true;
      if (onFirstPacket_) onFirstPacket_();
    }
    size_t length = 0;
    try {
      length = BodyLength(header_);
    } catch (const std::exception& e) {
      return Kick(std::string("malformed packet header: ") + e.what());
    }
    // Checked before ReadBody resizes the buffer, so an announced length alone cannot cause a
    // large allocation.
    if (length > limits_.maxBody) {
      return Kick("packet of " + std::to_string(length) + " bytes is over the limit of " +
                  std::to_string(limits_.maxBody));
    }
    ReadBody(length);
  });
}

void Connection::ReadBody(size_t length) {
  body_.resize(length);
  // Captures only this: the asynchronous path adds self, and the empty-body path runs while
  // ReadHeader's handler still holds it.
  auto handle = [this](asio::error_code ec) {
    if (!open_) return;
    if (ec) return Close(ec == asio::error::eof ? "client closed the connection" : "read failed: " + ec.message());
    lastReceived_ = std::chrono::steady_clock::now();
    traffic_.bytesReceived += header_.size() + body_.size();
    try {
      OnPacket(header_, body_);
    } catch (const std::exception& e) {
      // A packet that trips the server is the client's fault; the server goes on.
      return Kick(std::string("packet refused: ") + e.what());
    }
    // One large packet does not pin its buffer for the connection's life.
    if (body_.capacity() > kKeptBodyBytes) std::vector<uint8_t>().swap(body_);
    // Handling the packet may have closed the connection or begun closing it; then no further
    // header is read.
    if (open_ && !closing_) ReadHeader();
  };
  if (length == 0) return handle({});
  auto self = shared_from_this();
  asio::async_read(socket_, asio::buffer(body_), [self, handle](asio::error_code ec, size_t) { handle(ec); });
}

bool Connection::Send(std::vector<uint8_t> bytes) {
  if (!open_ || closing_) return false;
  traffic_.bytesSent += bytes.size();
  queuedBytes_ += bytes.size();
  writes_.push_back(std::move(bytes));
  // The new packet is counted first, and reaching the limit exactly is allowed. With a limit of
  // 1000 and 900 bytes queued, 100 more pass, while 200 more give 1100 and close the connection.
  if (queuedBytes_ > limits_.maxQueuedBytes) {
    // Later, not here: the game may be sending to several clients in a loop.
    closing_ = true;
    auto self = shared_from_this();
    std::string why = "client does not read; " + std::to_string(queuedBytes_) + " bytes queued";
    asio::post(socket_.get_executor(), [self, why] { self->Close(why); });
    return false;
  }
  // Only one write may be in flight, or packets could interleave on the stream. If one is running,
  // its handler picks up the new packet.
  if (!writing_) WriteNext();
  return true;
}

void Connection::WriteNext() {
  if (!open_) return;
  if (writes_.empty()) {
    writing_ = false;
    // The queue has drained, so a close that waited for it can now happen.
    if (closing_) Finish();
    return;
  }
  writing_ = true;
  auto self = shared_from_this();
  asio::async_write(socket_, asio::buffer(writes_.front()), [this, self](asio::error_code ec, size_t n) {
    if (!open_) return;
    if (ec) return Close("write failed: " + ec.message());
    queuedBytes_ -= n;
    writes_.pop_front();
    WriteNext();
  });
}

// Packets queued earlier still go out, but Send refuses new ones from here on, so a farewell
// message must be sent before this call.
void Connection::CloseAfterSending(const std::string& why) {
  if (!open_ || closing_) return;
  elog::Warning("devserver: closing {}: {}", peer_, why);
  closing_ = true;
  if (writing_) return;  // the last write finishes it
  // Never from inside the caller: it may be the game, in the middle of a turn.
  auto self = shared_from_this();
  asio::post(socket_.get_executor(), [self] { self->Finish(); });
}

// Drops whatever is still queued. It tests open_ but not closing_, so the close posted by Send
// still takes effect.
void Connection::Close(const std::string& why) {
  if (!open_) return;
  elog::Info("devserver: {} disconnected: {}", peer_, why);
  Finish();
}

void Connection::Finish() {
  // A posted Finish can run after Close has already finished the connection; the flag keeps the
  // tables and callbacks from being told twice.
  if (finished_) return;
  finished_ = true;
  // Cleared before Leave and the callbacks, so a Send to this client from within them returns
  // false.
  open_ = false;
  asio::error_code ec;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  socket_.close(ec);
  writes_.clear();
  queuedBytes_ = 0;
  tables_.Leave(*this);
  OnClosed();
  if (onClosed_) onClosed_(*this);
}

void Connection::Tick(std::chrono::steady_clock::time_point now) {
  if (!open_ || closing_) return;
  // The clock restarts only on a whole header or a whole body, so a body that trickles in does not
  // extend the time.
  if (!received_ && now - lastReceived_ > limits_.firstPacket) {
    Kick("sent nothing within " + std::to_string(limits_.firstPacket.count()) + " ms of connecting");
  } else if (now - lastReceived_ > limits_.silence) {
    Kick("silent for too long");
  }
}

void Connection::Dispatch(const RouteDef& def, std::span<const uint8_t> payload) {
  const auto* type = RequestType(def);
  std::unique_ptr<google::protobuf::Message> req(
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)->New());
  // A payload that does not parse is answered with an error and never reaches the tables; the
  // connection is not closed here.
  if (!req->ParseFromArray(payload.data(), static_cast<int>(payload.size()))) {
    ptm::ServerError e;
    e.set_errcode(ptm::RequestParamError);
    return Answer(e, true);
  }
  tables_.Handle(*this, def.action, *req);
}

}  // namespace bc::devserver
