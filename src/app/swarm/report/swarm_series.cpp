/*
 * Turns a run's interval measurements into a bounded list of points and that list into JSON
 * columns for the charts. MakePoint computes rates and percentiles for one interval, the caller
 * adds client counts and memory, and SwarmSeries::Add stores the result, thinning old points when
 * there are too many. ToJson then walks the points once for each column, so the same index means
 * the same moment in all of them. A value that was not measured stays empty in the point and
 * becomes null in the JSON, never zero.
 */
#include "app/swarm/report/swarm_series.h"

#include <set>

namespace bc::app {
namespace {

// The histograms count microseconds and the report shows milliseconds: 1500 becomes 1.5.
double SeriesMs(uint64_t micros) { return static_cast<double>(micros) / 1000.0; }

// An empty value still takes its place in the column as null, which keeps the columns the same
// length.
nlohmann::json OrNull(const std::optional<double>& v) { return v ? nlohmann::json(*v) : nlohmann::json(nullptr); }

}  // namespace

// The client counts and resident memory are left at zero here; the caller fills them in before
// adding the point. `now` has to be the later of the two readings, as the rates are plain
// differences.
SeriesPoint MakePoint(double seconds, const IntervalStats& interval, const TrafficTotals& now,
                      const TrafficTotals& before, double intervalSeconds) {
  SeriesPoint p;
  p.seconds = seconds;
  // A factor from a difference to a rate: 300 messages over 1.5 seconds become 200 per second. An
  // interval of zero gives rates of 0 instead of a division by zero.
  const double per = intervalSeconds > 0 ? 1.0 / intervalSeconds : 0;
  p.messagesOut = static_cast<double>(now.messagesSent - before.messagesSent) * per;
  p.messagesIn = static_cast<double>(now.messagesReceived - before.messagesReceived) * per;
  p.bytesOut = static_cast<double>(now.packetBytesSent - before.packetBytesSent) * per;
  p.bytesIn = static_cast<double>(now.packetBytesReceived - before.packetBytesReceived) * per;
  // With no frames there is no percentile to take, so the value stays unset and the chart shows a
  // gap, not a frame time of 0.
  if (interval.frames.Count()) p.frameP99Ms = SeriesMs(interval.frames.Percentile(0.99));
  for (const auto& [key, r] : interval.routes) {
    // A route without answers in this interval gets no entry at all; ToJson later writes null for
    // it at this point.
    if (!r.latency.Count()) continue;
    SeriesPoint::Latency l;
    l.p50 = SeriesMs(r.latency.Percentile(0.50));
    l.p95 = SeriesMs(r.latency.Percentile(0.95));
    l.p99 = SeriesMs(r.latency.Percentile(0.99));
    // Tested apart from the script latency, since a route can have answers but no network samples;
    // its network values then stay unset.
    if (r.network.Count()) {
      l.net50 = SeriesMs(r.network.Percentile(0.50));
      l.net95 = SeriesMs(r.network.Percentile(0.95));
      l.net99 = SeriesMs(r.network.Percentile(0.99));
    }
    p.routes.emplace(key, l);
  }
  return p;
}

// Points must be added in time order: the thinning takes the front of the vector for the oldest
// part.
void SwarmSeries::Add(SeriesPoint point) {
  points_.push_back(std::move(point));
  // The first thinning comes at 7201 points: of the older 3600 every other one stays, 1800, and
  // with the newer 3601 that leaves 5401. The next comes 1800 points later and halves the older
  // part again, so points get sparser the older they are.
  if (points_.size() <= kMaxPoints) return;
  // Every other point of the older half goes; the last hour stays whole.
  const size_t half = points_.size() / 2;
  std::vector<SeriesPoint> kept;
  kept.reserve(points_.size());
  // Index 0 is even, so the first point of the run survives each thinning. Dropped points are not
  // averaged into their neighbours: a kept point still holds the rates of its own interval.
  for (size_t i = 0; i < points_.size(); ++i)
    if (i >= half || i % 2 == 0) kept.push_back(std::move(points_[i]));
  points_ = std::move(kept);
}

// The column names are what the page's script reads, so renaming one here empties its chart unless
// the script changes as well.
nlohmann::json SwarmSeries::ToJson() const {
  nlohmann::json j;
  // Builds one array by applying `get` to each point in order; with no points the column is an
  // empty array, not null.
  auto column = [&](const char* name, auto get) {
    nlohmann::json c = nlohmann::json::array();
    for (const auto& p : points_) c.push_back(get(p));
    j[name] = std::move(c);
  };
  column("seconds", [](const SeriesPoint& p) { return nlohmann::json(p.seconds); });
  column("waiting", [](const SeriesPoint& p) { return nlohmann::json(p.waiting); });
  column("inStartup", [](const SeriesPoint& p) { return nlohmann::json(p.startup); });
  column("alive", [](const SeriesPoint& p) { return nlohmann::json(p.alive); });
  column("finished", [](const SeriesPoint& p) { return nlohmann::json(p.finished); });
  column("failed", [](const SeriesPoint& p) { return nlohmann::json(p.failed); });
  column("messagesOutPerSecond", [](const SeriesPoint& p) { return nlohmann::json(p.messagesOut); });
  column("messagesInPerSecond", [](const SeriesPoint& p) { return nlohmann::json(p.messagesIn); });
  column("bytesOutPerSecond", [](const SeriesPoint& p) { return nlohmann::json(p.bytesOut); });
  column("bytesInPerSecond", [](const SeriesPoint& p) { return nlohmann::json(p.bytesIn); });
  column("frameP99Ms", [](const SeriesPoint& p) { return OrNull(p.frameP99Ms); });
  column("residentBytes", [](const SeriesPoint& p) { return nlohmann::json(p.residentBytes); });

  // Collects the routes of all points first, because a route answered in a single interval still
  // needs a column over the whole run.
  std::set<std::string> keys;
  for (const auto& p : points_)
    for (const auto& [key, l] : p.routes) keys.insert(key);
  // Made an object explicitly, so a run without answers reports {} here and not null.
  nlohmann::json routes = nlohmann::json::object();
  for (const auto& key : keys) {
    nlohmann::json r;
    // Looks the route up in each point and writes null where it is absent: a route answered only
    // in the second of three points, at 12.5 ms, gives [null, 12.5, null].
    auto field = [&](const char* name, auto get) {
      nlohmann::json c = nlohmann::json::array();
      for (const auto& p : points_) {
        auto it = p.routes.find(key);
        c.push_back(it == p.routes.end() ? nlohmann::json(nullptr) : get(it->second));
      }
      r[name] = std::move(c);
    };
    field("p50Ms", [](const SeriesPoint::Latency& l) { return nlohmann::json(l.p50); });
    field("p95Ms", [](const SeriesPoint::Latency& l) { return nlohmann::json(l.p95); });
    field("p99Ms", [](const SeriesPoint::Latency& l) { return nlohmann::json(l.p99); });
    // The network columns can be null for two reasons: the route had no answers at that point, or
    // its answers had no network samples.
    field("networkP50Ms", [](const SeriesPoint::Latency& l) { return OrNull(l.net50); });
    field("networkP95Ms", [](const SeriesPoint::Latency& l) { return OrNull(l.net95); });
    field("networkP99Ms", [](const SeriesPoint::Latency& l) { return OrNull(l.net99); });
    routes[key] = std::move(r);
  }
  j["routes"] = std::move(routes);
  return j;
}

}  // namespace bc::app
