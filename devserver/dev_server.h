#pragma once
// A local game server for script authors: the demo game over the
// route-addressed and the id-framed transport, on one I/O thread. The HTTP
// side (configuration service, resources) is ResourceHost, started beside it.
//   DevServer server;
//   auto ports = server.Start(options);   // ports 0 pick free ones
//   ...
//   server.Stop();
#include <cstdint>
#include <memory>
#include <string>

namespace bc::devserver {

struct DevServerOptions {
  std::string address = "127.0.0.1";  // a numeric address to listen on
  uint16_t routePort = 0;              // route-addressed side; 0 picks a free port
  uint16_t idPort = 0;                 // id-framed side; 0 picks a free port
  uint64_t seed = 1;
  float heartbeatSeconds = 10;         // told to clients; twice this without a packet is a kick
  float turnSeconds = 30;              // 0: turns never time out
  std::string loginToken;              // empty: any non-empty token logs in
  size_t maxPacketBytes = 64 * 1024;
  size_t maxClients = 64;
  size_t maxPlayers = 256;
};

struct BoundPorts {
  uint16_t route = 0;
  uint16_t id = 0;
};

class DevServer {
 public:
  DevServer();
  ~DevServer();  // stops
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Binds and starts serving; throws std::runtime_error when an address or
  // port cannot be used, std::logic_error when already running.
  BoundPorts Start(const DevServerOptions& options);
  // Closes every connection and stops the thread; safe to call twice.
  void Stop();
  bool Running() const;
  // Connections open right now (for tests and the status line).
  size_t ClientCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace bc::devserver
