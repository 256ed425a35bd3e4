// The metrics page: OpenMetrics for a Prometheus that asks for it, the older
// text format (which promtool lints) for the rest, and names checked.
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <string>

#include "platform/framework/metrics/local_http_server.h"
#include "platform/framework/metrics/open_metrics.h"
#include "support/promtool.h"

namespace bc::framework::metrics {
namespace {

// A page with one family of each type, a label needing escapes and one that is not UTF-8.
MetricsPage Fixture() {
  // The order of calls matters: each Value or Histogram goes to the family named last.
  OpenMetricsText m;
  m.Family("bc_run", MetricType::Info, "The run");
  m.Value({{"host", "a\"b\\c\nd"}}, 1);
  m.Family("bc_clients", MetricType::Gauge, "Clients by state");
  m.Value({{"state", "alive"}}, 3);
  m.Value({{"state", "failed"}}, 0.5);
  m.Family("bc_messages", MetricType::Counter, "Messages \"by\" route");
  // The byte 0xff can never occur in UTF-8; the page must carry the replacement character EF BF BD
  // in its place.
  m.Value({{"route", std::string("bad\xff")}}, 12);
  m.Family("bc_latency_seconds", MetricType::Histogram, "Latency", "seconds");
  // Bucket counts are cumulative: 1 sample up to 0.001, 3 up to 0.01 and 4 in all, so one lies
  // above the last bound. The writer adds the +Inf bucket itself, from the total of 4; 0.75 is the
  // sum.
  m.Histogram({{"route", "r"}}, {{0.001, 1}, {0.01, 3}}, 4, 0.75);
  return m.Take();
}

TEST(OpenMetrics, OneFamilyOfEachTypeInBothForms) {
  const MetricsPage page = Fixture();
  // The families were named without suffixes; the writer adds _info, _total, _bucket, _count and
  // _sum to the sample lines. Quotes are escaped in help text here as well as in labels.
  EXPECT_EQ(page.openMetrics,
            "# TYPE bc_run info\n"
            "# HELP bc_run The run\n"
            "bc_run_info{host=\"a\\\"b\\\\c\\nd\"} 1\n"
            "# TYPE bc_clients gauge\n"
            "# HELP bc_clients Clients by state\n"
            "bc_clients{state=\"alive\"} 3\n"
            "bc_clients{state=\"failed\"} 0.5\n"
            "# TYPE bc_messages counter\n"
            "# HELP bc_messages Messages \\\"by\\\" route\n"
            "bc_messages_total{route=\"bad\xEF\xBF\xBD\"} 12\n"
            "# TYPE bc_latency_seconds histogram\n"
            "# UNIT bc_latency_seconds seconds\n"
            "# HELP bc_latency_seconds Latency\n"
            "bc_latency_seconds_bucket{route=\"r\",le=\"0.001\"} 1\n"
            "bc_latency_seconds_bucket{route=\"r\",le=\"0.01\"} 3\n"
            "bc_latency_seconds_bucket{route=\"r\",le=\"+Inf\"} 4\n"
            "bc_latency_seconds_count{route=\"r\"} 4\n"
            "bc_latency_seconds_sum{route=\"r\"} 0.75\n"
            "# EOF\n");
  // The older form: counters and info typed under their samples' names, no UNIT or EOF.
  const std::string& text = page.prometheusText;
  // Here the quotes in the help text stay unescaped, and HELP comes before TYPE, the reverse of
  // the OpenMetrics page.
  EXPECT_NE(text.find("# HELP bc_messages_total Messages \"by\" route\n# TYPE bc_messages_total counter\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("# TYPE bc_run_info gauge\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("# UNIT"), std::string::npos) << text;
  EXPECT_EQ(text.find("# EOF"), std::string::npos) << text;
  // The linter's output is attached to the failure, since its exit code alone would not tell which
  // line it rejected.
  const auto [code, said] = bc::test::PromtoolCheckMetrics(text);
  EXPECT_EQ(code, 0) << said << "\n" << text;
}

TEST(OpenMetrics, WrongNamesAndOrderAreRefusedNamingWhatIsWrong) {
  struct Case {
    const char* what;
    std::function<void(OpenMetricsText&)> write;
    const char* message;
  };
  // In each row only the last call is wrong; the ones before it set up the state it needs. A
  // counter named bc_sent_total is refused because the writer adds _total itself. Buckets of 5 and
  // then 3 cannot be cumulative, and a bucket of 6 cannot exceed a total of 5.
  const std::vector<Case> cases = {
      {"bad family name", [](auto& m) { m.Family("9lives", MetricType::Gauge, "x"); }, "\"9lives\" is not a valid name"},
      {"sample suffix", [](auto& m) { m.Family("bc_sent_total", MetricType::Counter, "x"); }, "ends with the sample suffix _total"},
      {"unit not at the end", [](auto& m) { m.Family("bc_latency", MetricType::Gauge, "x", "seconds"); }, "must end with its unit _seconds"},
      {"twice", [](auto& m) { m.Family("bc_a", MetricType::Gauge, "x"); m.Family("bc_a", MetricType::Gauge, "x"); }, "\"bc_a\" is written twice"},
      {"no family", [](auto& m) { m.Value({}, 1); }, "before any family"},
      {"bad label", [](auto& m) { m.Family("bc_a", MetricType::Gauge, "x"); m.Value({{"a-b", "1"}}, 1); }, "label \"a-b\""},
      {"reserved label", [](auto& m) { m.Family("bc_h", MetricType::Histogram, "x"); m.Histogram({{"le", "1"}}, {}, 0, 0); }, "\"le\" of \"bc_h\" is reserved"},
      {"negative counter", [](auto& m) { m.Family("bc_c", MetricType::Counter, "x"); m.Value({}, -1); }, "counter \"bc_c\" cannot be -1"},
      {"value into histogram", [](auto& m) { m.Family("bc_h", MetricType::Histogram, "x"); m.Value({}, 1); }, "into the histogram family \"bc_h\""},
      {"buckets out of order", [](auto& m) { m.Family("bc_h", MetricType::Histogram, "x"); m.Histogram({}, {{0.1, 5}, {0.2, 3}}, 5, 1); }, "le=0.2 count=3 out of order"},
      {"bucket above count", [](auto& m) { m.Family("bc_h", MetricType::Histogram, "x"); m.Histogram({}, {{0.1, 6}}, 5, 1); }, "le=0.1 count=6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new writer for each case, because names such as bc_h and bc_a recur between rows and would
    // otherwise be refused as written twice.
    OpenMetricsText m;
    try {
      c.write(m);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      // Only a fragment is compared, so the rest of the wording may change as long as the
      // offending name or value is still given.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(ListenAddress, PortAloneMeansLoopbackAndMistakesAreNamed) {
  struct Case {
    const char* text;
    const char* host;  // null: refused
    int port;
    const char* error;
  };
  // Text without a colon is taken as a port alone, so "0" means loopback with port 0, and empty
  // text fails as a bad port. In "::1:9100" the last group could belong to the address or be the
  // port, which is why brackets are demanded.
  const std::vector<Case> cases = {
      {"9100", "127.0.0.1", 9100, nullptr},
      {"0", "127.0.0.1", 0, nullptr},
      {"0.0.0.0:8080", "0.0.0.0", 8080, nullptr},
      {"[::1]:9100", "::1", 9100, nullptr},
      {"", nullptr, 0, "the port must be a number from 0 to 65535"},
      {"70000", nullptr, 0, "from 0 to 65535"},
      {"12ab", nullptr, 0, "from 0 to 65535"},
      {"127.0.0.1:", nullptr, 0, "from 0 to 65535"},
      {"localhost:9100", nullptr, 0, "\"localhost\" is not a numeric address"},
      {":9100", nullptr, 0, "is not a numeric address"},
      {"::1:9100", nullptr, 0, "an IPv6 address goes in brackets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto a = ParseListenAddress(c.text, error);
    // A refused row ends here, as there is no address to compare; its port column is not looked
    // at.
    if (!c.host) {
      EXPECT_FALSE(a);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    // Has to be an ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
  }
  // Brackets keep the colons of an IPv6 address apart from the one before the port.
  EXPECT_EQ(HttpBase("::1", 80), "http://[::1]:80");
}

TEST(MetricsServer, AnswersEachScraperInTheFormItAsksFor) {
  MetricsServer server;
  // Port 0 lets the system pick a free port, so tests running side by side do not collide; Start
  // returns the port actually bound.
  const uint16_t port = server.Start({"127.0.0.1", 0});
  ASSERT_GT(port, 0);
  EXPECT_EQ(server.Url(), "http://127.0.0.1:" + std::to_string(port) + "/metrics");
  server.Publish(Fixture());
  httplib::Client client("127.0.0.1", port);
  // What Prometheus sends.
  auto om = client.Get("/metrics", {{"Accept", "application/openmetrics-text;version=1.0.0,text/plain;version=0.0.4;q=0.5"}});
  ASSERT_TRUE(om);
  EXPECT_EQ(om->status, 200);
  EXPECT_EQ(om->get_header_value("Content-Type"), kOpenMetricsContentType);
  // A second call to Fixture() gives the same text, since it uses only fixed values.
  EXPECT_EQ(om->body, Fixture().openMetrics);
  // Sends no request for OpenMetrics, so the older text format is the answer.
  auto plain = client.Get("/metrics");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->get_header_value("Content-Type"), kPrometheusTextContentType);
  EXPECT_EQ(plain->body, Fixture().prometheusText);

  // A port already taken is refused naming it.
  MetricsServer second;
  // The first server is still listening, so its port is certain to be taken.
  try {
    second.Start({"127.0.0.1", port});
    ADD_FAILURE() << "bound a port in use";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(port)), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace bc::framework::metrics
