#include "mainwindow/ProgressView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "common/Named.h"

ProgressView::ProgressView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("lprogress"));
  lprogressbar = named(new QProgressBar(this), "lprogressbar");
  lprogressbar->setRange(0, 100);
  lprogresstext = named(new QLabel(this), "lprogresstext");
  lprogresstext->setTextFormat(Qt::PlainText);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lprogressbar, 1);
  layout->addWidget(lprogresstext);
  // The elapsed time moves on while one step takes long (a slow page).
  tick_ = new QTimer(this);
  tick_->setInterval(1000);
  connect(tick_, &QTimer::timeout, this, [this] {
    if (running_) show(clock_.at(done_));
  });
  setVisible(false);
}

void ProgressView::show(const history::ProgressFigures& f) {
  lprogressbar->setValue(f.percent());
  lprogresstext->setText(f.text());
}

void ProgressView::begin(int total) {
  clock_.start(total);
  done_ = 0;
  running_ = true;
  show(clock_.at(0));
  setVisible(true);
  tick_->start();
}

void ProgressView::advance(int done) {
  done_ = done;
  show(clock_.at(done));
}

void ProgressView::finish(bool stopped) {
  tick_->stop();
  running_ = false;
  history::ProgressFigures f = clock_.at(stopped ? done_ : clock_.total());
  f.remainingMs = -1;
  show(f);
  if (stopped) lprogresstext->setText(lprogresstext->text() + QStringLiteral("  已停止"));
  // The operation is over: the line would otherwise stand on every tab until the next run.
  setVisible(false);
}
