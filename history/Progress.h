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

// One run's reports to an optional sink: begins at once, and ends as stopped unless the run
// reached its total (a return or an exception in between leaves the bar where it was).
class ProgressRun {
 public:
  ProgressRun(ProgressSink* sink, int total) : sink_(sink), total_(total) {
    if (sink_) sink_->begin(total);
  }
  ~ProgressRun() {
    if (sink_) sink_->finish(done_ < total_);
  }
  ProgressRun(const ProgressRun&) = delete;
  ProgressRun& operator=(const ProgressRun&) = delete;
  void advance(int done) {
    done_ = done;
    if (sink_) sink_->advance(done);
  }

 private:
  ProgressSink* sink_;
  int total_;
  int done_ = 0;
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
