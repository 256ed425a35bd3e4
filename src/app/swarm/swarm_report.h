#pragma once
// What a swarm prints: the progress line each second, the table at the end,
// and the same as JSON for --report (the shape is in the README).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/swarm/report/swarm_failures.h"
#include "app/swarm/report/swarm_series.h"
#include "app/swarm/swarm_histogram.h"
#include "app/swarm/swarm_traffic.h"

namespace bc::app {

struct ProcessMemory {
  uint64_t residentBytes = 0;  // VmRSS
  uint64_t peakBytes = 0;      // VmHWM
};
// From /proc/self/status; zeros where it cannot be read.
ProcessMemory ReadProcessMemory();

struct ClientCounts {
  int waiting = 0, running = 0, ended = 0, failed = 0;
  int startup = 0;  // of the running, those still in the start-up procedures
};

struct SwarmFailure {
  int client = 0;
  std::string reason;
};

struct SwarmSummary {
  std::string host;
  std::string project;
  int clients = 0;
  int firstClient = 1;
  unsigned threads = 0, ioThreads = 0;
  double fps = 0, rampSeconds = 0;
  std::optional<double> seconds;
  double elapsedSeconds = 0;
  ClientCounts counts;  // at the end: running = ran until the end
  int started = 0;
  std::vector<SwarmFailure> failures;  // by client number
  FailureGroups failureGroups;
  SwarmSeries series;
  TrafficTotals totals;
  std::map<std::string, RouteStats, std::less<>> routes;
  Histogram frameTimes;  // every frame of every client, µs
  uint64_t worstClientP99 = 0;
  int worstClient = 0;
  ProcessMemory memory;     // at the end
  uint64_t baselineBytes = 0;  // resident before the first client started
  int peakLiveClients = 0;     // the most clients whose engine existed at once
};

// "swarm 12s  up 120/500 ..." for the totals so far and the traffic of the last interval.
std::string FormatProgress(double elapsed, int clients, const ClientCounts& counts, const TrafficTotals& now,
                           const TrafficTotals& before, double intervalSeconds, uint64_t residentBytes);
std::string FormatTable(const SwarmSummary& summary);
nlohmann::json ToJson(const SwarmSummary& summary);

// "1.2 MB"; bytes in powers of 1000.
std::string FormatBytes(uint64_t bytes);
// Per client: peak minus the baseline, over the clients started.
uint64_t PerClientBytes(const SwarmSummary& summary);
// Per live client: the peak over the most clients alive at once (what a
// machine must hold per client), 0 when none was.
uint64_t PerLiveClientBytes(const SwarmSummary& summary);

}  // namespace bc::app
