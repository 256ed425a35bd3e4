#pragma once
#include <filesystem>
#include <string>

#include "app/run/run_options.h"

namespace bc::app {

// Process-wide settings a run and a swarm share: the engine log's level (the
// names --log-level takes) and the network trace of channels made from now on.
void ApplyLogLevel(const std::string& name);
void ApplyNetworkTrace(bool traceNet, bool tracePayload);

// Every channel's traffic to a pcapng file while it lives (all clients' in a
// swarm, each connection its own stream); declare it before the clients, so
// the connections they close on the way out are still recorded.
class CaptureScope {
 public:
  CaptureScope() = default;
  ~CaptureScope();
  CaptureScope(const CaptureScope&) = delete;
  CaptureScope& operator=(const CaptureScope&) = delete;
  // Starts recording (an empty path records nothing); false, with the reason on stderr, when the file cannot be created.
  bool Start(const std::filesystem::path& file);
};

}  // namespace bc::app
