// Sign-in to the main window through the client's composition (ClientApp) against seo-service,
// beside the connection time of the same sign-in; peak memory as the main window is shown (before
// its first activation starts the browser), once it stands with the translator page loaded, and
// of a bare QApplication with an empty QMainWindow in this same program (the floor); then every
// browser view used once, tab by tab (bench/app/EveryView.h), with the memory after each step and
// once all are used (the client's resident size now, its peak beside it); the browser views, when
// each appears and whether it still holds a renderer. Run:
//   xvfb-run -a build/bench/app/bench_app [rounds] [sqlite|postgres]
//   xvfb-run -a build/bench/app/bench_app --floor      (the floor alone)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "account/AccountPage.h"
#include "app/ClientApp.h"
#include "articles/ArticlePage.h"
#include "bench/app/EveryView.h"
#include "bench/app/SignInWatch.h"
#include "bench/app/ViewCensus.h"
#include "bench/support/ClientFolder.h"
#include "bench/support/Figures.h"
#include "bench/support/ServiceProcess.h"
#include "bench/support/SummaryLine.h"
#include "common/CodePage.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "mainwindow/Fdomain.h"
#include "startup/fload.h"

namespace {

using bench::median;
using bench::ratio;

bool exposed(QWidget& w) {
  return w.isVisible() && w.windowHandle() && w.windowHandle()->isExposed();
}

void printMemory(const char* moment) {
  const bench::HelperMemory helpers = bench::browserHelperMemory();
  std::printf(
      "  %-34s client %7.1f MiB (now %7.1f); %d browser helper processes: %7.1f MiB now, %7.1f "
      "MiB peak\n",
      moment, bench::peakRssKb() / 1024.0, bench::currentRssKb() / 1024.0, helpers.processes,
      helpers.rssKb / 1024.0, helpers.peakKb / 1024.0);
}

// Prints the memory line once, at the window's first show event: the window is built and about to
// be shown, its first activation (which starts the browser) has not run yet.
class FirstShowMemory : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !done_) {
      done_ = true;
      printMemory("main window shown, not activated");
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool done_ = false;
};

// The floor: this program's libraries, a QApplication and an empty QMainWindow, shown and
// painted. Prints "floor <peak KiB>".
int runFloor(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(1000, 700);
  window.show();
  common::wait::until([&] { return exposed(window); }, 30000);
  common::wait::forMs(1000);
  // VmHWM, not ru_maxrss: the latter keeps the peak of the parent that forked this process.
  QFile status(QStringLiteral("/proc/self/status"));
  long kb = -1;
  if (status.open(QIODevice::ReadOnly))
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmHWM:")) kb = line.mid(6).trimmed().split(' ').value(0).toLong();
  std::printf("floor %ld\n", kb);
  return 0;
}

// The floor measured in a process of its own; -1 when it could not be run.
long floorKb() {
  QProcess floor;
  floor.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--floor")});
  if (!floor.waitForFinished(60000)) {
    floor.kill();
    floor.waitForFinished(5000);
    return -1;
  }
  for (const QByteArray& line : floor.readAllStandardOutput().split('\n'))
    if (line.startsWith("floor ")) return line.mid(6).trimmed().toLong();
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const qint64 mainNs = bench::monotonicNs();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // in step with the browser's own lines on stderr
  bench::prepareEnvironment();
  if (argc > 1 && QByteArray(argv[1]) == "--floor") return runFloor(argc, argv);
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const QString backend = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("sqlite");

  QTemporaryDir folder;
  bench::ServiceProcess service;
  QString why;
  if (!service.start(backend, folder.path(), &why)) {
    std::printf("bench_app: %s not measured: %s\n", qPrintable(backend), qPrintable(why));
    return backend == QLatin1String("sqlite") ? 1 : 0;
  }
  // The client reads its files from the current folder, as the demo runs it.
  bench::writeClientFolder(folder.path(), service.port());
  QDir::setCurrent(folder.path());
  ClientSettings::setCurrent(bench::standInSettings(service.port()));
  common::codepage::setName(ClientSettings::current().codePage());
  common::dialogs::setProgramTitle(ClientSettings::current().programTitle());
  common::dialogs::DialogCapture capture;  // a message box would block the run

  ViewCensus census(mainNs);
  std::printf("bench_app: %s backend, %d re-login rounds, medians in ms\n\n", qPrintable(backend),
              rounds);
  std::printf("peak memory (ru_maxrss of the client; browser helpers from /proc)\n");
  census.sample(QStringLiteral("before ClientApp"));
  const qint64 constructNs = bench::monotonicNs();
  ClientApp client;
  const double constructMs = bench::msSince(constructNs);
  census.sample(QStringLiteral("ClientApp constructed"));
  printMemory("ClientApp constructed");

  fload& login = client.loginWindow();
  Fdomain& mainWindow = client.mainWindow();
  auto* translator = client.mainWindow().findChild<QWebEngineView*>(QStringLiteral("lwebtran"));
  bool translatorLoaded = false;
  double firstActivatedMs = -1, translatorMs = -1;
  qint64 firstPressNs = 0;
  QObject::connect(&mainWindow, &Fdomain::firstActivated, &app,
                   [&] { firstActivatedMs = bench::msSince(firstPressNs); });
  QObject::connect(translator, &QWebEngineView::loadFinished, &app, [&](bool) {
    if (translatorLoaded) return;
    translatorLoaded = true;
    translatorMs = bench::msSince(firstPressNs);
  });
  SignInWatch watch(client.database(), *login.floadtxt, mainWindow);
  FirstShowMemory firstShow;
  mainWindow.installEventFilter(&firstShow);

  client.start();
  common::wait::until([&] { return exposed(login); }, 30000);
  census.sample(QStringLiteral("login window shown"));
  printMemory("login window shown");

  std::vector<double> connected, shown, painted;
  double first[4] = {-1, -1, -1, -1};
  for (int round = 0; round <= rounds; ++round) {
    if (round > 0) {
      // The re-login button's path; the next press connects anew, as at a program start.
      emit client.accountPage().reloginRequested();
      client.database().close();
      common::wait::until([&] { return exposed(login) && !mainWindow.isVisible(); }, 30000);
    }
    login.lname->setText(QStringLiteral("demo1234"));
    login.lpass->setText(QStringLiteral("demo1234"));
    watch.press();
    if (round == 0) firstPressNs = bench::monotonicNs();
    login.llogin->click();  // signs in synchronously; the main window is shown from signedIn
    common::wait::until([&] { return watch.paintedMs >= 0 && watch.exposedMs >= 0; }, 30000, 1);
    const QString messages = capture.takeMessages();
    if (watch.connectedMs < 0 || watch.shownMs < 0) {
      std::printf("  sign-in failed: %s\n", qPrintable(messages));
      return 1;
    }
    if (round == 0) {
      first[0] = watch.connectedMs;
      first[1] = watch.shownMs;
      first[2] = watch.exposedMs;
      first[3] = watch.paintedMs;
      census.sample(QStringLiteral("main window shown"));
      printMemory("main window painted");
      common::wait::until([&] { return translatorLoaded; }, 30000);
      common::wait::forMs(1000);  // pages that the first activation started settle
      census.sample(QStringLiteral("first activation, translator loaded"));
      printMemory("main window stands");
      {
        const bench::HelperMemory helpers = bench::browserHelperMemory();
        const double clientMb = bench::peakRssKb() / 1024.0, rest = helpers.rssKb / 1024.0;
        char value[96];
        std::snprintf(value, sizeof value, "%.0f MiB (client %.0f + %d helpers %.0f)",
                      clientMb + rest, clientMb, helpers.processes, rest);
        const QByteArray figure =
            "client plus browser helpers, main window standing (" + backend.toLatin1() + ")";
        bench::printSummaryLine(figure.constData(), value, "<= 300 MiB");
      }
      continue;
    }
    connected.push_back(watch.connectedMs);
    shown.push_back(watch.shownMs);
    painted.push_back(watch.paintedMs);
  }
  census.sample(QStringLiteral("after re-logins"));

  std::printf("\nevery view used, tab by tab (each step its button's work)\n");
  const std::vector<ViewStep> steps =
      useEveryView(client, service.port(), capture, [&](const QString& name) {
        census.sample(name);
        printMemory(qPrintable(name));
      });
  for (const ViewStep& s : steps)
    std::printf("  %-44s %8.0f ms%s%s%s\n", qPrintable(s.name), s.ms,
                s.stopped ? "  (stopped at its bound)" : "",
                s.told.isEmpty() ? "" : "  told: ", qPrintable(s.told.simplified().left(160)));
  common::wait::forMs(2000);  // renderers given back have left
  census.sample(QStringLiteral("every view used"));
  printMemory("every view used");
  {
    // What stays held once the views' work is over: the client's resident size now (its peak
    // is the work's own), and the helpers now.
    const bench::HelperMemory helpers = bench::browserHelperMemory();
    const double now = bench::currentRssKb() / 1024.0, peak = bench::peakRssKb() / 1024.0;
    const double rest = helpers.rssKb / 1024.0;
    char value[128];
    std::snprintf(value, sizeof value, "%.0f MiB (client %.0f, peak %.0f; %d helpers %.0f)",
                  now + rest, now, peak, helpers.processes, rest);
    const QByteArray figure =
        "client plus browser helpers, every view used (" + backend.toLatin1() + ")";
    bench::printSummaryLine(figure.constData(), value, "<= 450 MiB");
  }

  std::printf("\nfirst sign-in (ClientApp built in %.1f ms, from %.0f ms after main())\n",
              constructMs, (constructNs - mainNs) / 1e6);
  std::printf("  press -> connection open       %8.1f\n", first[0]);
  std::printf("  press -> main window shown     %8.1f   ratio to connection %6.2f\n", first[1],
              ratio(first[1], first[0]));
  std::printf("  press -> main window exposed   %8.1f\n", first[2]);
  std::printf("  press -> main window painted   %8.1f   ratio to connection %6.2f\n", first[3],
              ratio(first[3], first[0]));
  std::printf("  press -> first activation      %8.1f\n", firstActivatedMs);
  std::printf("  press -> translator page loaded%8.1f\n", translatorMs);
  std::printf("\nre-login (PushButton2 path, connection closed before each press), %d rounds\n",
              rounds);
  std::printf("  press -> connection open       %8.1f\n", median(connected));
  std::printf("  press -> main window shown     %8.1f   ratio to connection %6.2f\n", median(shown),
              ratio(median(shown), median(connected)));
  std::printf("  press -> main window painted   %8.1f   ratio to connection %6.2f\n",
              median(painted), ratio(median(painted), median(connected)));
  const long floor = floorKb();
  std::printf("\nfloor (this program, a QApplication and an empty QMainWindow shown): %.1f MiB\n",
              floor / 1024.0);
  std::printf("\nbrowser views (QWebEngineView), first seen at; renderer pid now (-1: no page)\n");
  census.print();
  std::printf("  %d views in all\n", census.sample(QStringLiteral("end")));

  client.endProgram(0);
  service.stop();
  return 0;
}
