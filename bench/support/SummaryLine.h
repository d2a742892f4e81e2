#pragma once

#include <cstdio>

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

}  // namespace bench
