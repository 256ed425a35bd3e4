/*
 * Builds a metrics page in two text formats from one series of calls. Family opens a family, and
 * Value or Histogram then add samples to the latest one, so a family's samples must be written
 * before the next Family call. Names, labels and values are checked on the way in, and a violation
 * throws std::invalid_argument. Sample formats a line once; Take puts those same lines under each
 * format's own headers and empties the writer for the next page.
 */
#include "platform/framework/metrics/open_metrics.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace bc::framework::metrics {
namespace {

bool NameChar(char c, bool first, bool colon) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colon && c == ':');
  return letter || (!first && c >= '0' && c <= '9');
}

// An empty name fails, and a digit is allowed anywhere but first. Family names may hold a colon;
// units and labels may not.
void CheckName(std::string_view name, bool colon, const char* what) {
  bool ok = !name.empty();
  for (size_t i = 0; ok && i < name.size(); ++i) ok = NameChar(name[i], i == 0, colon);
  if (!ok) throw std::invalid_argument(fmt::format("metric {} \"{}\" is not a valid name", what, name));
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Length of the well-formed UTF-8 sequence at `s`, 0 when it is not one.
size_t Utf8Length(std::string_view s) {
  // Reads s[0], so s must not be empty; the loop condition in Escaped sees to that.
  const auto b = static_cast<unsigned char>(s[0]);
  // The lead byte's high bits give the length: 0xE2 >> 4 is 14, so three bytes. A continuation
  // byte matches no case and gives 0.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  // A truncated sequence is refused, which keeps the loop inside s; 0xC0 and 0xC1 could only start
  // overlong forms of ASCII.
  if (n == 0 || n > s.size() || (n == 2 && b < 0xC2)) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) >> 6) != 2) return 0;
  return n;
}

// HELP text and label values: backslash, newline and (but in the older
// format's HELP) quote escaped; bytes that
// are not UTF-8 (a route a script made up) become U+FFFD, which scrapers accept.
std::string Escaped(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const size_t n = Utf8Length(text.substr(i));
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so 0xC3 followed by A gives U+FFFD and then A.
      ++i;
      continue;
    }
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (quotes && c == '"') out += "\\\"";
    else out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

const char* TypeName(MetricType type) {
  switch (type) {
    case MetricType::Gauge: return "gauge";
    case MetricType::Counter: return "counter";
    case MetricType::Histogram: return "histogram";
    case MetricType::Info: return "info";
  }
  return "unknown";
}

}  // namespace

std::string MetricNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // Whole values print without fraction or exponent, 1000000.0 as 1000000; the bound keeps huge
  // ones from becoming long strings of digits.
  if (value == std::floor(value) && std::fabs(value) < 1e15) return fmt::format("{:.0f}", value);
  return fmt::format("{}", value);
}

void OpenMetricsText::Family(std::string_view name, MetricType type, std::string_view help, std::string_view unit) {
  CheckName(name, true, "family");
  // Their samples take these suffixes; a family named so would clash with them.
  for (std::string_view reserved : {"_total", "_created", "_bucket", "_count", "_sum", "_info"})
    if (EndsWith(name, reserved))
      throw std::invalid_argument(fmt::format("metric family \"{}\" ends with the sample suffix {}", name, reserved));
  if (!unit.empty()) {
    CheckName(unit, false, "unit");
    if (!EndsWith(name, std::string("_") + std::string(unit)))
      throw std::invalid_argument(fmt::format("metric family \"{}\" must end with its unit _{}", name, unit));
  }
  for (const auto& f : families_)
    if (f.name == name) throw std::invalid_argument(fmt::format("metric family \"{}\" is written twice", name));
  families_.push_back({std::string(name), std::string(help), std::string(unit), type, {}});
}

void OpenMetricsText::NeedFamily(bool histogram, const char* what) const {
  if (families_.empty()) throw std::invalid_argument(fmt::format("metric {} written before any family", what));
  const auto& f = families_.back();
  // Value passes false and Histogram true, so each is refused in the other's kind of family.
  if ((f.type == MetricType::Histogram) != histogram)
    throw std::invalid_argument(
        fmt::format("metric {} written into the {} family \"{}\"", what, TypeName(f.type), f.name));
}

void OpenMetricsText::Sample(std::string_view suffix, const Labels& labels, std::string_view extraName,
                             const std::string& extraValue, double value) {
  auto& f = families_.back();
  std::string& out = f.samples;
  out += f.name;
  out += suffix;
  if (!labels.empty() || !extraName.empty()) {
    out += '{';
    bool first = true;
    auto label = [&](std::string_view name, std::string_view v) {
      if (!first) out += ',';
      first = false;
      out += name;
      out += "=\"";
      out += Escaped(v, true);
      out += '"';
    };
    for (const auto& [name, v] : labels) {
      CheckName(name, false, "label");
      // The label le is refused on every sample, not just on buckets. An empty extraName matches
      // nothing here, since CheckName has already refused empty names.
      if (name == "le" || name == extraName)
        throw std::invalid_argument(fmt::format("metric label \"{}\" of \"{}\" is reserved", name, f.name));
      label(name, v);
    }
    if (!extraName.empty()) label(extraName, extraValue);
    out += '}';
  }
  out += ' ';
  out += MetricNumber(value);
  out += '\n';
}

void OpenMetricsText::Value(const Labels& labels, double value) {
  NeedFamily(false, "value");
  const auto& f = families_.back();
  // Written as a negation so that NaN is refused along with negative numbers.
  if (f.type == MetricType::Counter && !(value >= 0))
    throw std::invalid_argument(fmt::format("counter \"{}\" cannot be {}", f.name, MetricNumber(value)));
  switch (f.type) {
    case MetricType::Counter: return Sample("_total", labels, {}, {}, value);
    // An info sample's value is 1 whatever the caller passed; its content is in the labels.
    case MetricType::Info: return Sample("_info", labels, {}, {}, 1);
    default: return Sample("", labels, {}, {}, value);
  }
}

void OpenMetricsText::Histogram(const Labels& labels, const std::vector<CumulativeBucket>& buckets, uint64_t count,
                                double sum) {
  NeedFamily(true, "histogram");
  double le = -INFINITY;
  uint64_t below = 0;
  for (const auto& b : buckets) {
    // Bounds must rise strictly, and counts must not fall or exceed the total; the negated
    // comparison catches a NaN bound too. Infinity is refused because the +Inf bucket is written
    // below from count. Buckets (0.1, 2) and (1, 5) with count 6 pass and leave one observation
    // above 1.
    if (!(b.le > le) || std::isinf(b.le) || b.count < below || b.count > count)
      throw std::invalid_argument(fmt::format("histogram \"{}\": bucket le={} count={} out of order", families_.back().name,
                                              MetricNumber(b.le), b.count));
    le = b.le;
    below = b.count;
    Sample("_bucket", labels, "le", MetricNumber(b.le), static_cast<double>(b.count));
  }
  Sample("_bucket", labels, "le", "+Inf", static_cast<double>(count));
  Sample("_count", labels, {}, {}, static_cast<double>(count));
  // A negative sum would make the histogram invalid; durations never are.
  Sample("_sum", labels, {}, {}, std::max(0.0, sum));
}

MetricsPage OpenMetricsText::Take() {
  MetricsPage page;
  for (const auto& f : families_) {
    page.openMetrics += fmt::format("# TYPE {} {}\n", f.name, TypeName(f.type));
    if (!f.unit.empty()) page.openMetrics += fmt::format("# UNIT {} {}\n", f.name, f.unit);
    page.openMetrics += fmt::format("# HELP {} {}\n", f.name, Escaped(f.help, true));
    page.openMetrics += f.samples;
    // The older format names a counter's family by its samples and knows no info type.
    std::string name = f.name;
    const char* type = TypeName(f.type);
    // A counter family named requests has samples named requests_total, so the older format's
    // headers say requests_total as well, while the OpenMetrics ones keep requests.
    if (f.type == MetricType::Counter) name += "_total";
    if (f.type == MetricType::Info) {
      name += "_info";
      type = "gauge";
    }
    page.prometheusText += fmt::format("# HELP {} {}\n# TYPE {} {}\n", name, Escaped(f.help, false), name, type);
    page.prometheusText += f.samples;
  }
  // OpenMetrics requires this end mark; it is written even when there are no families, and the
  // older format goes without it.
  page.openMetrics += "# EOF\n";
  families_.clear();
  return page;
}

}  // namespace bc::framework::metrics
