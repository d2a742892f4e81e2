#include "startup/StartupWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "common/Dialogs.h"

StartupWindow::StartupWindow(const QString& program, QWidget* parent)
    : QWidget(parent), runningCopy_(program) {
  setObjectName(QStringLiteral("floadini"));
  connect(&runningCopy_, &RunningCopy::closeRequested, this, &StartupWindow::closeRequested);
}

void StartupWindow::load(const ComponentPlaces& places) {
  hide();
  if (runningCopy_.askRunningCopyToClose())
    dialogs::showMessage(QStringLiteral("程序初始化错误，请重新启动"));
  runningCopy_.listen();

  const QString marker = findCaseBlind(QDir::currentPath(), QStringLiteral("setdomain.ini"));
  if (marker.size() > 1) {
    QFile::remove(marker);
    const auto result = CheckRuntimeComponents(places, [] { QCoreApplication::processEvents(); });
    if (!result.message.isEmpty()) dialogs::showMessage(result.message);
  }
  emit showLogin();
  QCoreApplication::processEvents();
}
