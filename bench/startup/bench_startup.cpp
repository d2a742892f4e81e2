// Start-up and sign-in figures: the login button to the open connection through seo-service on
// SQLite and PostgreSQL against a bare Qt SQL open plus one loopback POST; start-up time to the
// login window against an empty QWidget; peak memory. Run:
//   xvfb-run -a build/bench/startup/bench_startup [rounds]
// PostgreSQL is measured when SEO_PG_HOST/SEO_PG_PORT/SEO_PG_USER are set (scripts/pg-cluster.sh).
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "bench/startup/LoginRounds.h"
#include "bench/startup/StartupChild.h"
#include "bench/startup/StartupRounds.h"
#include "bench/support/ClientFolder.h"
#include "bench/support/Figures.h"

namespace {

using bench::median;
using bench::ratio;

void printLogin(const QString& backend, const startupbench::LoginFigures& f) {
  if (!f.error.isEmpty()) {
    std::printf("  %-9s not measured: %s\n", qPrintable(backend), qPrintable(f.error));
    return;
  }
  const double client = median(f.pressToOpenMs), bare = median(f.bareMs);
  std::printf("  %-9s %10.1f %10.1f %8.1f %8.1f %7.2f %12.1f %12.1f\n", qPrintable(backend), client,
              bare, median(f.barePostMs), median(f.bareOpenMs), ratio(client, bare),
              median(f.pressToSignedInMs), f.firstPressToOpenMs);
}

void printStartup(const char* what, const startupbench::StartupFigures& f, double bareMs) {
  if (!f.error.isEmpty()) {
    std::printf("  %-30s not measured: %s\n", what, qPrintable(f.error));
    return;
  }
  const double shown = median(f.toShownMs);
  std::printf("  %-30s %10.1f %10.1f %7.2f %10.0f\n", what, shown, median(f.toMainMs),
              ratio(shown, bareMs), median(f.peakKb) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const qint64 mainNs = bench::monotonicNs();
  bench::prepareEnvironment();
  QApplication app(argc, argv);
  if (argc > 2 && qstrcmp(argv[1], startupbench::kChildFlag) == 0)
    return startupbench::runChild(QString::fromLocal8Bit(argv[2]), mainNs);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

  // (b) start-ups, each a fresh process in a prepared client folder (nothing listens there).
  QTemporaryDir startFolder;
  bench::writeClientFolder(startFolder.path(), 9);
  const auto bare =
      startupbench::measureStartup(QStringLiteral("bare"), startFolder.path(), rounds);
  const auto login =
      startupbench::measureStartup(QStringLiteral("login"), startFolder.path(), rounds);
  const auto client =
      startupbench::measureStartup(QStringLiteral("client"), startFolder.path(), rounds);

  // (a) sign-in presses through the stand-in.
  QTemporaryDir sqliteFolder, pgFolder;
  const auto sqlite =
      startupbench::measureLogin(QStringLiteral("sqlite"), sqliteFolder.path(), rounds);
  const auto pg = startupbench::measureLogin(QStringLiteral("postgres"), pgFolder.path(), rounds);

  std::printf("bench_startup: %d rounds, medians in ms\n\n", rounds);
  std::printf("login button -> connection open, through seo-service (fload + Bootstrap)\n");
  std::printf("  %-9s %10s %10s %8s %8s %7s %12s %12s\n", "backend", "press>open", "bare", "POST",
              "open", "ratio", "press>signed", "first press");
  printLogin(QStringLiteral("SQLite"), sqlite);
  printLogin(QStringLiteral("PostgreSQL"), pg);
  std::printf(
      "  bare = one loopback POST to the same endpoint + a Qt SQL open of the same database\n\n");

  const double bareShown = bare.error.isEmpty() ? median(bare.toShownMs) : 0;
  std::printf("start-up, process start -> window exposed\n");
  std::printf("  %-30s %10s %10s %7s %10s\n", "window", "shown", "to main()", "ratio", "peak MiB");
  printStartup("empty QWidget (baseline)", bare, bareShown);
  printStartup("login window (SignInWiring)", login, bareShown);
  printStartup("client (ClientApp::start)", client, bareShown);
  std::printf("\npeak memory (ru_maxrss)\n");
  std::printf("  this process after %d sign-ins per backend: %.1f MiB\n", rounds + 1,
              bench::peakRssKb() / 1024.0);
  const bool failed = !bare.error.isEmpty() || !login.error.isEmpty() || !client.error.isEmpty() ||
                      !sqlite.error.isEmpty();
  return failed ? 1 : 0;
}
