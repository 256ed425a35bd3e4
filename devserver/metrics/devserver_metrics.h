#pragma once
// The dev server as OpenMetrics (`boardcore devserver --metrics`), so a load
// test watches the server beside its swarms in one Prometheus.
#include "devserver/dev_server.h"
#include "platform/framework/metrics/open_metrics.h"

namespace bc::devserver {

bc::framework::metrics::MetricsPage DevServerMetricsPage(const DevServerStats& stats);

}  // namespace bc::devserver
