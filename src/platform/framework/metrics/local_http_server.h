#pragma once
// A small HTTP server on a thread of its own for pages a program serves
// beside its work (metrics, live charts). Handlers run on the server's
// threads: they read only what was handed to them under a lock, never the
// program's working state.
//
//   LocalHttpServer server;
//   server.Routes().Get("/", ...);
//   uint16_t port = server.Start({"127.0.0.1", 0});
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/framework/metrics/listen_address.h"
#include "platform/framework/metrics/open_metrics.h"

namespace httplib {
class Server;
}

namespace bc::framework::metrics {

class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();  // stops
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // Where handlers are added, before Start.
  httplib::Server& Routes();
  // Binds and serves; returns the bound port. Throws std::runtime_error
  // naming the address when it cannot be bound.
  uint16_t Start(const ListenAddress& address);
  void Stop();  // safe to call twice
  // "http://127.0.0.1:PORT" once started.
  std::string Base() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Serves the page last published at /metrics: OpenMetrics to a scraper that
// asks for it (Prometheus does), the older text format to the others.
class MetricsServer {
 public:
  MetricsServer();
  // Binds like LocalHttpServer::Start.
  uint16_t Start(const ListenAddress& address);
  void Stop() { server_.Stop(); }
  // The page scrapes get from now on.
  void Publish(MetricsPage page);
  // Or a page made at each scrape, on the server's thread (for a program
  // whose numbers are safe to take from any thread). Before Start.
  void SetSource(std::function<MetricsPage()> source);
  std::string Url() const { return server_.Base() + "/metrics"; }

 private:
  struct Page;
  std::shared_ptr<Page> page_;
  LocalHttpServer server_;
};

}  // namespace bc::framework::metrics
