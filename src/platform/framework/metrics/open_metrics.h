#pragma once
// Metrics as Prometheus scrapes them: families written one after another.
// The page comes as OpenMetrics text (TYPE, UNIT, HELP, "# EOF"), which a
// Prometheus asks for, or as the older Prometheus text format, which other
// tools (promtool, curl) get: the same samples, counters typed under their
// _total name, info as a gauge, no UNIT or EOF. Names are checked as they are
// given; a wrong one throws std::invalid_argument naming it, so a bad metric
// never reaches a scraper as a half-valid page.
//
//   OpenMetricsText m;
//   m.Family("bc_requests", MetricType::Counter, "Requests served");
//   m.Value({{"route", "login"}}, 12);            // bc_requests_total{route="login"} 12
//   MetricsPage page = m.Take();
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bc::framework::metrics {

enum class MetricType { Gauge, Counter, Histogram, Info };

using Labels = std::vector<std::pair<std::string, std::string>>;

// A histogram bucket: its upper bound and how many values are at most that (cumulative).
struct CumulativeBucket {
  double le = 0;
  uint64_t count = 0;
};

// What scrapers are told each form is.
inline constexpr const char* kOpenMetricsContentType = "application/openmetrics-text; version=1.0.0; charset=utf-8";
inline constexpr const char* kPrometheusTextContentType = "text/plain; version=0.0.4; charset=utf-8";

struct MetricsPage {
  std::string openMetrics;  // ends with "# EOF"
  std::string prometheusText;
};

class OpenMetricsText {
 public:
  // Starts a family. `unit`, when given, must end the name ("bc_frame_seconds", "seconds").
  void Family(std::string_view name, MetricType type, std::string_view help, std::string_view unit = {});
  // A sample of the current gauge, counter or info family (info: value 1).
  void Value(const Labels& labels, double value);
  // A sample of the current histogram family: `buckets` ascending, without
  // +Inf, which is added with `count`.
  void Histogram(const Labels& labels, const std::vector<CumulativeBucket>& buckets, uint64_t count, double sum);
  // The page in both forms; the writer starts empty again.
  MetricsPage Take();

 private:
  void Sample(std::string_view suffix, const Labels& labels, std::string_view extraName, const std::string& extraValue,
              double value);
  void NeedFamily(bool histogram, const char* what) const;

  struct FamilyText {
    std::string name, help, unit;
    MetricType type;
    std::string samples;  // its sample lines, the same in both forms
  };
  std::vector<FamilyText> families_;
};

// "12", "0.25", "+Inf", "NaN": numbers as OpenMetrics writes them.
std::string MetricNumber(double value);

}  // namespace bc::framework::metrics
