#pragma once

#include <QString>
#include <vector>

// Clocks, medians and memory figures the benchmarks print.
namespace bench {

// CLOCK_MONOTONIC in nanoseconds: one clock for every process of the machine, so a parent
// and its child can compare their readings.
qint64 monotonicNs();
double msSince(qint64 startNs);
double median(std::vector<double> values);
double ratio(double a, double b);

// getrusage(RUSAGE_SELF).ru_maxrss, in KiB.
long peakRssKb();
// This process's resident size now (VmRSS), in KiB.
long currentRssKb();
// This process's proportional set size now (Pss of smaps_rollup), in KiB: each page it shares with
// other processes counted as its share. Summed over processes, the memory they take together; a
// sum of resident sizes counts a library page once for every process that maps it.
long currentPssKb();

// The browser's helper processes (QtWebEngineProcess) below this process: their number and the
// sums of their current and peak resident sizes (VmRSS, VmHWM) and of their proportional set
// sizes, in KiB.
struct HelperMemory {
  int processes = 0;
  long rssKb = 0;
  long peakKb = 0;
  long pssKb = 0;
};
HelperMemory browserHelperMemory();

// The browser's environment for running as root without a GPU, and the offscreen platform when
// no display is set. Call before QApplication.
void prepareEnvironment();

}  // namespace bench
