// What a load run shows: failures grouped by cause, the per-second series,
// each route's network latency beside the script's, the metrics page and the
// HTML report.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "app/swarm/report/swarm_failures.h"
#include "app/swarm/report/swarm_html.h"
#include "app/swarm/report/swarm_metrics.h"
#include "app/swarm/report/swarm_series.h"
#include "app/swarm/swarm_report.h"
#include "app/swarm/swarm_traffic.h"
#include "support/promtool.h"
#include "support/temp_folder.h"

namespace bc::app {
namespace {

using Clock = std::chrono::steady_clock;

TEST(SwarmFailures, ACauseIsTheFirstLineWithOnlyTheClientsOwnNumberMadeGeneral) {
  struct Case {
    int client;
    const char* reason;
    const char* cause;
  };
  // Each row fixes one edge: the cause ends at the first line break; a bare 7 or a port that
  // equals the number stays; client 17 is not client 7; "subclient 3" is not the word client; and
  // a number named twice is replaced twice.
  const std::vector<Case> cases = {
      {7, "client 7 lost its table\nstack traceback: ...", "client <n> lost its table"},
      {7, "config line 7: expected name<TAB>value", "config line 7: expected name<TAB>value"},
      {7, "main.lua:7: client 17 is not me", "main.lua:7: client 17 is not me"},
      {3, "subclient 3 gone", "subclient 3 gone"},
      {12, "cannot connect: connecting to 127.0.0.1:12 failed", "cannot connect: connecting to 127.0.0.1:12 failed"},
      {5, "kicked: client 5, client 5 again", "kicked: client <n>, client <n> again"},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureCause(c.client, c.reason), c.cause) << c.reason;
}

TEST(SwarmFailures, GroupsCountTheirClientsKeepTheLowestNumbersAndMergeAcrossWorkers) {
  FailureGroups a, b;
  // Puts the 20 numbers not divisible by 3 into a and the other 10 into b. Counting down makes the
  // lowest numbers arrive last, so they have to push out higher ones already kept.
  for (int n = 30; n >= 1; --n) (n % 3 ? a : b).Add(n, "cannot connect: refused");
  a.Add(40, "client 40 trips\ntraceback 40");
  b.Add(41, "client 41 trips\ntraceback 41");
  b.Add(50, "quit with exit code 3");
  a.Merge(b);
  // 30 refused, 2 that tripped and 1 that quit.
  EXPECT_EQ(a.Total(), 33u);
  // The groups come largest first: 30, 2, 1.
  const auto groups = a.Sorted();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].cause, "cannot connect: refused");
  EXPECT_EQ(groups[0].count, 30u);
  // Ten numbers are kept although 30 are counted. 3, 6 and 9 come from b, so Merge must pick the
  // lowest of both sides and not just append.
  EXPECT_EQ(groups[0].clients, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // Clients 40 and 41 were added to different groups with different texts; they meet here because
  // their own numbers were made general.
  EXPECT_EQ(groups[1].cause, "client <n> trips");
  EXPECT_EQ(groups[1].count, 2u);
  EXPECT_EQ(groups[1].clients, (std::vector<int>{40, 41}));
  EXPECT_EQ(groups[1].example, "client 40 trips\ntraceback 40");  // the lowest-numbered client's whole reason
  EXPECT_EQ(groups[2].count, 1u);

  // The table shows one line a cause, not one a client.
  SwarmSummary s;
  s.failureGroups = a;
  const std::string table = FormatTable(s);
  // The dots stand for the 20 clients beyond the ten kept. The last group checks the singular
  // wording and has no dots.
  EXPECT_NE(table.find("  30 clients failed: cannot connect: refused (clients 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...)"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("  1 client failed: quit with exit code 3 (client 50)"), std::string::npos) << table;
}

TEST(SwarmFailures, StderrGetsAFewLinesOfEachCauseThenOneSayingMoreFollow) {
  FailureLines lines;
  std::vector<std::string> printed;
  // Clients 1 to 3 get a line, client 4 gets the notice that more follow, and 5 and 6 get an empty
  // optional.
  for (int n = 1; n <= 6; ++n)
    if (auto l = lines.Line(n, "cannot connect: refused")) printed.push_back(*l);
  // Another cause starts its own count, so it is still printed after the first has gone quiet, and
  // with its whole reason, traceback included.
  if (auto l = lines.Line(7, "client 7 trips\ntraceback")) printed.push_back(*l);
  EXPECT_EQ(printed, (std::vector<std::string>{"client 1: cannot connect: refused", "client 2: cannot connect: refused",
                                               "client 3: cannot connect: refused",
                                               "more clients: cannot connect: refused (every one counted at the end)",
                                               "client 7: client 7 trips\ntraceback"}));
}

TEST(SwarmTraffic, NetworkLatencyRunsFromTheStampedWriteToTheAnswersRead) {
  WorkerStats stats;
  ClientTraffic t(stats);
  // The write and read times below are set by hand from this point, so the network figures do not
  // depend on how fast the test runs.
  const auto t0 = Clock::now();
  t.RequestSent("board.login", 1);
  t.RequestSent("board.bet", 2);
  // One stamp covers both waiting requests; asking again before another request is sent gives
  // none.
  auto stamp = t.StampNextWrite();  // both go out in this flush
  ASSERT_TRUE(stamp);
  EXPECT_FALSE(t.StampNextWrite()) << "nothing new waits for a stamp";
  stamp->Set(t0 + std::chrono::milliseconds(1));
  // The read time is given before the answers it carried, since ResponseReceived has no time
  // argument of its own. For login that makes 4 - 1 = 3 ms.
  t.ReadAt(t0 + std::chrono::milliseconds(4));
  t.ResponseReceived(1, false);
  t.MessageReceived("", 10);
  // Sent in a flush whose write never happened (the connection closed first): no network time.
  t.RequestSent("board.rankBoard", 3);
  // The stamp is dropped without Set, as when the write does not happen.
  ASSERT_TRUE(t.StampNextWrite());
  t.ReadAt(t0 + std::chrono::milliseconds(9));
  t.ResponseReceived(3, false);
  // The bet was written at 1 ms and is answered by the read at 9 ms, so its network time is 8 ms,
  // although rankBoard was sent and answered in between.
  t.ResponseReceived(2, false);
  t.Close();

  const auto& login = stats.routes.at("board.login");
  ASSERT_EQ(login.network.Count(), 1u);
  EXPECT_GE(login.network.Max(), 3000u);
  // Leaves room for a histogram bucket's width, one sixteenth: 3000 µs may read as up to 3187.
  EXPECT_LE(login.network.Max(), 3000u * 17 / 16);
  EXPECT_EQ(stats.routes.at("board.rankBoard").network.Count(), 0u);
  // The latency seen by the script is still counted when the network time is unknown.
  EXPECT_EQ(stats.routes.at("board.rankBoard").latency.Count(), 1u);
  const auto& bet = stats.routes.at("board.bet");
  ASSERT_EQ(bet.network.Count(), 1u);
  EXPECT_GE(bet.network.Max(), 8000u);  // its answer came in the later read
  // The same answers in the second's interval, per route, until the reporter takes them.
  EXPECT_EQ(stats.interval.routes.at("board.login").network.Count(), 1u);
  EXPECT_EQ(stats.interval.routes.at("board.rankBoard").latency.Count(), 1u);
  stats.interval.Clear();
  // Clear empties the histograms but keeps the route's entry; at would throw if the key were gone.
  EXPECT_EQ(stats.interval.routes.at("board.login").latency.Count(), 0u);
}

TEST(SwarmSeries, ColumnsLineUpWithNullWhereARouteWasNotAnswered) {
  IntervalStats first, second;
  // Histograms take microseconds, while the series below gives milliseconds: 16000 becomes about
  // 16.
  first.routes["board.login"].latency.Add(16000);
  first.routes["board.login"].network.Add(100);
  first.frames.Add(300);
  second.routes["board.bet"].latency.Add(17000);  // answered, no network time
  TrafficTotals before, now;
  now.messagesSent = 50;
  now.packetBytesReceived = 4000;
  SwarmSeries series;
  // Rates are the growth of the totals divided by the elapsed seconds: 50 messages in 0.5 s give
  // 100, and 4000 bytes give 8000.
  series.Add(MakePoint(1, first, now, before, 0.5));
  // The same totals on both sides mean nothing moved in this second, so the rates are 0 and not
  // null.
  SeriesPoint p = MakePoint(2, second, now, now, 1);
  p.alive = 3;
  p.failed = 1;
  series.Add(p);
  const auto j = series.ToJson();
  EXPECT_EQ(j["seconds"], (nlohmann::json{1, 2}));
  EXPECT_EQ(j["messagesOutPerSecond"], (nlohmann::json{100, 0}));
  EXPECT_EQ(j["bytesInPerSecond"], (nlohmann::json{8000, 0}));
  EXPECT_EQ(j["alive"], (nlohmann::json{0, 3}));
  EXPECT_EQ(j["failed"], (nlohmann::json{0, 1}));
  EXPECT_EQ(j["frameP99Ms"][0], 0.3);
  // No frame was recorded in the second interval, and null keeps that apart from a frame time of
  // 0.
  EXPECT_TRUE(j["frameP99Ms"][1].is_null());
  const auto& login = j["routes"]["board.login"];
  // The tolerance of 1 ms is one sixteenth of 16 ms, the histogram's error.
  EXPECT_NEAR(login["p99Ms"][0].get<double>(), 16.0, 1.0);
  EXPECT_EQ(login["networkP50Ms"][0], 0.1);
  EXPECT_TRUE(login["p99Ms"][1].is_null());
  const auto& bet = j["routes"]["board.bet"];
  // The bet route first shows up in the second point, so its column must be filled with null for
  // the first to stay in line with "seconds".
  EXPECT_TRUE(bet["p50Ms"][0].is_null());
  EXPECT_TRUE(bet["networkP99Ms"][1].is_null());
  EXPECT_FALSE(bet["p99Ms"][1].is_null());
}

TEST(SwarmSeries, ALongRunThinsItsOlderHalfAndKeepsTheLatestPoints) {
  SwarmSeries series;
  // Adds one point more than kMaxPoints, which forces a thinning.
  for (size_t i = 0; i <= SwarmSeries::kMaxPoints; ++i) {
    SeriesPoint p;
    p.seconds = static_cast<double>(i);
    series.Add(p);
  }
  const auto& points = series.Points();
  EXPECT_LT(points.size(), SwarmSeries::kMaxPoints);
  EXPECT_EQ(points.back().seconds, static_cast<double>(SwarmSeries::kMaxPoints));
  EXPECT_EQ(points.front().seconds, 0.0);
  // Strictly rising times show that thinning neither repeats nor reorders points.
  for (size_t i = 1; i < points.size(); ++i) ASSERT_LT(points[i - 1].seconds, points[i].seconds);
}

TEST(SwarmMetrics, BucketsNeverCountAValueBelowItsBoundAndThePagePassesPromtool) {
  Histogram h;
  // 48 and 96 µs end their buckets; 101 shares one with 100..103.
  for (uint64_t us : {48u, 96u, 101u, 16700u, 3000000u, 50000000u}) h.Add(us);
  const auto buckets = SecondsBuckets(h);
  ASSERT_FALSE(buckets.empty());
  for (const auto& b : buckets) {
    uint64_t atMost = 0;
    // Counts the true number of values at or below the bound, turning µs into seconds to match le.
    for (uint64_t us : {48u, 96u, 101u, 16700u, 3000000u, 50000000u})
      if (static_cast<double>(us) / 1e6 <= b.le) ++atMost;
    // A log-linear bucket straddling a bound counts at the next bound: never more than the truth.
    EXPECT_LE(b.count, atMost) << "le " << b.le;
  }
  // 101 µs lies just above the bound, and its bucket 100..103 straddles it, so that bucket must
  // wait for the next bound.
  EXPECT_EQ(buckets.front().count, 2u);  // at most 100 µs: 48 and 96
  EXPECT_EQ(buckets.back().count, 5u);   // 50 s only in +Inf

  SwarmSummary s;
  s.host = "load-1";
  s.project = "/srv/demo";
  s.clients = 4;
  s.counts.running = 3;
  s.counts.startup = 1;
  s.counts.failed = 1;
  RouteStats login;
  login.requests = login.responses = login.messagesSent = 2;
  login.latency = h;
  // One network sample against six latencies, so the count checked below tells the two measures
  // apart.
  login.network.Add(90);
  s.routes["board.login"] = login;
  // Messages but no requests, as for a route that is not answered.
  s.routes["cmd 10003 HeartBeat"].messagesSent = 4;
  s.frameTimes.Add(250);
  const auto page = SwarmMetricsPage(s);
  EXPECT_NE(page.openMetrics.find("boardcore_swarm_clients{state=\"alive\"} 2\n"), std::string::npos);
  EXPECT_NE(page.openMetrics.find("boardcore_swarm_latency_seconds_count{route=\"board.login\",measured=\"network\"} 1\n"),
            std::string::npos);
  EXPECT_NE(page.openMetrics.find("boardcore_swarm_messages_total{route=\"cmd 10003 HeartBeat\",direction=\"sent\"} 4\n"),
            std::string::npos);
  // A route without requests has no latency histogram.
  EXPECT_EQ(page.openMetrics.find("latency_seconds_count{route=\"cmd 10003"), std::string::npos);
  // The page comes in two forms: the checks above read the OpenMetrics text, and promtool parses
  // the Prometheus one.
  const auto [code, said] = bc::test::PromtoolCheckMetrics(page.prometheusText);
  EXPECT_EQ(code, 0) << said << page.prometheusText;
}

// The JSON inside the page, as a browser reads it back.
nlohmann::json EmbeddedReport(const std::string& html) {
  const std::string open = "<script id=\"report-data\" type=\"application/json\">";
  const size_t begin = html.find(open);
  if (begin == std::string::npos) return nullptr;
  // Ends at the first closing tag, as an HTML parser does. A raw one inside the report would cut
  // the JSON short.
  const size_t end = html.find("</script>", begin);
  std::string text = html.substr(begin + open.size(), end - begin - open.size());
  // Parses without exceptions: broken JSON gives a discarded value, which does not equal the
  // report, so the comparison fails.
  return nlohmann::json::parse(text, nullptr, false);
}

TEST(SwarmHtml, TheReportStaysInsideItsScriptWhateverARouteIsCalled) {
  const nlohmann::json report = {{"host", "h"}, {"routes", {{{"key", "x</script><script>alert(1)</script><!--"}}}}};
  const std::string html = RenderReportHtml("window.Chart = function () {};", report, false);
  // The route's name must come back unchanged, so escaping it may not lose or replace characters.
  EXPECT_EQ(EmbeddedReport(html), report);
  EXPECT_NE(html.find("const LIVE = false;"), std::string::npos);
  EXPECT_EQ(html.find("<script>alert(1)"), std::string::npos);
  // Nothing to fetch: no script or style comes from elsewhere.
  EXPECT_FALSE(std::regex_search(html, std::regex(R"(<(script|link)[^>]*(src|href)=)"))) << "external resource";
  EXPECT_NE(RenderReportHtml("x", report, true).find("const LIVE = true;"), std::string::npos);
}

TEST(SwarmHtml, ChartJsComesFromDebianOrTheErrorNamesThePackage) {
  std::string error;
  // Reads from the default place, so this part needs the Debian package installed on the machine
  // that runs the tests.
  const auto js = ReadChartJs(error);
  ASSERT_TRUE(js) << error;
  EXPECT_NE(js->find("Chart"), std::string::npos);

  bc::test::TempFolder empty("no_chartjs");
  // With an empty folder the result is empty, and the error must name both the package to install
  // and the path that was tried.
  EXPECT_FALSE(ReadChartJs(error, empty.Path()));
  EXPECT_NE(error.find("libjs-chart.js"), std::string::npos) << error;
  EXPECT_NE(error.find((empty.Path() / "chart.umd.js").string()), std::string::npos) << error;
}

}  // namespace
}  // namespace bc::app
