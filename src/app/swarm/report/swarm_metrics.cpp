#include "app/swarm/report/swarm_metrics.h"

#include <array>

#include "app/swarm/swarm_report.h"

namespace bc::app {

using bc::framework::metrics::CumulativeBucket;
using bc::framework::metrics::Labels;
using bc::framework::metrics::MetricType;
using bc::framework::metrics::OpenMetricsText;

namespace {

// From a tenth of a millisecond (a local server) to ten seconds (a stalled one).
constexpr std::array<double, 16> kBounds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.02,
                                            0.05,   0.1,     0.25,   0.5,   1,      2.5,   5,     10};

double MicrosToSeconds(uint64_t micros) { return static_cast<double>(micros) / 1e6; }

void WriteSecondsHistogram(OpenMetricsText& m, const Labels& labels, const Histogram& h) {
  m.Histogram(labels, SecondsBuckets(h), h.Count(), MicrosToSeconds(h.Sum()));
}

}  // namespace

std::vector<CumulativeBucket> SecondsBuckets(const Histogram& h) {
  std::vector<CumulativeBucket> out;
  out.reserve(kBounds.size());
  const auto buckets = h.Buckets();
  size_t next = 0;
  uint64_t below = 0;
  for (double bound : kBounds) {
    // In whole microseconds: a bucket whose largest value is 100 µs is at most 0.0001 s.
    const auto limit = static_cast<uint64_t>(bound * 1e6 + 0.5);
    while (next < buckets.size() && buckets[next].first <= limit) below += buckets[next++].second;
    out.push_back({bound, below});
  }
  return out;
}

bc::framework::metrics::MetricsPage SwarmMetricsPage(const SwarmSummary& s) {
  OpenMetricsText m;
  m.Family("boardcore_swarm", MetricType::Info, "The load run this process is");
  m.Value({{"host", s.host}, {"project", s.project}, {"clients", std::to_string(s.clients)},
           {"first_client", std::to_string(s.firstClient)}},
          1);

  m.Family("boardcore_swarm_clients", MetricType::Gauge,
           "Clients by state: waiting to start, in start-up, alive (scripts running), ended, failed");
  m.Value({{"state", "waiting"}}, s.counts.waiting);
  m.Value({{"state", "startup"}}, s.counts.startup);
  m.Value({{"state", "alive"}}, s.counts.running - s.counts.startup);
  m.Value({{"state", "ended"}}, s.counts.ended);
  m.Value({{"state", "failed"}}, s.counts.failed);
  m.Family("boardcore_swarm_clients_started", MetricType::Counter, "Clients started so far");
  m.Value({}, s.started);

  const auto& t = s.totals;
  m.Family("boardcore_swarm_packets", MetricType::Counter, "Packets written to and read from the sockets");
  m.Value({{"direction", "sent"}}, static_cast<double>(t.packetsSent));
  m.Value({{"direction", "received"}}, static_cast<double>(t.packetsReceived));
  m.Family("boardcore_swarm_packet_bytes", MetricType::Counter, "Bytes of the packets, framing included", "bytes");
  m.Value({{"direction", "sent"}}, static_cast<double>(t.packetBytesSent));
  m.Value({{"direction", "received"}}, static_cast<double>(t.packetBytesReceived));

  m.Family("boardcore_swarm_messages", MetricType::Counter, "Messages by route (or command) and direction");
  for (const auto& [key, r] : s.routes) {
    m.Value({{"route", key}, {"direction", "sent"}}, static_cast<double>(r.messagesSent));
    m.Value({{"route", key}, {"direction", "received"}}, static_cast<double>(r.messagesReceived));
  }
  m.Family("boardcore_swarm_message_bytes", MetricType::Counter, "Message bytes by route and direction", "bytes");
  for (const auto& [key, r] : s.routes) {
    m.Value({{"route", key}, {"direction", "sent"}}, static_cast<double>(r.bytesSent));
    m.Value({{"route", key}, {"direction", "received"}}, static_cast<double>(r.bytesReceived));
  }
  m.Family("boardcore_swarm_requests", MetricType::Counter, "Requests sent, by route");
  for (const auto& [key, r] : s.routes) m.Value({{"route", key}}, static_cast<double>(r.requests));
  m.Family("boardcore_swarm_responses", MetricType::Counter, "Responses received, by the route of their request");
  for (const auto& [key, r] : s.routes) m.Value({{"route", key}}, static_cast<double>(r.responses));
  m.Family("boardcore_swarm_refused", MetricType::Counter, "Responses that were errors, by route");
  for (const auto& [key, r] : s.routes) m.Value({{"route", key}}, static_cast<double>(r.refused));

  m.Family("boardcore_swarm_latency_seconds", MetricType::Histogram,
           "Request to response: as a script sees it (send to the frame that delivers), and on the network (the "
           "I/O thread's write to its read)",
           "seconds");
  for (const auto& [key, r] : s.routes) {
    if (!r.requests) continue;
    WriteSecondsHistogram(m, {{"route", key}, {"measured", "script"}}, r.latency);
    WriteSecondsHistogram(m, {{"route", key}, {"measured", "network"}}, r.network);
  }
  m.Family("boardcore_swarm_frame_seconds", MetricType::Histogram, "How long a client's frame took", "seconds");
  WriteSecondsHistogram(m, {}, s.frameTimes);

  m.Family("boardcore_swarm_channel_errors", MetricType::Counter, "Channel errors (connect, read, write, bad packet)");
  m.Value({}, static_cast<double>(t.errors));
  m.Family("boardcore_swarm_kicks", MetricType::Counter, "Clients the server kicked");
  m.Value({}, static_cast<double>(t.kicks));
  m.Family("boardcore_swarm_resident_memory_bytes", MetricType::Gauge, "Resident memory of the process (VmRSS)",
           "bytes");
  m.Value({}, static_cast<double>(s.memory.residentBytes));
  m.Family("boardcore_swarm_peak_memory_bytes", MetricType::Gauge, "Peak resident memory of the process (VmHWM)",
           "bytes");
  m.Value({}, static_cast<double>(s.memory.peakBytes));
  m.Family("boardcore_swarm_elapsed_seconds", MetricType::Gauge, "Seconds since the run started", "seconds");
  m.Value({}, s.elapsedSeconds);
  return m.Take();
}

}  // namespace bc::app
