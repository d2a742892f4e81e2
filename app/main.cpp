#include <QApplication>
#include <QTextStream>
#include <QTimer>
#include <memory>

#include "app/ClientApp.h"
#include "app/HeadlessRun.h"
#include "browser/EngineCheck.h"
#include "browser/EngineDefaults.h"
#include "common/ClientSettings.h"
#include "common/CodePage.h"
#include "common/Logging.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/QtTranslations.h"

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const bool headless = HeadlessRun::requested(arguments);
  // With no window to show (a system timer has no display), the browser renders offscreen.
  if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  browser::applyEngineDefaults();
  QApplication app(argc, argv);
  // Without the files Qt's dialogs stay English; the log says why.
  if (const QStringList missing = common::translations::installQtChinese(app); !missing.isEmpty())
    qWarning("Qt's Chinese translations not found: %s",
             qPrintable(missing.join(QStringLiteral(", "))));
  const ClientSettings& settings = ClientSettings::current();
  common::codepage::setName(settings.codePage());
  common::dialogs::setProgramTitle(settings.programTitle());
  common::logging::applyRules(settings.value(QStringLiteral("log_rules")));

  // seo-client --check-engines: whether each engine's results pages are still read, no window.
  if (QCoreApplication::arguments().contains(QStringLiteral("--check-engines"))) {
    QTextStream out(stdout);
    return browser::printEngineChecks(settings, out) ? 0 : 1;
  }

  ClientApp client;
  std::unique_ptr<HeadlessRun> run;
  if (headless) {
    run = std::make_unique<HeadlessRun>(client);
    QTimer::singleShot(0, run.get(), &HeadlessRun::start);
  } else {
    // Start inside the event loop: a request to end the program that arrives while a start-up
    // message box is open must end the loop that follows, not one that has not begun yet.
    QTimer::singleShot(0, &client, &ClientApp::start);
  }
  return app.exec();
}
