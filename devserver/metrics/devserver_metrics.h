#pragma once
// The dev server as OpenMetrics (`boardcore devserver --metrics`), so a load
// test watches the server beside its swarms in one Prometheus.
#include "devserver/dev_server.h"
#include "devserver/http/http_stats.h"
#include "platform/framework/metrics/open_metrics.h"

namespace bc::devserver {

// `http`: the HTTP side's counters, when it runs.
bc::framework::metrics::MetricsPage DevServerMetricsPage(const DevServerStats& stats, const HttpStats* http = nullptr);

}  // namespace bc::devserver
