#pragma once
// A swarm as OpenMetrics, for a Prometheus that scrapes every load machine:
// clients by state, traffic by route and direction, latency and frame-time
// histograms, memory. Counters only grow over a run, so rate() works on them.
#include <string>
#include <vector>

#include "app/swarm/swarm_histogram.h"
#include "platform/framework/metrics/open_metrics.h"

namespace bc::app {

struct SwarmSummary;

// Our log-linear buckets as cumulative counts at fixed bounds in seconds: a
// bucket counts at the first bound at or above its largest value.
std::vector<bc::framework::metrics::CumulativeBucket> SecondsBuckets(const Histogram& micros);

bc::framework::metrics::MetricsPage SwarmMetricsPage(const SwarmSummary& summary);

}  // namespace bc::app
