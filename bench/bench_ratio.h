#pragma once
// Runs the registered benchmarks and then prints each measured ratio beside its
// goal, so a result is always read against a baseline from the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Ratio {
  std::string label;
  std::vector<std::string> numerator;    // benchmark names whose times are added
  std::vector<std::string> denominator;
  double goal;                           // the ratio must stay at or below this; 0: shown for reference
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto sum = [&](const std::vector<std::string>& names, bool& ok) {
    double t = 0;
    for (const auto& n : names) {
      auto it = reporter.times.find(n);
      if (it == reporter.times.end()) ok = false;
      else t += it->second;
    }
    return t;
  };
  std::printf("\n%-60s %10s %10s %s\n", "ratio", "measured", "goal", "");
  for (const auto& r : ratios) {
    bool ok = true;
    double num = sum(r.numerator, ok), den = sum(r.denominator, ok);
    if (!ok || den <= 0) {
      std::printf("%-60s %10s %10.2f not measured (filtered out)\n", r.label.c_str(), "-", r.goal);
      continue;
    }
    double ratio = num / den;
    if (r.goal <= 0) std::printf("%-60s %10.2f %10s reference\n", r.label.c_str(), ratio, "-");
    else std::printf("%-60s %10.2f %10.2f %s\n", r.label.c_str(), ratio, r.goal, ratio <= r.goal ? "met" : "MISSED");
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
