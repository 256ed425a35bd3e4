#pragma once
#include <string>

#include "app/run_options.h"

namespace bc::app {

// Process-wide settings a run and a swarm share: the engine log's level (the
// names --log-level takes) and the network trace of channels made from now on.
void ApplyLogLevel(const std::string& name);
void ApplyNetworkTrace(bool traceNet, bool tracePayload);

}  // namespace bc::app
