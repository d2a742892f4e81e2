#include "mainwindow/StatusPanel.h"

#include <QApplication>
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
  waiting_.setSingleShot(true);
  connect(&waiting_, &QTimer::timeout, this, &StatusPanel::showLatest);
  hide();
}

void StatusPanel::showText(const QString& text) {
  latest_ = text;
  const qint64 since = lastShown_.isValid() ? lastShown_.elapsed() : repaintMs_;
  if (!isVisible() || since >= repaintMs_) {
    showLatest();
    return;
  }
  if (!waiting_.isActive()) {
    waiting_.start(int(repaintMs_ - since));
    // While a text waits, a window that opens (a message box) shows it first.
    qApp->installEventFilter(this);
  }
}

void StatusPanel::showLatest() {
  waiting_.stop();
  qApp->removeEventFilter(this);
  setText(latest_);
  placeInParent();
  // Raising the panel restacks it over the browser view and repaints the view below it; a panel
  // already shown on top only repaints its own text.
  if (!isVisible() || !onTop()) raise();
  show();
  lastShown_.start();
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
  waiting_.stop();
  qApp->removeEventFilter(this);
  hide();
}

bool StatusPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && waiting_.isActive() && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->isWindow() && watched != window())
    showLatest();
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
