#pragma once

#include <QLabel>

#include "common/StatusBox.h"

// The status panel floadtxt: a framed text over the middle of its window that a long operation
// fills with what it is doing.
class StatusPanel : public QLabel, public StatusBox {
  Q_OBJECT
 public:
  explicit StatusPanel(QWidget* parent);

  void showText(const QString& text) override;
  void hideBox() override;
  QString text() const override { return QLabel::text(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeInParent();
  bool onTop() const;  // no other child of the parent lies above the panel
};
