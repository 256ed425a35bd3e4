/*
 * Turns the figures of a swarm run into text and JSON. FormatTable and ToJson read the same
 * SwarmSummary and share the per-client memory calculations, so the two agree; FormatProgress
 * instead works from two traffic snapshots and needs no summary. Histograms hold microseconds, and
 * Ms converts each percentile or maximum just before it is written. ReadProcessMemory supplies
 * memory figures in bytes, the unit FormatBytes expects.
 */
#include "app/swarm/swarm_report.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

namespace bc::app {
namespace {

double Ms(uint64_t micros) { return static_cast<double>(micros) / 1000.0; }

// Each non-empty bucket becomes a pair [largest value, count]. The values stay in microseconds,
// unlike the percentiles written beside them, which are in milliseconds.
nlohmann::json HistogramJson(const Histogram& h) {
  nlohmann::json buckets = nlohmann::json::array();
  for (auto [upper, count] : h.Buckets()) buckets.push_back({upper, count});
  return buckets;
}

// The dash keeps "nothing measured" apart from a measured time that rounds to 0.000.
std::string MsOrDash(const Histogram& h, uint64_t v) {
  return h.Count() ? fmt::format("{:.3f}", Ms(v)) : std::string("-");
}

// With no samples every figure is 0, so a reader has to look at count before trusting the
// percentiles.
nlohmann::json LatencyJson(const Histogram& h) {
  return {{"count", h.Count()},
          {"p50", Ms(h.Percentile(0.50))},
          {"p95", Ms(h.Percentile(0.95))},
          {"p99", Ms(h.Percentile(0.99))},
          {"max", Ms(h.Max())}};
}

}  // namespace

// Scans the kernel's status text for the current and the peak resident size. Where the file cannot
// be opened the loop never runs and both fields keep their initial values.
ProcessMemory ReadProcessMemory() {
  ProcessMemory m;
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    auto read = [&](std::string_view key, uint64_t& out) {
      // Matches only at the start of the line. For "VmRSS:   1234 kB" the stream then skips the
      // blanks, reads 1234 and stores 1234 * 1024 = 1263616 bytes.
      if (line.rfind(key, 0) != 0) return;
      std::istringstream value(line.substr(key.size()));
      uint64_t kb = 0;
      if (value >> kb) out = kb * 1024;
    };
    read("VmRSS:", m.residentBytes);
    read("VmHWM:", m.peakBytes);
  }
  return m;
}

// Units are powers of 1000, although the kernel's kB above is 1024 bytes: 1536 gives "1.5 kB" and
// 2500000 gives "2.5 MB".
std::string FormatBytes(uint64_t bytes) {
  const double b = static_cast<double>(bytes);
  if (bytes < 1000) return fmt::format("{} B", bytes);
  if (b < 1e6) return fmt::format("{:.1f} kB", b / 1e3);
  if (b < 1e9) return fmt::format("{:.1f} MB", b / 1e6);
  return fmt::format("{:.2f} GB", b / 1e9);
}

// Spreads the growth since before the first client over all clients started: a peak of 600 MB, a
// baseline of 100 MB and 50 started give 10 MB each.
uint64_t PerClientBytes(const SwarmSummary& s) {
  // Besides the division by zero, this keeps the unsigned subtraction below from wrapping when the
  // peak is not above the baseline.
  if (s.started <= 0 || s.memory.peakBytes <= s.baselineBytes) return 0;
  return (s.memory.peakBytes - s.baselineBytes) / static_cast<uint64_t>(s.started);
}

// Divides the whole peak, baseline included, by the most clients alive at once. With the same 600
// MB and 40 alive it gives 15 MB.
uint64_t PerLiveClientBytes(const SwarmSummary& s) {
  if (s.peakLiveClients <= 0) return 0;
  return s.memory.peakBytes / static_cast<uint64_t>(s.peakLiveClients);
}

// Only the message figures are rates, taken from the difference of the two snapshots: 1500 sent
// now, 1000 before and an interval of 2 s print 250. Bytes, errors and kicks are running totals.
// The counters are subtracted as they are, so `before` must be the earlier snapshot.
std::string FormatProgress(double elapsed, int clients, const ClientCounts& c, const TrafficTotals& now,
                           const TrafficTotals& before, double interval, uint64_t resident) {
  // An interval of zero or less shows rates of 0 instead of dividing by it.
  const double per = interval > 0 ? 1.0 / interval : 0;
  return fmt::format(
      "swarm {:>5.0f}s  up {}/{}  ended {}  failed {} | msg/s out {:.0f} in {:.0f} | bytes out {} in {} | errors {} "
      "kicks {} | rss {}",
      elapsed, c.running, clients, c.ended, c.failed, static_cast<double>(now.messagesSent - before.messagesSent) * per,
      static_cast<double>(now.messagesReceived - before.messagesReceived) * per, FormatBytes(now.packetBytesSent),
      FormatBytes(now.packetBytesReceived), now.errors, now.kicks, FormatBytes(resident));
}

std::string FormatTable(const SwarmSummary& s) {
  std::string out;
  auto line = [&](std::string text) {
    out += text;
    out += '\n';
  };
  line(fmt::format("boardcore swarm: {} clients of {}, {} worker threads, {} I/O threads, {} fps, {:.1f} s", s.clients,
                   s.project, s.threads, s.ioThreads, s.fps, s.elapsedSeconds));
  line(fmt::format("clients: {} started, {} running at the end, {} ended, {} failed, {} never started", s.started,
                   s.counts.running, s.counts.ended, s.counts.failed, s.clients - s.started));
  // Limits the causes printed, so that a run with many different failures keeps a readable table;
  // the rest are only counted below.
  constexpr size_t kShownGroups = 20;
  const auto groups = s.failureGroups.Sorted();
  for (size_t i = 0; i < groups.size() && i < kShownGroups; ++i) {
    const auto& g = groups[i];
    std::string who;
    for (int n : g.clients) who += (who.empty() ? "" : ", ") + std::to_string(n);
    // A group may keep fewer client numbers than it counted; the dots show that the list is
    // incomplete.
    if (g.count > g.clients.size()) who += ", ...";
    line(fmt::format("  {} failed: {} ({} {})", g.count == 1 ? "1 client" : std::to_string(g.count) + " clients",
                     g.cause, g.count == 1 ? "client" : "clients", who));
  }
  if (groups.size() > kShownGroups)
    line(fmt::format("  ... and {} more causes (all in the JSON report)", groups.size() - kShownGroups));
  line("");

  // The header, the route rows and the "all" row repeat the same fourteen column widths, so a
  // change to one format string has to be made in all three.
  line(fmt::format("{:<28} {:>9} {:>10} {:>9} {:>10} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9}  {:>9} {:>9}",
                   "route / command", "sent", "bytes out", "received", "bytes in", "requests", "answered", "refused",
                   "p50 ms", "p95 ms", "p99 ms", "max ms", "net p50", "net p99"));
  // Collects every route while the rows are printed. The last row reads its percentiles from these
  // merged statistics, since percentiles of single routes cannot be averaged into one for the
  // whole.
  RouteStats all;
  for (const auto& [key, r] : s.routes) {
    all.Merge(r);
    auto latency = [&route = r](uint64_t v) {
      return route.latency.Count() ? fmt::format("{:.3f}", Ms(v)) : std::string("-");
    };
    line(fmt::format("{:<28} {:>9} {:>10} {:>9} {:>10} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9}  {:>9} {:>9}", key,
                     r.messagesSent, FormatBytes(r.bytesSent), r.messagesReceived, FormatBytes(r.bytesReceived),
                     r.requests, r.responses, r.refused, latency(r.latency.Percentile(0.50)), latency(r.latency.Percentile(0.95)),
                     latency(r.latency.Percentile(0.99)), latency(r.latency.Max()),
                     MsOrDash(r.network, r.network.Percentile(0.50)), MsOrDash(r.network, r.network.Percentile(0.99))));
  }
  auto allLatency = [&](uint64_t v) { return all.latency.Count() ? fmt::format("{:.3f}", Ms(v)) : std::string("-"); };
  line(fmt::format("{:<28} {:>9} {:>10} {:>9} {:>10} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9}  {:>9} {:>9}", "all",
                   all.messagesSent, FormatBytes(all.bytesSent), all.messagesReceived, FormatBytes(all.bytesReceived),
                   all.requests, all.responses, all.refused, allLatency(all.latency.Percentile(0.50)), allLatency(all.latency.Percentile(0.95)),
                   allLatency(all.latency.Percentile(0.99)), allLatency(all.latency.Max()),
                   MsOrDash(all.network, all.network.Percentile(0.50)), MsOrDash(all.network, all.network.Percentile(0.99))));
  line("");
  const auto& t = s.totals;
  // Unanswered requests come from the merged routes, the other figures from the totals, so this
  // line has to follow the loop above.
  line(fmt::format("packets: {} sent ({}), {} received ({}); errors {}, kicks {}; unanswered requests {}, responses "
                   "to no request {}",
                   t.packetsSent, FormatBytes(t.packetBytesSent), t.packetsReceived, FormatBytes(t.packetBytesReceived),
                   t.errors, t.kicks, all.unanswered, t.unmatchedResponses));
  line(fmt::format("memory: peak {}, {} before the first client, {} per client; {} per live client ({} alive at most)",
                   FormatBytes(s.memory.peakBytes), FormatBytes(s.baselineBytes), FormatBytes(PerClientBytes(s)),
                   FormatBytes(PerLiveClientBytes(s)), s.peakLiveClients));
  const auto& f = s.frameTimes;
  // The percentiles cover the frames of the whole swarm, where one slow client can vanish among
  // many; the worst client's own p99 is therefore printed next to them.
  line(fmt::format("frame time of a client: p50 {:.3f} ms, p99 {:.3f} ms, max {:.3f} ms over {} frames; the worst "
                   "client's p99 {:.3f} ms (client {})",
                   Ms(f.Percentile(0.50)), Ms(f.Percentile(0.99)), Ms(f.Max()), f.Count(), Ms(s.worstClientP99),
                   s.worstClient));
  // The 6.25 % is 1/16, from the histogram's 16 buckets per power of two; the text must follow if
  // kSubBits changes.
  line("latency: SendRequest to the frame that delivers its Response; net: the request's write to its response's "
       "read on the I/O thread; percentiles within 6.25 %");
  return out;
}

// Carries more than the table: every failure with its reason, all failure groups without a limit,
// the histograms and the time series.
nlohmann::json ToJson(const SwarmSummary& s) {
  // Starts as an explicit array, because a default json value is null and a run without routes
  // would then write null instead of [].
  nlohmann::json routes = nlohmann::json::array();
  // Summed over the routes, as FormatTable does through its merged row, so both outputs show the
  // same number.
  uint64_t unanswered = 0;
  for (const auto& [key, r] : s.routes) {
    unanswered += r.unanswered;
    routes.push_back({{"key", key},
                      {"messagesSent", r.messagesSent},
                      {"bytesSent", r.bytesSent},
                      {"messagesReceived", r.messagesReceived},
                      {"bytesReceived", r.bytesReceived},
                      {"requests", r.requests},
                      {"responses", r.responses},
                      {"refused", r.refused},
                      {"unanswered", r.unanswered},
                      {"latencyMs", LatencyJson(r.latency)},
                      {"latencyHistogram", HistogramJson(r.latency)},
                      {"networkLatencyMs", LatencyJson(r.network)},
                      {"networkLatencyHistogram", HistogramJson(r.network)}});
  }
  nlohmann::json failures = nlohmann::json::array();
  for (const auto& f : s.failures) failures.push_back({{"client", f.client}, {"reason", f.reason}});
  nlohmann::json groups = nlohmann::json::array();
  for (const auto& g : s.failureGroups.Sorted())
    groups.push_back({{"cause", g.cause}, {"count", g.count}, {"clients", g.clients}, {"example", g.example}});
  const auto& t = s.totals;
  // Nested lists whose entries are all pairs led by a string become JSON objects. An unset
  // duration is written as null, which keeps it apart from a limit of 0 seconds.
  return {
      {"format", "boardcore-swarm-report"},
      {"version", 1},
      {"host", s.host},
      {"project", s.project},
      {"clients", s.clients},
      {"firstClient", s.firstClient},
      {"threads", s.threads},
      {"ioThreads", s.ioThreads},
      {"fps", s.fps},
      {"rampSeconds", s.rampSeconds},
      {"seconds", s.seconds ? nlohmann::json(*s.seconds) : nlohmann::json(nullptr)},
      {"elapsedSeconds", s.elapsedSeconds},
      {"outcome", {{"started", s.started}, {"running", s.counts.running}, {"ended", s.counts.ended},
                   {"failed", s.counts.failed}}},
      {"failures", failures},
      {"failureGroups", groups},
      {"totals", {{"packetsSent", t.packetsSent}, {"packetBytesSent", t.packetBytesSent},
                  {"packetsReceived", t.packetsReceived}, {"packetBytesReceived", t.packetBytesReceived},
                  {"messagesSent", t.messagesSent}, {"messagesReceived", t.messagesReceived},
                  {"requests", t.requests}, {"responses", t.responses}, {"unanswered", unanswered},
                  {"unmatchedResponses", t.unmatchedResponses}, {"errors", t.errors}, {"kicks", t.kicks}}},
      {"routes", routes},
      {"memory", {{"peakBytes", s.memory.peakBytes}, {"baselineBytes", s.baselineBytes},
                  {"perClientBytes", PerClientBytes(s)}, {"peakLiveClients", s.peakLiveClients},
                  {"perLiveClientBytes", PerLiveClientBytes(s)}}},
      {"frameTimeMs", {{"count", s.frameTimes.Count()}, {"p50", Ms(s.frameTimes.Percentile(0.50))},
                       {"p99", Ms(s.frameTimes.Percentile(0.99))}, {"max", Ms(s.frameTimes.Max())},
                       {"worstClientP99", Ms(s.worstClientP99)}, {"worstClient", s.worstClient}}},
      {"frameTimeHistogram", HistogramJson(s.frameTimes)},
      {"series", s.series.ToJson()},
  };
}

}  // namespace bc::app
