#pragma once
// --web: the report's page served live while the run goes on. The reporter
// hands it the report JSON each second; the server's threads only read that.
#include <memory>
#include <mutex>
#include <string>

#include "platform/framework/metrics/local_http_server.h"

namespace bc::app {

class SwarmWeb {
 public:
  explicit SwarmWeb(const std::string& chartJs);
  // Binds like LocalHttpServer::Start: throws std::runtime_error naming the address.
  uint16_t Start(const bc::framework::metrics::ListenAddress& address) { return server_.Start(address); }
  void Stop() { server_.Stop(); }
  std::string Base() const { return server_.Base(); }
  // What /report.json answers from now on.
  void Publish(std::string reportJson);

 private:
  struct Shared {
    std::mutex mutex;
    std::string report = "{}";  // guarded by the mutex
    std::string chartJs;        // set before serving, then only read
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  bc::framework::metrics::LocalHttpServer server_;
};

}  // namespace bc::app
