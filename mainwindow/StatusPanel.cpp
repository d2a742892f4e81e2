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
  // Raising the panel restacks it over the browser view and repaints the view below it; a panel
  // already shown on top only repaints its own text (the rank update writes one line a page).
  if (!isVisible() || !onTop()) raise();
  show();
}

bool StatusPanel::onTop() const {
  const QWidget* p = parentWidget();
  if (!p) return true;
  const QObjectList& siblings = p->children();  // stacking order, lowest first
  for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
    const auto* w = qobject_cast<const QWidget*>(*it);
    if (w && !w->isWindow()) return w == this;
  }
  return true;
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
