/*
 * Renders a snapshot of the dev server's counters as one OpenMetrics page. Each family is declared
 * first and its samples follow, so a Value call must stay below the Family it belongs to. Game
 * figures come from the stats passed by reference, while the HTTP figures are read live from
 * atomics.
 */
#include "devserver/metrics/devserver_metrics.h"

#include <algorithm>

namespace bc::devserver {

using bc::framework::metrics::MetricType;

bc::framework::metrics::MetricsPage DevServerMetricsPage(const DevServerStats& s, const HttpStats* http) {
  bc::framework::metrics::OpenMetricsText m;
  m.Family("boardcore_devserver_connections", MetricType::Gauge, "Connections open, both transports");
  m.Value({}, static_cast<double>(s.connections));
  m.Family("boardcore_devserver_peak_connections", MetricType::Gauge, "Most connections open at once");
  m.Value({}, static_cast<double>(s.peakConnections));
  m.Family("boardcore_devserver_players", MetricType::Gauge, "Players seated so far, and of them those online");
  // Online players are also counted as seated, so the two states must not be added up: 4 seated
  // with 3 online is 4 players, not 7.
  m.Value({{"state", "seated"}}, static_cast<double>(s.players));
  m.Value({{"state", "online"}}, static_cast<double>(s.playersOnline));
  m.Family("boardcore_devserver_tables", MetricType::Gauge, "Tables, each a game of its own");
  m.Value({}, static_cast<double>(s.tables));
  m.Family("boardcore_devserver_messages", MetricType::Counter,
           "Messages: requests and notifications received, answers and pushes sent");
  m.Value({{"direction", "received"}}, static_cast<double>(s.messagesReceived));
  m.Value({{"direction", "sent"}}, static_cast<double>(s.messagesSent));
  m.Family("boardcore_devserver_packet_bytes", MetricType::Counter, "Bytes of whole packets", "bytes");
  m.Value({{"direction", "received"}}, static_cast<double>(s.bytesReceived));
  m.Value({{"direction", "sent"}}, static_cast<double>(s.bytesSent));
  uint64_t turns = 0;
  // A negative count is taken as 0, since the cast to unsigned would turn -1 into
  // 18446744073709551615. Counts of 3, -1 and 5 add up to 8.
  for (const auto& [player, played] : s.turnsPlayed) turns += static_cast<uint64_t>(std::max(played, 0));
  m.Family("boardcore_devserver_turns", MetricType::Counter, "Turns played, every table");
  m.Value({}, static_cast<double>(turns));
  // Without HTTP counters these families are left out altogether, so a reader can tell a host that
  // is not running from one with no traffic.
  if (http) {
    m.Family("boardcore_devserver_http_connections", MetricType::Gauge,
             "HTTP connections open, and of them those whose request has not arrived whole (the queue before the "
             "resource host)");
    // Relaxed loads suffice because each counter stands alone; open and waiting may come from
    // slightly different moments.
    m.Value({{"state", "open"}}, static_cast<double>(http->connections.load(std::memory_order_relaxed)));
    m.Value({{"state", "waiting"}}, static_cast<double>(http->waiting.load(std::memory_order_relaxed)));
    m.Family("boardcore_devserver_http_requests", MetricType::Counter,
             "HTTP requests: passed whole to the resource host, or refused by the gate");
    m.Value({{"outcome", "passed"}}, static_cast<double>(http->passed.load(std::memory_order_relaxed)));
    m.Value({{"outcome", "refused"}}, static_cast<double>(http->refused.load(std::memory_order_relaxed)));
  }
  return m.Take();
}

}  // namespace bc::devserver
