#include "app/swarm/swarm_traffic.h"

#include "platform/engine/text/shown_text.h"

namespace bc::app {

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
  RouteStats* r = key.empty() && answered_ ? answered_ : &worker_.Route(key.empty() ? "(no route)" : key);
  answered_ = nullptr;
  ++r->messagesReceived;
  r->bytesReceived += bytes;
  ++worker_.totals.messagesReceived;
}

void ClientTraffic::RequestSent(std::string_view key, uint64_t requestId) {
  RouteStats& r = worker_.Route(key);
  ++r.requests;
  ++worker_.totals.requests;
  auto [it, added] = pending_.try_emplace(requestId, Pending{&r, Clock::now()});
  if (!added) {
    // The script reused an id still waiting: the older request can no longer be matched.
    ++it->second.route->unanswered;
    it->second = Pending{&r, Clock::now()};
  }
}

void ClientTraffic::ResponseReceived(uint64_t requestId, bool refused) {
  auto it = pending_.find(requestId);
  if (it == pending_.end()) {
    ++worker_.totals.unmatchedResponses;
    answered_ = nullptr;
    return;
  }
  const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - it->second.sent);
  RouteStats& r = *it->second.route;
  r.latency.Add(static_cast<uint64_t>(waited.count()));
  ++r.responses;
  if (refused) ++r.refused;
  ++worker_.totals.responses;
  answered_ = &r;
  pending_.erase(it);
}

void ClientTraffic::ChannelError(std::string_view what) {
  ++worker_.totals.errors;
  lastError_ = what;
}

void ClientTraffic::Kicked(std::string_view reason) {
  ++worker_.totals.kicks;
  // The server's words reach the terminal and the report: escaped and cut.
  kickReason_ = bc::engine::ShownText(reason);
}

void ClientTraffic::Close() {
  for (auto& [id, p] : pending_) ++p.route->unanswered;
  pending_.clear();
  answered_ = nullptr;
}

}  // namespace bc::app
