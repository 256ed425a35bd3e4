#include "devserver/http/http_gate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// After the standard headers, as everywhere (see connection.h).
#include <asio.hpp>

#include "devserver/io_loop.h"
#include "platform/engine/log/log.h"

namespace elog = bc::engine::log;
using asio::ip::tcp;

namespace bc::devserver {

namespace {

// A refused client gets this long to take the answer before it is dropped.
constexpr std::chrono::seconds kRefusalLinger{1};
// Accepting fails while the process is out of descriptors: try again soon
// rather than spin.
constexpr std::chrono::milliseconds kAcceptRetry{100};
constexpr size_t kRelayBytes = 16 * 1024;

const char* StatusText(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

std::string Answer(int status, const std::string& why) {
  const std::string body = why + "\n";
  return "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

class GateConnection;

struct HttpGate::Impl {
  Impl() : acceptor(io), retry(io) {}
  void Accept();
  void Shutdown();

  HttpGateLimits limits;
  HttpStats* stats = nullptr;
  std::chrono::milliseconds deadline{5000};
  tcp::endpoint server;
  asio::io_context io;
  tcp::acceptor acceptor;
  asio::steady_timer retry;
  std::unordered_set<std::shared_ptr<GateConnection>> connections;
  std::unordered_map<std::string, size_t> pending;  // connections by address whose request is not whole yet
  std::thread thread;
  // Written on the gate's thread, read by a metrics scrape on another.
};

// One client connection: its requests are collected until whole, then written
// to a connection of its own to the server, whose bytes go back unchanged.
// The server's close ends it (after a Connection: close, a keep-alive timeout,
// a fault), so the server keeps deciding how long a connection lives.
class GateConnection : public std::enable_shared_from_this<GateConnection> {
 public:
  GateConnection(HttpGate::Impl& gate, tcp::socket socket)
      : gate_(gate), client_(std::move(socket)), server_(gate.io), timer_(gate.io) {
    asio::error_code ec;
    auto remote = client_.remote_endpoint(ec);
    address_ = ec ? "unknown peer" : remote.address().to_string();
    peer_ = ec ? address_ : address_ + ":" + std::to_string(remote.port());
    client_.set_option(tcp::no_delay(true), ec);
    gate_.stats->connections.fetch_add(1, std::memory_order_relaxed);
  }

  const std::string& Address() const { return address_; }
  const std::string& Peer() const { return peer_; }

  void Start() {
    SetPending(true);
    ArmDeadline();
    Pump();
  }

  // Answers with `status` and closes. Only while nothing of the server's has
  // been relayed: its answers and ours must not interleave.
  void Refuse(int status, const std::string& why) {
    elog::Warning("resource host: refusing {}: {}", peer_, why);
    gate_.stats->refused.fetch_add(1, std::memory_order_relaxed);
    refusing_ = true;
    SetPending(false);
    timer_.expires_after(kRefusalLinger);
    auto self = shared_from_this();
    timer_.async_wait([self](asio::error_code ec) {
      if (!ec) self->Close();
    });
    auto text = std::make_shared<std::string>(Answer(status, why));
    asio::async_write(client_, asio::buffer(*text), [self, text](asio::error_code ec, size_t) {
      if (self->closed_) return;
      if (ec) return self->Close();
      // Closing with the client's bytes unread would reset the connection and
      // could lose the answer: the client closes, or the linger runs out.
      self->client_.shutdown(tcp::socket::shutdown_send, ec);
    });
    if (!reading_) ReadClient();
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    gate_.stats->connections.fetch_sub(1, std::memory_order_relaxed);
    SetPending(false);
    asio::error_code ignored;
    timer_.cancel();
    client_.close(ignored);
    server_.close(ignored);
    gate_.connections.erase(shared_from_this());
  }

 private:
  // Starts whatever can go on now; every handler ends here.
  void Pump() {
    if (closed_ || refusing_) return;
    if (!passing_.empty() && !connected_ && !connecting_) return Connect();
    if (!passing_.empty() && connected_ && !writing_) WriteServer();
    // One thing at a time towards the server keeps what a client can make
    // the gate hold to a request's limits.
    if (!reading_ && !clientDone_ && passing_.empty() && !writing_ && !connecting_) ReadClient();
    if (clientDone_ && connected_ && passing_.empty() && !writing_ && !serverShut_) {
      serverShut_ = true;
      asio::error_code ignored;
      server_.shutdown(tcp::socket::shutdown_send, ignored);  // the server answers what it has, then closes
    }
  }

  void ReadClient() {
    reading_ = true;
    auto self = shared_from_this();
    client_.async_read_some(asio::buffer(up_), [this, self](asio::error_code ec, size_t n) {
      reading_ = false;
      if (closed_) return;
      if (refusing_) return ec ? Close() : ReadClient();  // what follows a refusal is dropped
      if (ec) {
        // Nothing passed on: nothing to wait for. Else the server finishes its answers first.
        if (!passedAny_) return Close();
        clientDone_ = true;
        received_.clear();
        SetPending(false);
        return Pump();
      }
      received_.append(up_.data(), n);
      Scan();
      Pump();
    });
  }

  // Moves every whole request from received_ to passing_.
  void Scan() {
    while (!closed_ && !refusing_ && !received_.empty()) {
      if (!pending_) {
        // A later request on a kept connection: its clock starts at its first byte.
        SetPending(true);
        ArmDeadline();
      }
      const RequestScan scan = ScanRequest(received_, gate_.limits.request);
      if (scan.state == RequestScan::State::Partial) return;
      if (scan.state == RequestScan::State::Refused) return Deny(scan.status, scan.why);
      passing_.append(received_, 0, scan.bytes);
      received_.erase(0, scan.bytes);
      passedAny_ = true;
      gate_.stats->passed.fetch_add(1, std::memory_order_relaxed);
      SetPending(false);
      timer_.cancel();
    }
  }

  // A refusal once requests have gone through: the server may be answering
  // one of them, so no answer of the gate's can be put in; the connection ends.
  void Deny(int status, const std::string& why) {
    if (!passedAny_) return Refuse(status, why);
    elog::Warning("resource host: closing {}: {}", peer_, why);
    gate_.stats->refused.fetch_add(1, std::memory_order_relaxed);
    Close();
  }

  void ArmDeadline() {
    deadline_ = std::chrono::steady_clock::now() + gate_.deadline;
    timer_.expires_at(deadline_);
    auto self = shared_from_this();
    timer_.async_wait([this, self](asio::error_code ec) {
      // A wait that ended as the request became whole is no timeout.
      if (ec || closed_ || refusing_ || !pending_ || std::chrono::steady_clock::now() < deadline_) return;
      Deny(408, "no whole request within " + std::to_string(gate_.deadline.count()) + " ms of " +
                    (passedAny_ ? "its first byte" : "connecting") +
                    ", the limit (boardcore devserver --http-header-seconds)");
    });
  }

  void Connect() {
    connecting_ = true;
    auto self = shared_from_this();
    server_.async_connect(gate_.server, [this, self](asio::error_code ec) {
      connecting_ = false;
      if (closed_) return;
      // Nothing has reached the server or come back yet, so the client can be told.
      if (ec) return Refuse(502, "the resource host's HTTP server cannot be reached: " + ec.message());
      connected_ = true;
      server_.set_option(tcp::no_delay(true), ec);
      down_.resize(kRelayBytes);
      ReadServer();
      Pump();
    });
  }

  void WriteServer() {
    writing_ = true;
    outgoing_ = std::move(passing_);
    passing_.clear();
    auto self = shared_from_this();
    asio::async_write(server_, asio::buffer(outgoing_), [this, self](asio::error_code ec, size_t) {
      writing_ = false;
      if (closed_) return;
      if (ec) return Close();
      Pump();
    });
  }

  void ReadServer() {
    auto self = shared_from_this();
    server_.async_read_some(asio::buffer(down_), [this, self](asio::error_code ec, size_t n) {
      if (closed_) return;
      if (ec) return Close();  // everything the server sent has been relayed
      asio::async_write(client_, asio::buffer(down_.data(), n), [this, self](asio::error_code ec, size_t) {
        if (closed_) return;
        if (ec) return Close();
        ReadServer();
      });
    });
  }

  void SetPending(bool pending) {
    if (pending == pending_) return;
    pending_ = pending;
    if (pending) gate_.stats->waiting.fetch_add(1, std::memory_order_relaxed);
    else gate_.stats->waiting.fetch_sub(1, std::memory_order_relaxed);
    auto& count = gate_.pending[address_];
    if (pending) {
      ++count;
    } else if (--count == 0) {
      gate_.pending.erase(address_);
    }
  }

  HttpGate::Impl& gate_;
  tcp::socket client_;
  tcp::socket server_;
  asio::steady_timer timer_;
  std::chrono::steady_clock::time_point deadline_;
  std::string address_;
  std::string peer_;
  std::array<char, 4096> up_;
  std::vector<char> down_;  // sized once the server is connected
  std::string received_;    // the client's bytes not yet whole requests
  std::string passing_;     // whole requests for the server
  std::string outgoing_;    // being written to the server
  bool pending_ = false;    // counted against the address's limit
  bool reading_ = false;
  bool connecting_ = false;
  bool connected_ = false;
  bool writing_ = false;
  bool passedAny_ = false;
  bool clientDone_ = false;  // the client has sent its last byte
  bool serverShut_ = false;
  bool refusing_ = false;
  bool closed_ = false;
};

void HttpGate::Impl::Accept() {
  acceptor.async_accept([this](asio::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      elog::Warning("resource host: cannot accept a connection: {}", ec.message());
      retry.expires_after(kAcceptRetry);
      retry.async_wait([this](asio::error_code e) {
        if (!e) Accept();
      });
      return;
    }
    auto c = std::make_shared<GateConnection>(*this, std::move(socket));
    connections.insert(c);
    auto held = pending.find(c->Address());
    if (held != pending.end() && held->second >= limits.maxPendingPerAddress) {
      c->Refuse(503, std::to_string(held->second) + " connections from " + c->Address() +
                         " have not sent a whole request yet, the limit "
                         "(boardcore devserver --http-max-pending-per-address)");
    } else {
      c->Start();
    }
    Accept();
  });
}

void HttpGate::Impl::Shutdown() {
  asio::error_code ignored;
  acceptor.close(ignored);
  retry.cancel();
  auto current = connections;  // a copy: closing takes each out
  for (const auto& c : current) c->Close();
  connections.clear();
  pending.clear();
}

HttpGate::HttpGate() = default;
HttpGate::~HttpGate() { Stop(); }

uint16_t HttpGate::Start(const std::string& address, uint16_t port, uint16_t serverPort,
                         const HttpGateLimits& limits, HttpStats& stats) {
  if (impl_) throw std::logic_error("the HTTP gate is already running");
  if (!(limits.headerSeconds > 0) || limits.headerSeconds > 24 * 3600.0)
    throw std::runtime_error("the HTTP header deadline must be more than 0 and at most a day, not " +
                             std::to_string(limits.headerSeconds) + " s");
  if (limits.maxPendingPerAddress == 0)
    throw std::runtime_error("the limit of HTTP connections per address must be at least 1");
  auto impl = std::make_unique<Impl>();
  impl->limits = limits;
  impl->stats = &stats;
  impl->deadline = std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                              std::chrono::duration<double>(limits.headerSeconds)));
  impl->server = tcp::endpoint(asio::ip::address_v4::loopback(), serverPort);

  const std::string where = address + ":" + std::to_string(port);
  asio::error_code ec;
  tcp::resolver resolver(impl->io);
  auto found = resolver.resolve(address, std::to_string(port), tcp::resolver::passive, ec);
  if (!ec && found.empty()) ec = asio::error::host_not_found;
  tcp::acceptor& acceptor = impl->acceptor;
  if (!ec) {
    ec = ListenOn(acceptor, *found.begin());
  }
  if (ec) throw std::runtime_error("resource host cannot listen on " + where + ": " + ec.message());
  const uint16_t bound = acceptor.local_endpoint().port();
  impl->Accept();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->io.run(); });
  impl_ = std::move(impl);
  return bound;
}

void HttpGate::Stop() {
  if (!impl_) return;
  StopLoop(impl_->io, impl_->thread, [this] { impl_->Shutdown(); });
  impl_.reset();
}

}  // namespace bc::devserver
