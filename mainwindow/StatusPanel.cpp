#include "mainwindow/StatusPanel.h"

#include <QEvent>

StatusPanel::StatusPanel(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("floadtxt"));
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAlignment(Qt::AlignCenter);
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  setStyleSheet(QStringLiteral(
      "#floadtxt { background: #fffbe6; border: 1px solid #c9a227; padding: 12px; color: #333; }"));
  if (parent) parent->installEventFilter(this);
  hide();
}

void StatusPanel::showText(const QString& text) {
  setText(text);
  placeInParent();
  raise();
  show();
}

void StatusPanel::hideBox() {
  hide();
}

bool StatusPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) placeInParent();
  return QLabel::eventFilter(watched, event);
}

void StatusPanel::placeInParent() {
  const QWidget* p = parentWidget();
  if (!p) return;
  const int w = std::min(420, p->width() - 20);
  const int h = std::max(60, heightForWidth(w));
  setGeometry((p->width() - w) / 2, (p->height() - h) / 2, w, h);
}
