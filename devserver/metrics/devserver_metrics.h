#pragma once
// The dev server as OpenMetrics (`boardcore devserver --metrics`), so a load
// test watches the server beside its swarms in one Prometheus.
#include <optional>

#include "devserver/dev_server.h"
#include "devserver/http/http_gate.h"
#include "platform/framework/metrics/open_metrics.h"

namespace bc::devserver {

// `http`: the HTTP side's gate, when it runs.
bc::framework::metrics::MetricsPage DevServerMetricsPage(const DevServerStats& stats,
                                                        const std::optional<HttpGateStats>& http = std::nullopt);

}  // namespace bc::devserver
