#pragma once

#include <QString>
#include <vector>

// Start-up time to a window shown, each start a fresh child process of this benchmark run in a
// prepared client folder: from just before the parent starts it to the window exposed.
namespace startupbench {

struct StartupFigures {
  std::vector<double> toShownMs;  // process start to window exposed
  std::vector<double> toMainMs;   // process start to main() (loading and linking)
  std::vector<double> peakKb;     // the child's ru_maxrss once the window is shown
  QString error;
};

StartupFigures measureStartup(const QString& mode, const QString& folder, int rounds);

}  // namespace startupbench
