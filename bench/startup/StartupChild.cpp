#include "bench/startup/StartupChild.h"

#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <memory>

#include "app/ClientApp.h"
#include "app/SignInWiring.h"
#include "bench/support/Figures.h"
#include "common/ClientSettings.h"
#include "common/CodePage.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "startup/fload.h"

namespace startupbench {

namespace {

bool waitExposed(QWidget& w) {
  return common::wait::ok(common::wait::until(
      [&w] { return w.isVisible() && w.windowHandle() && w.windowHandle()->isExposed(); }, 30000,
      1));
}

}  // namespace

int runChild(const QString& mode, qint64 mainNs) {
  // As app/main.cpp sets them up.
  const ClientSettings& settings = ClientSettings::current();
  common::codepage::setName(settings.codePage());
  common::dialogs::setProgramTitle(settings.programTitle());
  common::dialogs::DialogCapture capture;  // a message box would block the run

  QWidget* shown = nullptr;
  std::unique_ptr<QWidget> bare;
  std::unique_ptr<SignInWiring> wiring;
  std::unique_ptr<ClientApp> client;
  if (mode == QLatin1String("bare")) {
    bare = std::make_unique<QWidget>();
    bare->resize(400, 300);
    bare->show();
    shown = bare.get();
  } else if (mode == QLatin1String("login")) {
    wiring = std::make_unique<SignInWiring>();
    wiring->loginWindow().show();
    shown = &wiring->loginWindow();
  } else if (mode == QLatin1String("client")) {
    client = std::make_unique<ClientApp>();
    client->start();
    shown = &client->loginWindow();
  } else {
    std::fprintf(stderr, "unknown child mode %s\n", qPrintable(mode));
    return 2;
  }
  if (!waitExposed(*shown)) {
    std::fprintf(stderr, "window not shown within 30 s\n");
    return 1;
  }
  const qint64 shownNs = bench::monotonicNs();
  std::printf("main_ns=%lld shown_ns=%lld peak_kb=%ld\n", static_cast<long long>(mainNs),
              static_cast<long long>(shownNs), bench::peakRssKb());
  const QString messages = capture.takeMessages();
  if (!messages.isEmpty()) std::fprintf(stderr, "messages: %s\n", qPrintable(messages));
  std::fflush(stdout);
  return 0;
}

}  // namespace startupbench
