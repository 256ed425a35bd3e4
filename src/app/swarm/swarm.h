#pragma once
// `boardcore swarm`: many clients of one project in one process, each in a
// client context of its own (number 1..N), spread over worker threads that
// run their clients' frames in turn; every channel on one shared I/O pool.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/run/run_tool.h"
#include "platform/framework/metrics/listen_address.h"

namespace bc::app {

struct SwarmOptions {
  std::filesystem::path projectDir;
  int clients = 1;
  int firstClient = 1;            // clients are numbered firstClient .. firstClient + clients - 1
  std::optional<double> seconds;  // unset: until every client has ended (or SIGINT/SIGTERM)
  double rampSeconds = 10;        // clients start evenly over this
  unsigned threads = 0;           // worker threads; 0: one per core
  unsigned ioThreads = 0;         // shared network I/O threads; 0: a quarter of the cores, at least one
  double fps = 60;                // each client's frame rate; 0: as fast as its thread turns
  std::filesystem::path report;   // JSON report; empty: none
  std::filesystem::path html;     // the report as one self-contained HTML page with charts; empty: none
  std::optional<bc::framework::metrics::ListenAddress> web;      // live charts served while it runs
  std::optional<bc::framework::metrics::ListenAddress> metrics;  // OpenMetrics at /metrics
  std::string logLevel = "warning";
  bool editor = false;
  bool trustedScripts = false;  // the whole Lua standard library for every client
  bool traceNet = false;
  std::optional<double> frameBudgetMs;
  std::optional<uint64_t> luaMemoryMb;
  bool keepOnClose = false;       // a client whose connection closes goes on (its scripts may reconnect)
  bool progress = true;           // one progress line per second on stderr
  std::filesystem::path capture;  // pcapng of every client's traffic (payloads, tokens too); empty: none
  std::shared_ptr<RunTool> debugger;  // beside client number debugClient alone, which then has no watchdog
  int debugClient = 1;  // the command makes it the first client unless told
};

// Exit codes of a swarm.
inline constexpr int kSwarmClean = 0;       // every client quit with 0 or ran until the end
inline constexpr int kSwarmFailed = 1;      // one or more clients failed
inline constexpr int kSwarmBadProject = 2;  // bad options, no client's start scene could be built, report not writable,
                                            // a page that cannot be served

int RunSwarm(const SwarmOptions& options);

}  // namespace bc::app
