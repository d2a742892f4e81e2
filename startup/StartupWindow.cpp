/*
 * Runs the start-up sequence while hidden. When another running copy is found, it tells the user
 * and asks that copy to close, then listens for later copies itself. If a setdomain.ini marker is
 * found in the current directory, the marker is deleted before the component check, so one marker
 * gives one check. The sequence ends by emitting showLogin.
 */
#include "startup/StartupWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "common/widgets/Dialogs.h"

StartupWindow::StartupWindow(const QString& program, QWidget* parent)
    : QWidget(parent), runningCopy_(program) {
  setObjectName(QStringLiteral("floadini"));
  connect(&runningCopy_, &RunningCopy::closeRequested, this, &StartupWindow::closeRequested);
}

void StartupWindow::load() {
  // A null places value means the build's own places, worked out only when the check runs.
  run(nullptr);
}

void StartupWindow::load(const ComponentPlaces& places) {
  run(&places);
}

void StartupWindow::run(const ComponentPlaces* places) {
  hide();
  // The user reads the message first; the running copy is asked to close once it is confirmed.
  if (runningCopy_.findRunningCopy()) {
    common::dialogs::showMessage(QStringLiteral("程序初始化错误，请重新启动"));
    runningCopy_.askRunningCopyToClose();
  }
  runningCopy_.listen();

  const QString marker = findCaseBlind(QDir::currentPath(), QStringLiteral("setdomain.ini"));
  if (marker.size() > 1) {
    QFile::remove(marker);
    const auto result = CheckRuntimeComponents(places ? *places : ComponentPlaces::forThisBuild(),
                                               [] { QCoreApplication::processEvents(); });
    if (!result.message.isEmpty()) common::dialogs::showMessage(result.message);
  }
  emit showLogin();
  QCoreApplication::processEvents();
}
