#pragma once
// The run second by second, for the report's charts: clients by state,
// traffic each way, each route's latency (what scripts see and the network's
// share), frame p99 and resident memory.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/swarm/swarm_traffic.h"

namespace bc::app {

struct SeriesPoint {
  double seconds = 0;  // since the run started
  int waiting = 0, startup = 0, alive = 0, finished = 0, failed = 0;
  double messagesOut = 0, messagesIn = 0, bytesOut = 0, bytesIn = 0;  // per second
  std::optional<double> frameP99Ms;                                   // none: no frame ran
  uint64_t residentBytes = 0;
  struct Latency {
    double p50 = 0, p95 = 0, p99 = 0;              // ms, as scripts see it
    std::optional<double> net50, net95, net99;     // ms, the I/O thread's write to its read
  };
  std::map<std::string, Latency> routes;  // routes answered in this second
};

// One point from what the interval brought and the traffic since the last
// point (`now` minus `before`, over `intervalSeconds`).
SeriesPoint MakePoint(double seconds, const IntervalStats& interval, const TrafficTotals& now,
                      const TrafficTotals& before, double intervalSeconds);

class SwarmSeries {
 public:
  // Beyond this many points the older half is thinned to every other point,
  // so a run of days keeps a bounded report.
  static constexpr size_t kMaxPoints = 7200;

  void Add(SeriesPoint point);
  const std::vector<SeriesPoint>& Points() const { return points_; }
  // Columns of equal length, null where a value is missing (README: --report).
  nlohmann::json ToJson() const;

 private:
  std::vector<SeriesPoint> points_;
};

}  // namespace bc::app
