#pragma once

#include <QWidget>

#include "history/Progress.h"

class QLabel;
class QProgressBar;
class QTimer;

// The progress line of a long run: a bar with "n / N", the time spent and the estimate of the
// time left. Hidden until a run begins; it stays in view after the run, at 100% or where it
// was stopped, until the next run begins.
class ProgressView : public QWidget, public history::ProgressSink {
  Q_OBJECT
 public:
  explicit ProgressView(QWidget* parent = nullptr);

  void begin(int total) override;
  void advance(int done) override;
  void finish(bool stopped) override;

  QProgressBar* lprogressbar;
  QLabel* lprogresstext;

 private:
  void show(const history::ProgressFigures& figures);

  history::ProgressClock clock_;
  int done_ = 0;
  bool running_ = false;
  QTimer* tick_;
};
