// The load run's statistics: the histogram's percentiles against exact ones,
// and a client's recorder matching responses to requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "app/swarm/swarm_histogram.h"
#include "app/swarm/swarm_traffic.h"

namespace {

using bc::app::ClientTraffic;
using bc::app::Histogram;
using bc::app::WorkerStats;

TEST(SwarmHistogram, PercentilesAreWithinOneSixteenthAboveTheExactValue) {
  std::mt19937_64 rng(7);
  // Latencies of many magnitudes: a lognormal from a few µs to seconds.
  std::lognormal_distribution<double> dist(8.0, 2.5);
  std::vector<uint64_t> values;
  Histogram h;
  for (int i = 0; i < 20000; ++i) {
    const auto v = static_cast<uint64_t>(dist(rng));
    values.push_back(v);
    h.Add(v);
  }
  std::sort(values.begin(), values.end());
  for (double p : {0.01, 0.5, 0.9, 0.95, 0.99, 0.999, 1.0}) {
    SCOPED_TRACE(p);
    const uint64_t exact = values[static_cast<size_t>(std::ceil(p * values.size())) - 1];
    const uint64_t read = h.Percentile(p);
    EXPECT_GE(read, exact);
    EXPECT_LE(static_cast<double>(read), static_cast<double>(exact) * (1 + 1.0 / 16) + 1);
  }
  EXPECT_EQ(h.Max(), values.back());
  EXPECT_EQ(h.Percentile(1.0), values.back());
  EXPECT_EQ(h.Count(), values.size());
}

TEST(SwarmHistogram, BucketsCoverEveryValueOnceAndMergeAddsThem) {
  // Each value falls in the bucket whose range holds it, for small, boundary and huge values.
  for (uint64_t v : {uint64_t(0), uint64_t(1), uint64_t(15), uint64_t(16), uint64_t(17), uint64_t(31), uint64_t(32),
                     uint64_t(1000), uint64_t(65535), uint64_t(65536), uint64_t(1) << 39, (uint64_t(1) << 40) - 1}) {
    SCOPED_TRACE(v);
    const size_t b = Histogram::BucketOf(v);
    EXPECT_LE(v, Histogram::BucketUpper(b));
    if (b > 0) {
      EXPECT_GT(v, Histogram::BucketUpper(b - 1));
    }
  }
  EXPECT_EQ(Histogram::BucketOf(UINT64_MAX), Histogram::kBuckets - 1);

  Histogram a, b;
  for (int i = 0; i < 10; ++i) a.Add(100);
  for (int i = 0; i < 10; ++i) b.Add(5000);
  a.Merge(b);
  EXPECT_EQ(a.Count(), 20u);
  EXPECT_GE(a.Percentile(0.5), 100u);  // the upper end of 100's bucket
  EXPECT_LE(a.Percentile(0.5), 106u);
  EXPECT_GE(a.Percentile(0.95), 5000u);
  EXPECT_EQ(a.Max(), 5000u);
  EXPECT_EQ(a.Buckets().size(), 2u);
  EXPECT_EQ(Histogram().Percentile(0.5), 0u);
}

TEST(SwarmTraffic, ResponsesMatchTheirRequestsAndCountUnderTheirRoute) {
  WorkerStats stats;
  ClientTraffic t(stats);
  t.RequestSent("board.login", 1);
  t.MessageSent("board.login", 30);
  t.RequestSent("board.throwDice", 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Answers in another order; a response carries no route, so it counts under its request's.
  t.ResponseReceived(2, false);
  t.MessageReceived("", 12);
  t.ResponseReceived(1, false);
  t.MessageReceived("", 40);
  t.MessageReceived("board.onTurnState", 8);
  // An answer to nothing, and an id sent again before its answer came.
  t.ResponseReceived(99, false);
  t.MessageReceived("", 3);
  t.RequestSent("board.bet", 5);
  t.RequestSent("board.bet", 5);
  t.ResponseReceived(5, true);  // the server refused it
  t.RequestSent("board.rankBoard", 6);
  t.Close();

  const auto& login = stats.routes.at("board.login");
  EXPECT_EQ(login.requests, 1u);
  EXPECT_EQ(login.responses, 1u);
  EXPECT_EQ(login.bytesReceived, 40u);
  EXPECT_EQ(login.bytesSent, 30u);
  const auto& dice = stats.routes.at("board.throwDice");
  EXPECT_EQ(dice.responses, 1u);
  EXPECT_EQ(dice.bytesReceived, 12u);
  EXPECT_GE(dice.latency.Max(), 5000u);  // µs
  EXPECT_EQ(stats.routes.at("board.onTurnState").messagesReceived, 1u);
  EXPECT_EQ(stats.routes.at("(no route)").messagesReceived, 1u);
  EXPECT_EQ(stats.totals.unmatchedResponses, 1u);
  const auto& bet = stats.routes.at("board.bet");
  EXPECT_EQ(bet.requests, 2u);
  EXPECT_EQ(bet.responses, 1u);
  EXPECT_EQ(bet.unanswered, 1u);
  EXPECT_EQ(bet.refused, 1u);
  EXPECT_EQ(dice.refused, 0u);
  EXPECT_EQ(stats.routes.at("board.rankBoard").unanswered, 1u);  // still waiting at the end
  EXPECT_EQ(stats.totals.requests, 5u);
  EXPECT_EQ(stats.totals.responses, 3u);
}

TEST(SwarmTraffic, AKickReasonIsKeptEscapedAndCut) {
  WorkerStats stats;
  ClientTraffic t(stats);
  t.Kicked("bye\x1b[2J\nfake line" + std::string(500, 'x'));
  EXPECT_EQ(stats.totals.kicks, 1u);
  EXPECT_EQ(t.KickReason().find('\x1b'), std::string::npos);
  EXPECT_EQ(t.KickReason().find('\n'), std::string::npos);
  EXPECT_LT(t.KickReason().size(), 300u);
  EXPECT_EQ(t.KickReason().rfind("bye", 0), 0u);
}

}  // namespace
