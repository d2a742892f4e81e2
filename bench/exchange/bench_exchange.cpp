// Prints: the optimisation run over N keywords on the simulated engines (each searched through
// the form, visited on page 3 and clicked) against a loop that only loads the same pages (home
// page, results page 1, results page 3) in the same browser; the ratio is the run's overhead.
// Usage: bench_exchange [keywords] [rounds]. The three loops alternate round by round and the
// figures are the medians, so that a burst of other work on the machine moves one round only.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <cstdio>
#include <vector>
#include "bench/support/Figures.h"
#include "bench/support/SummaryLine.h"

#include "browser/Browser.h"
#include "common/StatusBox.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "database/Schema.h"
#include "database/ServiceDatabase.h"
#include "exchange/OptimisationRun.h"
#include "mainwindow/EngineTable.h"
#include "testsites/Engines.h"
#include "testsites/ExchangeSites.h"
#include "testsites/WebEngineEnvironment.h"

namespace {

// The run's activity text goes nowhere here.
class NoStatus : public StatusBox {
 public:
  void showText(const QString& text) override { text_ = text; }
  void hideBox() override {}
  QString text() const override { return text_; }

 private:
  QString text_;
};

}  // namespace

int main(int argc, char** argv) {
  testsites::prepareWebEngineEnvironment();
  QApplication app(argc, argv);
  const int keywords = argc > 1 ? atoi(argv[1]) : 10;
  const int rounds = argc > 2 ? qMax(1, atoi(argv[2])) : bench::kSpreadRounds;
  const int page = 3;

  testsites::SiteServer server;
  testsites::registerTargetSites(server);
  testsites::SimulatedEngines engines(QList<testsites::EngineScenario>{});
  engines.registerOn(server);
  if (!server.start()) return 1;
  QList<testsites::EngineScenario> table;
  for (int k = 0; k < keywords; ++k) {
    testsites::EngineScenario s;
    s.keyword = QStringLiteral("交换基准%1").arg(k);
    s.pages = 10;
    s.placed.insert((page - 1) * 10 + 5,
                    testsites::targetSiteUrl(QStringLiteral("bench%1").arg(k), server.port()));
    table << s;
  }
  engines.setScenarios(table);
  const QString base = testsites::SimulatedEngines::baseUrl(QStringLiteral("baidu"), server.port());

  QTemporaryDir dir;
  StopFlag stop;
  ServiceDatabase db(stop);
  db.InitDatabaseObjects();
  db.open(QStringLiteral("Provider=SQLite;Data Source=") +
          dir.filePath(QStringLiteral("b.sqlite")));
  for (const QString& sql : schemaStatements(Dialect::Sqlite)) db.execute(Statement(sql));
  for (int k = 0; k < keywords; ++k)
    db.execute(
        Statement(QStringLiteral(
                      "insert into lkeyrecordsql(lcode_disc,lkeyword,ltarget,lkind,lsearchurl,"
                      "lnowpage,lstate,lnumremain) values ('S0800001',:k,:t,'百度',:u,:p,'激活',"
                      "1000000)"))
            .bind(QStringLiteral("k"), QStringLiteral("交换基准%1").arg(k))
            .bind(QStringLiteral("t"),
                  testsites::targetSiteUrl(QStringLiteral("bench%1").arg(k), server.port()).mid(7))
            .bind(QStringLiteral("u"), base)
            .bind(QStringLiteral("p"), page));

  browser::Browser web0, webgo;
  NoStatus status;
  common::dialogs::DialogCapture capture;
  OptimisationRun run(
      db, stop, status, web0, webgo, [] { return QStringLiteral("S0900002"); },
      [] { return QString(); }, [] {});

  // Warm-up: one bare pass so that both loops start with a live browser.
  web0.navigateAndWait(base, stop);

  // The same loads without the facade: each until loadFinished.
  auto load = [&](const QString& address) {
    web0.page()->load(QUrl(address, QUrl::TolerantMode));
    common::wait::forSignal(web0.page(), &QWebEnginePage::loadFinished, stop, 60000);
  };
  std::vector<double> bareRounds, loadRounds, runRounds, ratioRounds;
  bool completed = true;
  QElapsedTimer clock;
  for (int r = 0; r < rounds; ++r) {
    clock.start();
    for (int k = 0; k < keywords; ++k) {
      const QString keyword = QStringLiteral("交换基准%1").arg(k);
      web0.navigateAndWait(base, stop);
      web0.navigateAndWait(mainwindow::engines::resultsAddress(base, keyword, 1), stop);
      web0.navigateAndWait(mainwindow::engines::resultsAddress(base, keyword, page), stop);
    }
    const double bare = double(clock.nsecsElapsed()) / 1e6 / keywords;

    clock.restart();
    for (int k = 0; k < keywords; ++k) {
      const QString keyword = QStringLiteral("交换基准%1").arg(k);
      load(base);
      load(mainwindow::engines::resultsAddress(base, keyword, 1));
      load(mainwindow::engines::resultsAddress(base, keyword, page));
    }
    const double loads = double(clock.nsecsElapsed()) / 1e6 / keywords;

    stop.clear();
    clock.restart();
    completed = run.RunOptimisation() && completed;
    const double full = double(clock.nsecsElapsed()) / 1e6 / keywords;
    std::printf(
        "  round %d: run %.1f ms, bare navigations %.1f ms, bare page loads %.1f ms a keyword\n",
        r + 1, full, bare, loads);
    bareRounds.push_back(bare);
    loadRounds.push_back(loads);
    runRounds.push_back(full);
    ratioRounds.push_back(bare > 0 ? full / bare : 0.0);
  }
  const double bare = bench::median(bareRounds), loads = bench::median(loadRounds);
  const double full = bench::median(runRounds);

  db.query(db.rsmain, Statement(QStringLiteral("select sum(lnumall) as n from lkeyrecordsql")));
  db.rsmain.moveFirst();
  const int clicked = db.rsmain.value(QStringLiteral("n")).toInt();

  std::printf("optimisation run, %d keywords (baidu, stored page %d), medians of %d rounds\n",
              keywords, page, rounds);
  std::printf("  runs completed: %s, targets clicked: %d of %d\n", completed ? "yes" : "no",
              clicked, keywords * rounds);
  std::printf("  run per keyword:               %8.1f ms\n", full);
  std::printf("  bare navigations per keyword:  %8.1f ms (home, results 1, results %d)\n", bare,
              page);
  std::printf("  ratio run / bare:              %8.2f\n", bare > 0 ? full / bare : 0.0);
  std::printf("  bare page loads per keyword:   %8.1f ms (load -> loadFinished, same pages)\n",
              loads);
  std::printf("  ratio run / bare page loads:   %8.2f\n", loads > 0 ? full / loads : 0.0);
  std::printf("  ratio run / bare, median of the rounds' ratios: %.2f\n",
              bench::median(ratioRounds));
  bench::printSummarySpread("optimisation run per keyword against its bare navigations",
                            ratioRounds, "<= 1.25");
  return completed && clicked == keywords * rounds ? 0 : 1;
}
