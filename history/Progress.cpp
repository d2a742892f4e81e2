/*
 * Turns a run's step count, total and elapsed time into figures and display text. progressFigures
 * clamps the inputs and estimates the time left, and ProgressClock feeds it the time measured
 * since start().
 */
#include "history/Progress.h"

#include <algorithm>

namespace history {

int ProgressFigures::percent() const {
  if (total <= 0) return 0;
  // Widened to 64 bits so that done * 100 cannot overflow; for example, 7 of 9 gives 700 / 9 = 77.
  return int(std::clamp<qint64>(qint64(done) * 100 / total, 0, 100));
}

QString durationText(qint64 ms) {
  // Rounds to the nearest second: 1499 ms gives 1 and 1500 gives 2. Negative input shows as 0:00.
  const qint64 seconds = std::max<qint64>(0, (ms + 500) / 1000);
  const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h > 0)
    return QStringLiteral("%1:%2:%3")
        .arg(h)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString ProgressFigures::text() const {
  QString t = QStringLiteral("%1 / %2  已用 %3").arg(done).arg(total).arg(durationText(elapsedMs));
  if (remainingMs >= 0) t += QStringLiteral("  剩余约 ") + durationText(remainingMs);
  return t;
}

ProgressFigures progressFigures(int done, int total, qint64 elapsedMs) {
  ProgressFigures f;
  f.total = std::max(0, total);
  f.done = std::clamp(done, 0, f.total);
  f.elapsedMs = std::max<qint64>(0, elapsedMs);
  // The average step time multiplied by the steps left: 30000 ms for 3 of 10 gives 30000 * 7 / 3 =
  // 70000 ms. With done 0 the estimate stays at -1.
  if (f.done > 0) f.remainingMs = f.elapsedMs * (f.total - f.done) / f.done;
  return f;
}

void ProgressClock::start(int total) {
  total_ = total;
  timer_.start();
}

ProgressFigures ProgressClock::at(int done) const {
  return progressFigures(done, total_, timer_.isValid() ? timer_.elapsed() : 0);
}

}  // namespace history
