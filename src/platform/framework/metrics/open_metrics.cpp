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
  const auto b = static_cast<unsigned char>(s[0]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || n > s.size() || (n == 2 && b < 0xC2)) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) >> 6) != 2) return 0;
  return n;
}

// HELP text and label values: backslash, quote and newline escaped; bytes that
// are not UTF-8 (a route a script made up) become U+FFFD, which scrapers accept.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const size_t n = Utf8Length(text.substr(i));
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '"') out += "\\\"";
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
  if (std::find(seen_.begin(), seen_.end(), name) != seen_.end())
    throw std::invalid_argument(fmt::format("metric family \"{}\" is written twice", name));
  seen_.emplace_back(name);
  family_ = name;
  type_ = type;
  open_ = true;
  out_ += fmt::format("# TYPE {} {}\n", name, TypeName(type));
  if (!unit.empty()) out_ += fmt::format("# UNIT {} {}\n", name, unit);
  out_ += fmt::format("# HELP {} {}\n", name, Escaped(help));
}

void OpenMetricsText::NeedFamily(bool histogram, const char* what) const {
  if (!open_) throw std::invalid_argument(fmt::format("metric {} written before any family", what));
  if ((type_ == MetricType::Histogram) != histogram)
    throw std::invalid_argument(
        fmt::format("metric {} written into the {} family \"{}\"", what, TypeName(type_), family_));
}

void OpenMetricsText::Sample(std::string_view suffix, const Labels& labels, std::string_view extraName,
                             const std::string& extraValue, double value) {
  out_ += family_;
  out_ += suffix;
  if (!labels.empty() || !extraName.empty()) {
    out_ += '{';
    bool first = true;
    auto label = [&](std::string_view name, std::string_view v) {
      if (!first) out_ += ',';
      first = false;
      out_ += name;
      out_ += "=\"";
      out_ += Escaped(v);
      out_ += '"';
    };
    for (const auto& [name, v] : labels) {
      CheckName(name, false, "label");
      if (name == "le" || name == extraName)
        throw std::invalid_argument(fmt::format("metric label \"{}\" of \"{}\" is reserved", name, family_));
      label(name, v);
    }
    if (!extraName.empty()) label(extraName, extraValue);
    out_ += '}';
  }
  out_ += ' ';
  out_ += MetricNumber(value);
  out_ += '\n';
}

void OpenMetricsText::Value(const Labels& labels, double value) {
  NeedFamily(false, "value");
  if (type_ == MetricType::Counter && !(value >= 0))
    throw std::invalid_argument(fmt::format("counter \"{}\" cannot be {}", family_, MetricNumber(value)));
  switch (type_) {
    case MetricType::Counter: return Sample("_total", labels, {}, {}, value);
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
    if (!(b.le > le) || std::isinf(b.le) || b.count < below || b.count > count)
      throw std::invalid_argument(fmt::format("histogram \"{}\": bucket le={} count={} out of order", family_,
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

std::string OpenMetricsText::Take() {
  std::string page = std::move(out_);
  page += "# EOF\n";
  out_.clear();
  seen_.clear();
  open_ = false;
  return page;
}

}  // namespace bc::framework::metrics
