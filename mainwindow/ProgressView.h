#pragma once

#include <QWidget>

#include "history/Progress.h"

class QLabel;
class QProgressBar;
class QTimer;

// The progress line of a long run: a bar with "n / N", the time spent and the estimate of the
// time left. In view only while a run goes on; its last figures (100%, or where it was stopped)
// stay readable in the hidden widget.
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
