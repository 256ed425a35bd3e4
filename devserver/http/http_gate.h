#pragma once
// The front door of the dev server's HTTP side. The HTTP server behind it
// holds a thread per connection and waits on each read of a request with a
// per-read timeout, so clients that drip a request byte by byte, or connect
// and send nothing, would hold every thread. The gate owns the public port,
// collects each request on one I/O thread until it is whole, within a
// deadline, and only then passes it to the server on an internal loopback
// port, relaying the bytes both ways from there.
//
//   HttpGate gate;
//   uint16_t port = gate.Start("127.0.0.1", 0, serverPort, HttpGateLimits{});
//   gate.Stop();
#include <cstdint>
#include <memory>
#include <string>

#include "devserver/http/http_stats.h"
#include "devserver/http/request_head.h"

namespace bc::devserver {

struct HttpGateLimits {
  // A request (its head, and its body if it has one) must arrive whole within
  // this; the clock starts at connecting, and at a later request's first byte.
  double headerSeconds = 5;
  // Connections of one address whose request has not arrived whole yet; more
  // are refused. Only those count: a crowd of clients starting at once (a
  // swarm, all from one address) holds many connections, each for a moment.
  size_t maxPendingPerAddress = 1024;
  RequestLimits request;
};

class HttpGate {
 public:
  HttpGate();
  ~HttpGate();  // stops
  HttpGate(const HttpGate&) = delete;
  HttpGate& operator=(const HttpGate&) = delete;

  // Listens on address:port (0 picks a free port) and passes whole requests to
  // 127.0.0.1:serverPort, counting its connections, requests passed and
  // refusals in `stats`, which outlives the gate. Returns the bound port;
  // throws std::runtime_error naming what failed.
  uint16_t Start(const std::string& address, uint16_t port, uint16_t serverPort, const HttpGateLimits& limits,
                 HttpStats& stats);
  // Closes the port and every connection; safe to call twice.
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace bc::devserver
