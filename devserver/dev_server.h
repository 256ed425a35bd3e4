#pragma once
// A local game server for script authors: the demo game over the
// route-addressed and the id-framed transport, on one I/O thread. The HTTP
// side (configuration service, resources) is ResourceHost, started beside it.
//   DevServer server;
//   auto ports = server.Start(options);   // ports 0 pick free ones
//   ...
//   server.Stop();
#include <cstdint>
#include <map>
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
  size_t maxClients = 64;               // connections at once; a client holds two (one per transport)
  size_t maxPlayers = 256;              // distinct players seated
  size_t tableSize = 0;                 // players a table seats, in login order; 0: one table for everyone
  float firstPacketSeconds = 5;         // a connection that sends nothing for this long is closed
  size_t maxSilentPerAddress = 32;      // connections of one address that have sent nothing yet
};

// A look at the server, taken on its I/O thread.
struct DevServerStats {
  size_t connections = 0;
  size_t peakConnections = 0;
  uint64_t messagesReceived = 0;  // requests and notifications, both transports
  uint64_t messagesSent = 0;      // answers and pushes
  uint64_t bytesReceived = 0;     // whole packets
  uint64_t bytesSent = 0;
  size_t tables = 0;
  size_t players = 0;                     // seated so far
  size_t playersOnline = 0;
  std::map<uint64_t, int32_t> turnsPlayed;  // by player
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
  // Waits for the I/O thread to take it; empty when not running.
  DevServerStats Stats() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace bc::devserver
