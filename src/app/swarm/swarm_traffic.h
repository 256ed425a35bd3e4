#pragma once
// The statistics of a load run. Each worker thread keeps its own WorkerStats,
// written by the clients it runs while it holds the worker's lock (taken once
// per client step, never per message); the reporter takes each lock once a
// second to read the totals, and merges everything once at the end.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/swarm/report/swarm_failures.h"
#include "app/swarm/swarm_histogram.h"
#include "platform/framework/network/capture/traffic_recorder.h"

namespace bc::app {

struct RouteStats {
  uint64_t messagesSent = 0, bytesSent = 0;
  uint64_t messagesReceived = 0, bytesReceived = 0;
  uint64_t requests = 0, responses = 0;
  uint64_t refused = 0;     // responses that were errors (counted in responses too)
  uint64_t unanswered = 0;  // requests whose response never came (or whose id was sent again first)
  Histogram latency;        // request to response as a script sees it (send to the frame that delivers), µs
  Histogram network;        // the request's write to the response's read, both on the I/O thread, µs

  void Merge(const RouteStats& other);
};

struct TrafficTotals {
  uint64_t packetsSent = 0, packetBytesSent = 0;
  uint64_t packetsReceived = 0, packetBytesReceived = 0;
  uint64_t messagesSent = 0, messagesReceived = 0;
  uint64_t requests = 0, responses = 0;
  uint64_t unmatchedResponses = 0;  // a response to no request of ours
  uint64_t errors = 0, kicks = 0;

  void Merge(const TrafficTotals& other);
};

// What came in since the reporter last looked: the per-second series.
struct IntervalStats {
  struct Route {
    Histogram latency, network;
  };
  std::map<std::string, Route, std::less<>> routes;
  Histogram frames;  // every client's frame times, µs

  void Merge(const IntervalStats& other);
  void Clear();  // keeps the routes' entries, emptied
};

struct WorkerStats {
  std::mutex mutex;  // held by the worker while it runs a client, by the reporter while it reads
  // The reporter waits for the mutex: the worker lets it in between two clients.
  std::atomic<bool> reporterWaiting{false};
  TrafficTotals totals;
  std::map<std::string, RouteStats, std::less<>> routes;
  IntervalStats interval;
  Histogram frames;        // every frame of the worker's clients, µs
  FailureGroups failures;  // of the worker's clients, as they fail

  RouteStats& Route(std::string_view key);
};

// One client's recorder. Requests wait here for their responses; what it
// counts goes to its worker's stats, under the lock its worker holds.
class ClientTraffic : public bc::framework::TrafficRecorder {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ClientTraffic(WorkerStats& worker) : worker_(worker) {}

  void PacketSent(size_t bytes) override;
  void PacketReceived(size_t bytes) override;
  void MessageSent(std::string_view key, size_t bytes) override;
  // A response carries no route: the helper reports ResponseReceived first,
  // and an empty key then counts under the route of the request it answers.
  void MessageReceived(std::string_view key, size_t bytes) override;
  void RequestSent(std::string_view key, uint64_t requestId) override;
  void ResponseReceived(uint64_t requestId, bool refused) override;
  void ChannelError(std::string_view what) override;
  void Kicked(std::string_view reason) override;
  void ReadAt(Clock::time_point readAt) override { readAt_ = readAt; }
  std::shared_ptr<bc::framework::WriteStamp> StampNextWrite() override;

  // Requests still waiting count as unanswered (at the client's end).
  void Close();

  const std::string& KickReason() const { return kickReason_; }
  const std::string& LastError() const { return lastError_; }

 private:
  struct Pending {
    RouteStats* route;
    const std::string* key;  // the route's key, kept by the worker's map
    Clock::time_point sent;
    std::shared_ptr<const bc::framework::WriteStamp> written;  // from the flush that sent it
  };
  WorkerStats& worker_;
  std::unordered_map<uint64_t, Pending> pending_;
  std::vector<uint64_t> unstamped_;  // requests sent since the last flush
  Clock::time_point readAt_{};      // when the packet being delivered was read
  RouteStats* answered_ = nullptr;  // the route of the response just received
  std::string kickReason_;
  std::string lastError_;
};

}  // namespace bc::app
