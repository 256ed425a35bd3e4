#pragma once
// Runs the registered benchmarks and then prints each measured ratio beside its
// goal, so a result is always read against a baseline from the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Ratio {
  std::string label;
  std::vector<std::string> numerator;    // benchmark names whose times are added
  std::vector<std::string> denominator;
  double goal;                           // the ratio must stay at or below this; 0: shown for reference
  bool atLeast = false;                  // the goal is a floor instead
};

inline bool GoalMet(double measured, double goal, bool atLeast) {
  return atLeast ? measured >= goal : measured <= goal;
}

// Adds one ratio to the file named by BOARDCORE_BENCH_SUMMARY, when set, so
// `make bench` can end with the ratios of every program in one table. A tab
// separated line: program, ratio, measured, goal, verdict. measured < 0: not measured.
inline void AppendSummary(const char* program, const std::string& label, double measured, double goal, bool atLeast) {
  const char* path = std::getenv("BOARDCORE_BENCH_SUMMARY");
  if (!path || !*path) return;
  std::FILE* f = std::fopen(path, "a");
  if (!f) return;
  const char* base = program;
  for (const char* c = program; *c; ++c)
    if (*c == '/') base = c + 1;
  char goalText[32] = "-";
  if (goal > 0) std::snprintf(goalText, sizeof goalText, "%s%.3g", atLeast ? ">=" : "<=", goal);
  if (measured < 0)
    std::fprintf(f, "%s\t%s\t-\t%s\tnot measured\n", base, label.c_str(), goalText);
  else
    std::fprintf(f, "%s\t%s\t%.3f\t%s\t%s\n", base, label.c_str(), measured, goalText,
                 goal <= 0 ? "reference" : GoalMet(measured, goal, atLeast) ? "met" : "MISSED");
  std::fclose(f);
}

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
      AppendSummary(argv[0], r.label, -1, r.goal, r.atLeast);
      continue;
    }
    double ratio = num / den;
    AppendSummary(argv[0], r.label, ratio, r.goal, r.atLeast);
    if (r.goal <= 0) std::printf("%-60s %10.2f %10s reference\n", r.label.c_str(), ratio, "-");
    else
      std::printf("%-60s %10.2f %8s%.2f %s\n", r.label.c_str(), ratio, r.atLeast ? ">=" : "<=", r.goal,
                  GoalMet(ratio, r.goal, r.atLeast) ? "met" : "MISSED");
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
