#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include "common/StatusBox.h"

// The status panel floadtxt: a framed text over the middle of its window that a long operation
// fills with what it is doing.
//
// A text change over the browser views makes the window composite them again (about 6 ms a change
// with a software-rendered view, more than a result page takes to load), so a shown panel takes at
// most one new text per kRepaintMs: a text that comes sooner waits, and only the latest waiting one
// is shown. The panel's first text, a text after hideBox(), and a waiting text when another window
// (a message box) opens are shown at once. text() is always the latest text given.
class StatusPanel : public QLabel, public StatusBox {
  Q_OBJECT
 public:
  static constexpr int kRepaintMs = 100;

  explicit StatusPanel(QWidget* parent);

  void showText(const QString& text) override;
  void hideBox() override;
  QString text() const override { return latest_; }

  // The shortest time between two shown texts (kRepaintMs unless changed).
  void setRepaintInterval(int ms) { repaintMs_ = ms; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showLatest();
  void placeInParent();
  bool onTop() const;  // no other child of the parent lies above the panel

  QString latest_;
  QElapsedTimer lastShown_;
  QTimer waiting_;  // single shot: shows latest_ when the interval is over
  int repaintMs_ = kRepaintMs;
};
