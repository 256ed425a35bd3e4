#pragma once
// What a run shows beside its table on stderr: the HTML report (--html), the
// same page live (--web) and OpenMetrics (--metrics). All are opened before
// the first client starts, so a port in use or a missing Chart.js ends the
// run before it begins. The reporter hands them the run so far each second;
// the servers' threads only read what was handed over.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "app/swarm/swarm.h"
#include "platform/framework/metrics/local_http_server.h"

namespace bc::app {

struct SwarmSummary;
class SwarmSeries;

// --web: the report's page, opening with the run so far and polling report.json.
class SwarmWeb {
 public:
  explicit SwarmWeb(const std::string& chartJs);
  // Binds like LocalHttpServer::Start: throws std::runtime_error naming the address.
  uint16_t Start(const bc::framework::metrics::ListenAddress& address) { return server_.Start(address); }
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

class SwarmOutputs {
 public:
  // Reads Chart.js, opens the HTML file, binds the servers and prints where
  // they serve. False, with the reason printed, when one cannot be had.
  bool Open(const SwarmOptions& options);
  // A page or metrics served while the run goes on.
  bool Live() const { return web_ || metrics_; }
  // Each second: the run so far (without its series) and the series.
  void Publish(const SwarmSummary& soFar, const SwarmSeries& series);
  // The end: the pages show the report until the program exits, and the
  // HTML file is written; false, printed, when it cannot be.
  bool Finish(const SwarmSummary& summary, const nlohmann::json& report);

 private:
  std::string chartJs_;
  std::filesystem::path htmlPath_;
  std::ofstream html_;
  std::unique_ptr<SwarmWeb> web_;
  std::unique_ptr<bc::framework::metrics::MetricsServer> metrics_;
};

}  // namespace bc::app
