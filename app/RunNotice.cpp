#include "app/RunNotice.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>

#include "common/Logging.h"

RunNotice::RunNotice(QLabel& statusLine, QWidget& window, QObject* parent)
    : QObject(parent), statusLine_(statusLine), window_(window) {}

RunNotice::~RunNotice() {
  delete tray_;
}

bool RunNotice::trayAvailable() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

QSystemTrayIcon* RunNotice::tray() {
  if (tray_ || !trayAvailable()) return tray_;
  QIcon icon = window_.windowIcon();
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
  tray_ = new QSystemTrayIcon(icon);
  tray_->setToolTip(window_.windowTitle());
  connect(tray_, &QSystemTrayIcon::activated, this, [this] { emit restoreRequested(); });
  tray_->show();
  return tray_;
}

void RunNotice::report(const QString& title, const QString& line, const QStringList& details) {
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("MM-dd HH:mm"));
  statusLine_.setText(QStringLiteral("%1 %2：%3").arg(stamp, title, line));
  qCInfo(lcWalker).noquote() << title << line;
  if (QSystemTrayIcon* icon = tray()) {
    QStringList body{line};
    body << details;
    icon->showMessage(title, body.join(QLatin1Char('\n')), QSystemTrayIcon::Information);
    ++messages_;
  }
}
