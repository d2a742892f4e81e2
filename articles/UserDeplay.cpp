#include "articles/UserDeplay.h"

#include "common/Named.h"
#include "common/Wait.h"

UserDeplay::UserDeplay(QWidget* parent) : QWidget(parent), deplay_timer(new QTimer(this)) {
  setObjectName(QStringLiteral("userdeplay"));
  named(deplay_timer, "deplay_timer");
  deplay_timer->setInterval(kTickMs);
  connect(deplay_timer, &QTimer::timeout, this, &UserDeplay::tick);
  deplay_timer->start();
  setFixedSize(0, 0);
}

void UserDeplay::tick() {
  ++ticks_;
  ++counter_;
  if (counter_ > kWrapAt) counter_ = 0;
}

qint16 UserDeplay::deplay(qint16& deplay_get) {
  if (counter_ > kWrapAt) counter_ = 0;
  const quint64 start = ticks_;
  const quint64 need = quint64(qMax<qint16>(0, deplay_get)) + 1;
  // Bounded by the ticks it needs (and a margin) so that a stopped timer cannot hang the caller.
  const int bound = int(need + 2) * qMax(1, deplay_timer->interval()) * 2;
  common::wait::until([&] { return ticks_ - start >= need; }, bound);
  return 0;
}
