/*
 * Runs a TCP server with two listening sides on one asio loop in its own thread. Start binds both
 * ports, queues the first accepts and the first tick, then launches the thread. From there accept
 * handlers create sessions, and a repeating timer advances the tables and ticks each connection.
 * Connection lists and counters belong to the loop thread, so Stats posts a job there and waits,
 * while ClientCount reads an atomic copy. Stop hands Shutdown to the loop's stop routine before
 * the state is destroyed.
 */
#include "devserver/dev_server.h"

#include <algorithm>

#include <asio.hpp>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "devserver/game/tables.h"
#include "devserver/io_loop.h"
#include "devserver/sessions/id_session.h"
#include "devserver/sessions/route_session.h"
#include "platform/engine/log/log.h"

namespace elog = bc::engine::log;

namespace bc::devserver {

namespace {
constexpr std::chrono::milliseconds kTick{50};
}

struct DevServer::Impl {
  explicit Impl(const DevServerOptions& o)
      : options(o),
        tables(TablesOptions{GameOptions{o.seed, o.turnSeconds, o.loginToken, o.maxPlayers}, o.tableSize, o.maxPlayers}),
        routeAcceptor(io),
        idAcceptor(io),
        clock(io) {
    limits.maxBody = o.maxPacketBytes;
    // The silence limit is two heartbeat intervals in milliseconds: a heartbeat of 2.5 seconds
    // gives 5000.
    limits.silence = std::chrono::milliseconds(static_cast<int64_t>(2000.0 * o.heartbeatSeconds));
    limits.firstPacket = std::chrono::milliseconds(static_cast<int64_t>(1000.0 * o.firstPacketSeconds));
  }

  // Why a new connection is refused; empty when it is served.
  std::string Refusal(const Connection& c) const {
    // The newcomer is not in the list yet, so with maxClients at 2 the third connection finds 2 >=
    // 2 and is refused.
    if (connections.size() >= options.maxClients)
      return "the server is full: " + std::to_string(connections.size()) +
             " connections are open, the limit (boardcore devserver --max-clients)";
    // Idle sockets of one address must not lock everyone else out.
    const auto it = silentByAddress.find(c.Address());
    const size_t silent = it == silentByAddress.end() ? 0 : it->second;
    if (silent >= options.maxSilentPerAddress)
      return std::to_string(silent) + " connections from " + c.Address() +
             " have sent nothing yet, the limit (boardcore devserver --max-silent-per-address)";
    return {};
  }

  void Listen(asio::ip::tcp::acceptor& acceptor, uint16_t port) {
    asio::error_code ec;
    auto address = asio::ip::make_address(options.address, ec);
    if (ec) throw std::runtime_error("devserver: \"" + options.address + "\" is not a numeric address");
    ec = ListenOn(acceptor, asio::ip::tcp::endpoint(address, port));
    if (ec)
      throw std::runtime_error("devserver: cannot listen on " + options.address + ":" + std::to_string(port) + ": " +
                               ec.message());
  }

  // Keeps one accept pending per acceptor: the handler queues the next one itself, after a failed
  // accept too, and the chain ends only once the acceptor is closed or the wait aborted.
  void Accept(asio::ip::tcp::acceptor& acceptor, bool route) {
    acceptor.async_accept([this, &acceptor, route](asio::error_code ec, asio::ip::tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
      if (!ec) {
        // A refused connection is told why (a kick on the route-addressed side,
        // which has one) and lives only until that is written.
        auto refused = std::make_shared<bool>(false);
        // The session needs this callback before the verdict is known, hence the shared flag. A
        // refused connection was never counted, so Forget would take one off the silent count of
        // another connection from the same address.
        auto onClosed = [this, refused](Connection& c) {
          if (!*refused) Forget(c);
        };
        std::shared_ptr<Connection> c;
        if (route) {
          c = std::make_shared<RouteSession>(std::move(socket), tables, traffic, limits, options.heartbeatSeconds,
                                             onClosed);
        } else {
          c = std::make_shared<IdSession>(std::move(socket), tables, traffic, limits, onClosed);
        }
        if (const std::string why = Refusal(*c); !why.empty()) {
          *refused = true;
          elog::Warning("devserver: refusing {}: {}", c->Peer(), why);
          c->Kick(why);
        } else {
          elog::Info("devserver: {} connected ({})", c->Peer(), route ? "route-addressed" : "id-framed");
          // List and silent count are updated before c->Start(), so a first packet or a close
          // finds the connection already counted.
          connections.push_back(c);
          ++silentByAddress[c->Address()];
          // A raw pointer, because a shared one kept in the connection's own callback would hold
          // it alive forever.
          c->OnFirstPacket([this, raw = c.get()] { Unsilence(*raw); });
          clientCount = connections.size();
          peakConnections = std::max(peakConnections, connections.size());
          c->Start();
        }
      }
      Accept(acceptor, route);
    });
  }

  // A served connection counts as silent from its acceptance to its first packet or its end.
  void Unsilence(const Connection& c) {
    auto it = silentByAddress.find(c.Address());
    // Dropping an address at zero keeps the map from growing with every address ever seen.
    if (it != silentByAddress.end() && --it->second == 0) silentByAddress.erase(it);
  }

  void Forget(Connection& c) {
    // After a first packet Unsilence has already run, and a second call would lower the count
    // twice. It also has to precede the erase, which may release the last reference to c.
    if (!c.HasSentAPacket()) Unsilence(c);
    std::erase_if(connections, [&](const std::shared_ptr<Connection>& p) { return p.get() == &c; });
    clientCount = connections.size();
  }

  void Tick() {
    clock.expires_after(kTick);
    clock.async_wait([this](asio::error_code ec) {
      if (ec) return;
      auto now = std::chrono::steady_clock::now();
      // The next wait starts only after the work, so ticks drift; passing the measured time
      // corrects for it. With 5 ms of work the tables advance by about 0.055 s, not 0.05.
      tables.Advance(std::chrono::duration<double>(now - lastTick).count());
      lastTick = now;
      // A copy: a kick may drop a connection from the list.
      auto current = connections;
      for (auto& c : current) c->Tick(now);
      Tick();
    });
  }

  void Shutdown() {
    asio::error_code ec;
    routeAcceptor.close(ec);
    idAcceptor.close(ec);
    clock.cancel();
    // Iterates over a copy because closing a connection can lead to Forget, which erases from the
    // list.
    auto current = connections;
    for (auto& c : current) c->Close("server stopping");
    connections.clear();
    clientCount = 0;
  }

  std::unordered_map<std::string, size_t> silentByAddress;  // served connections that have sent nothing
  DevServerOptions options;
  // Declared ahead of the acceptors and the timer, which are built on it and must be destroyed
  // before it.
  asio::io_context io;
  Tables tables;
  Traffic traffic;
  size_t peakConnections = 0;
  ConnectionLimits limits;
  asio::ip::tcp::acceptor routeAcceptor;
  asio::ip::tcp::acceptor idAcceptor;
  asio::steady_timer clock;
  std::chrono::steady_clock::time_point lastTick = std::chrono::steady_clock::now();
  std::vector<std::shared_ptr<Connection>> connections;
  std::atomic<size_t> clientCount{0};  // read by other threads
  std::thread thread;
};

DevServer::DevServer() = default;
DevServer::~DevServer() { Stop(); }

BoundPorts DevServer::Start(const DevServerOptions& options) {
  if (impl_) throw std::logic_error("devserver: already running");
  // Written as a negation so that NaN is rejected along with zero and negative values.
  if (!(options.heartbeatSeconds > 0)) throw std::runtime_error("devserver: the heartbeat interval must be positive");
  // Held locally until everything has succeeded: if a port cannot be bound, the exception leaves
  // impl_ null and Start can be called again.
  auto impl = std::make_unique<Impl>(options);
  impl->Listen(impl->routeAcceptor, options.routePort);
  impl->Listen(impl->idAcceptor, options.idPort);
  BoundPorts ports;
  // Read back from the socket, since a requested port of 0 lets the system choose one.
  ports.route = impl->routeAcceptor.local_endpoint().port();
  ports.id = impl->idAcceptor.local_endpoint().port();
  impl->Accept(impl->routeAcceptor, true);
  impl->Accept(impl->idAcceptor, false);
  impl->Tick();
  Impl* raw = impl.get();
  // Launched after the accepts and the tick are queued, because run() returns at once when it has
  // no work. The raw pointer stays valid when impl is moved into impl_.
  impl->thread = std::thread([raw] { raw->io.run(); });
  impl_ = std::move(impl);
  elog::Info("devserver: route-addressed side on {}:{}, id-framed side on {}:{}", options.address, ports.route,
             options.address, ports.id);
  if (options.loginToken.empty() && !impl_->routeAcceptor.local_endpoint().address().is_loopback())
    elog::Warning("devserver: listening beyond this machine and any token logs in; set BOARDCORE_DEVSERVER_TOKEN");
  return ports;
}

void DevServer::Stop() {
  if (!impl_) return;
  StopLoop(impl_->io, impl_->thread, [this] { impl_->Shutdown(); });
  impl_.reset();
}

bool DevServer::Running() const { return impl_ != nullptr; }
size_t DevServer::ClientCount() const { return impl_ ? impl_->clientCount.load() : 0; }

// Blocks until the loop has run the posted job, so calling it on the loop thread would wait
// forever. Capturing the local promise by reference works because this frame outlives the job's
// use of it.
DevServerStats DevServer::Stats() const {
  if (!impl_) return {};
  std::promise<DevServerStats> taken;
  asio::post(impl_->io, [impl = impl_.get(), &taken] {
    DevServerStats s;
    s.connections = impl->connections.size();
    s.peakConnections = impl->peakConnections;
    s.messagesReceived = impl->traffic.messagesReceived;
    s.messagesSent = impl->traffic.messagesSent;
    s.bytesReceived = impl->traffic.bytesReceived;
    s.bytesSent = impl->traffic.bytesSent;
    s.tables = impl->tables.TableCount();
    s.players = impl->tables.PlayerCount();
    for (size_t t = 0; t < impl->tables.TableCount(); ++t) {
      for (const auto& [uid, p] : impl->tables.Table(t).Players()) {
        s.turnsPlayed[uid] = p.turnsPlayed;
        if (p.Online()) ++s.playersOnline;
      }
    }
    taken.set_value(std::move(s));
  });
  return taken.get_future().get();
}

}  // namespace bc::devserver
