#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

// One row of the table that scripts/run-benchmarks.sh prints after all benchmarks: a line that
// starts with "figure|" and holds the figure's name, its measured value and its goal.
namespace bench {

inline void printSummaryLine(const char* figure, const char* value, const char* goal) {
  std::printf("figure|%s|%s|%s\n", figure, value, goal);
  std::fflush(stdout);
}

inline void printSummaryRatio(const char* figure, double ratio, const char* goal) {
  char value[32];
  std::snprintf(value, sizeof value, "%.2f", ratio);
  printSummaryLine(figure, value, goal);
}

// The fewest rounds behind a figure that lies near its goal.
inline constexpr int kSpreadRounds = 7;

// A figure whose rounds scatter around its goal: the median of the rounds' ratios, with their
// spread (lowest to highest) and their number beside it.
inline void printSummarySpread(const char* figure, std::vector<double> ratios, const char* goal) {
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  const size_t n = ratios.size();
  const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  char value[64];
  std::snprintf(value, sizeof value, "%.2f (%.2f-%.2f, %zu rounds)", median, ratios.front(),
                ratios.back(), n);
  printSummaryLine(figure, value, goal);
}

}  // namespace bench
