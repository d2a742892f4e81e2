#pragma once

#include <QElapsedTimer>
#include <QString>

namespace history {

// Figures of a long run: n of N steps done, the time spent, and an estimate of the time left
// from the average step so far (none before the first step ends).
struct ProgressFigures {
  int done = 0;
  int total = 0;
  qint64 elapsedMs = 0;
  qint64 remainingMs = -1;  // -1: not known yet
  int percent() const;
  // "n / N  已用 m:ss  剩余约 m:ss" (the estimate part once it is known).
  QString text() const;
};

ProgressFigures progressFigures(int done, int total, qint64 elapsedMs);
// "m:ss", or "h:mm:ss" from one hour on.
QString durationText(qint64 ms);

// Where a long run reports how far it has got. Optional for every run: they hold a pointer
// that may be null.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void begin(int total) = 0;
  virtual void advance(int done) = 0;
  // stopped: the run ended early and the bar stays where it was.
  virtual void finish(bool stopped) = 0;
};

// Keeps the clock of a run and turns steps into figures.
class ProgressClock {
 public:
  void start(int total);
  ProgressFigures at(int done) const;
  int total() const { return total_; }

 private:
  QElapsedTimer timer_;
  int total_ = 0;
};

}  // namespace history
