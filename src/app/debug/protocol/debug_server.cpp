#include "app/debug/protocol/debug_server.h"

#include <asio.hpp>

#include <array>
#include <stdexcept>

#include "app/debug/protocol/dap_framing.h"

namespace bc::app::debug {

struct DebugServer::Io {
  asio::io_context context;
  asio::ip::tcp::acceptor acceptor{context};
  std::shared_ptr<asio::ip::tcp::socket> peer;  // the attached debugger
  FrameReader reader;
  std::array<char, 8192> buffer{};
  std::deque<std::string> writes;
  std::mutex flushMutex;
  std::condition_variable flushed;
  std::atomic<size_t> pending{0};  // bytes queued and not yet written
};

DebugServer::DebugServer(const DebugAddress& at) : io_(std::make_unique<Io>()) {
  asio::error_code ec;
  const auto address = asio::ip::make_address(at.host, ec);
  if (ec) throw std::runtime_error("--debug: '" + at.host + "' is not an IP address");
  asio::ip::tcp::endpoint endpoint(address, at.port);
  auto& acceptor = io_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::runtime_error("--debug: cannot listen on " + at.host + ":" + std::to_string(at.port) + ": " + ec.message());
  host_ = at.host;
  loopback_ = address.is_loopback();
  port_ = acceptor.local_endpoint().port();

  struct Loop {
    DebugServer* self;
    void Accept() {
      auto socket = std::make_shared<asio::ip::tcp::socket>(self->io_->context);
      self->io_->acceptor.async_accept(*socket, [this, socket](const asio::error_code& ec) {
        if (ec) return;  // closed
        Io& io = *self->io_;
        if (io.peer) {
          // One debugger at a time: the second is told why before it is closed.
          nlohmann::json refusal = {{"seq", 0}, {"type", "event"}, {"event", "output"},
                                    {"body", {{"category", "important"},
                                              {"output", "boardcore: a debugger is already attached to this client; "
                                                         "this connection is refused\n"}}}};
          auto text = std::make_shared<std::string>(Frame(refusal));
          asio::async_write(*socket, asio::buffer(*text), [socket, text](const asio::error_code&, size_t) {
            asio::error_code ignored;
            socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
            socket->close(ignored);
          });
        } else {
          asio::error_code ignored;
          socket->set_option(asio::ip::tcp::no_delay(true), ignored);
          io.peer = socket;
          io.reader = FrameReader();
          self->attached_ = true;
          const auto remote = socket->remote_endpoint(ignored);
          self->Push({Incoming::Kind::Attached, {}, remote.address().to_string() + ":" + std::to_string(remote.port())});
          Read(socket);
        }
        Accept();
      });
    }
    void Read(const std::shared_ptr<asio::ip::tcp::socket>& socket) {
      Io& io = *self->io_;
      socket->async_read_some(asio::buffer(io.buffer), [this, socket](const asio::error_code& ec, size_t n) {
        Io& io = *self->io_;
        if (io.peer != socket) return;
        if (ec) return Drop();
        io.reader.Feed(std::string_view(io.buffer.data(), n));
        while (auto item = io.reader.Next()) {
          if (item->message) self->Push({Incoming::Kind::Message, std::move(*item->message), {}});
          else self->Push({Incoming::Kind::BadInput, {}, item->error});
        }
        if (io.reader.Broken()) return Drop();
        Read(socket);
      });
    }
    void Drop() {
      Io& io = *self->io_;
      if (!io.peer) return;
      asio::error_code ignored;
      io.peer->close(ignored);
      io.peer.reset();
      io.writes.clear();
      io.pending = 0;
      io.flushed.notify_all();
      self->attached_ = false;
      self->Push({Incoming::Kind::Detached, {}, {}});
    }
  };
  auto loop = std::make_shared<Loop>(Loop{this});
  loop->Accept();
  thread_ = std::thread([this, loop] {
    io_->context.run();
    io_->peer.reset();
  });
}

DebugServer::~DebugServer() {
  asio::post(io_->context, [this] {
    asio::error_code ignored;
    io_->acceptor.close(ignored);
    if (io_->peer) io_->peer->close(ignored);
    io_->context.stop();
  });
  thread_.join();
}

void DebugServer::Push(Incoming item) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(item));
  }
  ready_.notify_all();
}

std::optional<DebugServer::Incoming> DebugServer::Poll() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  Incoming item = std::move(queue_.front());
  queue_.pop_front();
  return item;
}

std::optional<DebugServer::Incoming> DebugServer::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!ready_.wait_for(lock, timeout, [this] { return !queue_.empty(); })) return std::nullopt;
  Incoming item = std::move(queue_.front());
  queue_.pop_front();
  return item;
}

void DebugServer::Send(nlohmann::json message) {
  if (!attached_) return;
  message["seq"] = ++seq_;
  auto text = Frame(message);
  io_->pending += text.size();
  asio::post(io_->context, [this, text = std::move(text)]() mutable {
    Io& io = *io_;
    if (!io.peer) {
      io.pending = 0;
      io.flushed.notify_all();
      return;
    }
    io.writes.push_back(std::move(text));
    if (io.writes.size() > 1) return;  // a write is under way; it goes on to this one
    struct Writer {
      DebugServer* self;
      std::shared_ptr<asio::ip::tcp::socket> socket;
      void Next() {
        Io& io = *self->io_;
        asio::async_write(*socket, asio::buffer(io.writes.front()), [w = *this](const asio::error_code& ec, size_t n) mutable {
          Io& io = *w.self->io_;
          if (io.peer != w.socket) return;
          if (ec) {
            // The read side notices the closed connection and reports it.
            asio::error_code ignored;
            w.socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
            return;
          }
          io.writes.pop_front();
          {
            std::lock_guard lock(io.flushMutex);
            io.pending -= n;
          }
          io.flushed.notify_all();
          if (!io.writes.empty()) w.Next();
        });
      }
    };
    Writer{this, io.peer}.Next();
  });
}

void DebugServer::Flush(std::chrono::milliseconds limit) {
  std::unique_lock lock(io_->flushMutex);
  io_->flushed.wait_for(lock, limit, [this] { return io_->pending.load() == 0 || !attached_; });
}

}  // namespace bc::app::debug
