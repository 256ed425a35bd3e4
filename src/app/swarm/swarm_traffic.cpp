/*
 * Counts one client's packets, messages and requests into the stats of the worker that runs it,
 * and merges such stats for the reporter. Nothing here takes the mutex, so the caller holds the
 * worker's lock around the recorder's calls. A request waits in pending_ from RequestSent, gets
 * its write stamp from StampNextWrite at the next flush, and leaves when ResponseReceived matches
 * its id or Close gives up on it. Pending entries and answered_ point into the worker's route map,
 * so its entries must outlive them.
 */
#include "app/swarm/swarm_traffic.h"

#include "platform/engine/text/shown_text.h"

namespace bc::app {

// Sums field by field: a counter added to the struct has to be added here too, or it drops out of
// merged results.
void RouteStats::Merge(const RouteStats& o) {
  messagesSent += o.messagesSent;
  bytesSent += o.bytesSent;
  messagesReceived += o.messagesReceived;
  bytesReceived += o.bytesReceived;
  requests += o.requests;
  responses += o.responses;
  refused += o.refused;
  unanswered += o.unanswered;
  latency.Merge(o.latency);
  network.Merge(o.network);
}

void IntervalStats::Merge(const IntervalStats& o) {
  for (const auto& [key, r] : o.routes) {
    auto it = routes.find(key);
    // A route seen only by the other side enters with empty histograms, so the merges below work
    // the same for old and new routes.
    if (it == routes.end()) it = routes.emplace(key, Route{}).first;
    it->second.latency.Merge(r.latency);
    it->second.network.Merge(r.network);
  }
  frames.Merge(o.frames);
}

void IntervalStats::Clear() {
  // Assigns through the reference instead of clearing the map, so a route that was quiet in the
  // next interval is still listed, with empty histograms.
  for (auto& [key, r] : routes) r = Route{};
  frames = Histogram{};
}

void TrafficTotals::Merge(const TrafficTotals& o) {
  packetsSent += o.packetsSent;
  packetBytesSent += o.packetBytesSent;
  packetsReceived += o.packetsReceived;
  packetBytesReceived += o.packetBytesReceived;
  messagesSent += o.messagesSent;
  messagesReceived += o.messagesReceived;
  requests += o.requests;
  responses += o.responses;
  unmatchedResponses += o.unmatchedResponses;
  errors += o.errors;
  kicks += o.kicks;
}

RouteStats& WorkerStats::Route(std::string_view key) {
  // The map's transparent comparison lets a string_view be looked up directly; a std::string is
  // built only the first time a route is seen. Map nodes do not move on insertion, so the returned
  // reference stays good as routes are added.
  auto it = routes.find(key);
  if (it == routes.end()) it = routes.emplace(std::string(key), RouteStats{}).first;
  return it->second;
}

void ClientTraffic::PacketSent(size_t bytes) {
  ++worker_.totals.packetsSent;
  worker_.totals.packetBytesSent += bytes;
}

void ClientTraffic::PacketReceived(size_t bytes) {
  ++worker_.totals.packetsReceived;
  worker_.totals.packetBytesReceived += bytes;
}

void ClientTraffic::MessageSent(std::string_view key, size_t bytes) {
  RouteStats& r = worker_.Route(key);
  ++r.messagesSent;
  r.bytesSent += bytes;
  ++worker_.totals.messagesSent;
}

void ClientTraffic::MessageReceived(std::string_view key, size_t bytes) {
  // An empty key with a response just before it takes that request's route; an empty key without
  // one goes to "(no route)".
  RouteStats* r = key.empty() && answered_ ? answered_ : &worker_.Route(key.empty() ? "(no route)" : key);
  // Cleared after one message, so a later message with an empty key cannot be counted under an old
  // response's route.
  answered_ = nullptr;
  ++r->messagesReceived;
  r->bytesReceived += bytes;
  ++worker_.totals.messagesReceived;
}

void ClientTraffic::RequestSent(std::string_view key, uint64_t requestId) {
  RouteStats& r = worker_.Route(key);
  ++r.requests;
  ++worker_.totals.requests;
  // Points at the key inside the map node, not at the caller's string_view, which may not live as
  // long as the request.
  const std::string* name = &worker_.routes.find(key)->first;
  // try_emplace leaves an existing entry alone, so the older request's route can still be read
  // below. If id 7 is sent twice before an answer, requests rises by 2, unanswered by 1, and the
  // next response is timed from the second send.
  auto [it, added] = pending_.try_emplace(requestId, Pending{&r, name, Clock::now(), nullptr});
  if (!added) {
    // The script reused an id still waiting: the older request can no longer be matched.
    ++it->second.route->unanswered;
    it->second = Pending{&r, name, Clock::now(), nullptr};
  }
  unstamped_.push_back(requestId);
}

std::shared_ptr<bc::framework::WriteStamp> ClientTraffic::StampNextWrite() {
  if (unstamped_.empty()) return nullptr;
  auto stamp = std::make_shared<bc::framework::WriteStamp>();
  // One stamp is shared by the requests sent since the last flush. Ids already answered are no
  // longer in pending_ and are passed over; an id listed twice because it was reused keeps the
  // stamp it got first.
  for (uint64_t id : unstamped_)
    if (auto it = pending_.find(id); it != pending_.end() && !it->second.written) it->second.written = stamp;
  unstamped_.clear();
  return stamp;
}

void ClientTraffic::ResponseReceived(uint64_t requestId, bool refused) {
  auto it = pending_.find(requestId);
  if (it == pending_.end()) {
    ++worker_.totals.unmatchedResponses;
    // Without this, an empty-key message after the unmatched response would be counted under the
    // route of an earlier one.
    answered_ = nullptr;
    return;
  }
  const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - it->second.sent);
  RouteStats& r = *it->second.route;
  const auto micros = static_cast<uint64_t>(waited.count());
  r.latency.Add(micros);
  // Uses the stored key because the caller passes only the id; the entry is created on the route's
  // first response.
  auto& interval = worker_.interval.routes[*it->second.key];
  interval.latency.Add(micros);
  // Both moments are the I/O thread's: what the server and the network took, without the frames' wait.
  if (const auto written = it->second.written ? it->second.written->Get() : std::nullopt;
      written && readAt_ >= *written) {
    // The cast to unsigned relies on the readAt_ >= written check above: a negative difference
    // would become a huge time. A request whose stamp has no time yet adds to latency but not to
    // network.
    const auto net = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(readAt_ - *written).count());
    r.network.Add(net);
    interval.network.Add(net);
  }
  ++r.responses;
  if (refused) ++r.refused;
  ++worker_.totals.responses;
  // Kept for the MessageReceived that follows, which has no route of its own. It points to the
  // route, not to the pending entry erased next.
  answered_ = &r;
  pending_.erase(it);
}

void ClientTraffic::ChannelError(std::string_view what) {
  ++worker_.totals.errors;
  // Only the latest error text is kept; the total counts them all.
  lastError_ = what;
}

void ClientTraffic::Kicked(std::string_view reason) {
  ++worker_.totals.kicks;
  // The server's words reach the terminal and the report: escaped and cut.
  kickReason_ = bc::engine::ShownText(reason);
}

void ClientTraffic::Close() {
  // Closes the books per route: each request counted by RequestSent has by now ended as a response
  // or as unanswered. Clearing pending_ means a second call adds nothing, and a response arriving
  // later counts as unmatched.
  for (auto& [id, p] : pending_) ++p.route->unanswered;
  pending_.clear();
  unstamped_.clear();
  answered_ = nullptr;
}

}  // namespace bc::app
