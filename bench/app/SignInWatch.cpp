#include "bench/app/SignInWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "bench/support/Figures.h"
#include "database/ServiceDatabase.h"

SignInWatch::SignInWatch(ServiceDatabase& db, QWidget& statusPanel, QWidget& mainWindow)
    : db_(db), statusPanel_(statusPanel), main_(mainWindow) {
  QCoreApplication::instance()->installEventFilter(this);
}

void SignInWatch::press() {
  connectedMs = shownMs = exposedMs = paintedMs = -1;
  pressNs_ = bench::monotonicNs();
}

bool SignInWatch::eventFilter(QObject* watched, QEvent* event) {
  if (pressNs_ == 0) return false;
  const double ms = bench::msSince(pressNs_);
  switch (event->type()) {
    case QEvent::Hide:
      if (watched == &statusPanel_ && connectedMs < 0 && db_.isOpen()) connectedMs = ms;
      break;
    case QEvent::Show:
      if (watched == &main_ && shownMs < 0) shownMs = ms;
      break;
    case QEvent::Expose:
      // Seen before the window handles it; isExposed() tells the state the event brings.
      if (exposedMs < 0 && main_.windowHandle() && watched == main_.windowHandle()) exposedMs = ms;
      break;
    case QEvent::Paint:
      if (watched == &main_ && paintedMs < 0) paintedMs = ms;
      break;
    default:
      break;
  }
  return false;
}
