#pragma once
// Counters of the dev server's HTTP side, written by its threads as they go
// and read from any thread (the metrics page, a benchmark) without locking.
#include <atomic>
#include <cstdint>

namespace bc::devserver {

struct HttpStats {
  std::atomic<uint64_t> requests{0};       // answered by the routes, version checks included
  std::atomic<uint64_t> versionChecks{0};  // requests for the version file: about one per client start-up
  std::atomic<uint64_t> passed{0};         // whole requests the gate passed to the routes
  std::atomic<uint64_t> refused{0};        // connections the gate refused (408, 503, ...) or cut off
  std::atomic<int64_t> connections{0};     // client connections open at the gate
  std::atomic<int64_t> waiting{0};         // of them, those whose request has not arrived whole yet
  std::atomic<int64_t> queued{0};          // connections waiting for a free worker
  std::atomic<int64_t> busy{0};            // workers serving a connection
  std::atomic<int64_t> workers{0};         // worker threads started
};

}  // namespace bc::devserver
