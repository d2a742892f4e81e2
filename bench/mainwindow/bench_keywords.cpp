// Prints: the rank update over the simulated engines (N keywords by M pages) against a loop that
// only navigates the same pages in the same browser; the keyword list with 10,000 rows, and how
// often the grid repainted while it was filled.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWebEnginePage>
#include <cstdio>
#include "bench/mainwindow/KeywordBenchRig.h"
#include "bench/support/SummaryLine.h"

#include "browser/Browser.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "database/ServiceDatabase.h"
#include "mainwindow/EngineTable.h"
#include "mainwindow/KeywordPage.h"
#include "testsites/WebEngineEnvironment.h"

namespace {

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  testsites::prepareWebEngineEnvironment();
  QApplication app(argc, argv);
  const int keywords = argc > 1 ? atoi(argv[1]) : 5;
  const int pages = argc > 2 ? atoi(argv[2]) : 10;
  const int rows = argc > 3 ? atoi(argv[3]) : 10000;

  // Each keyword's target on page M, so the update walks pages 1 … M.
  KeywordBenchSetup setup;
  setup.keywords = keywords;
  setup.keywordPrefix = QStringLiteral("基准");
  setup.targetHost = QStringLiteral("bench");
  setup.resultPages = pages + 5;
  setup.position = (pages - 1) * 10 + 5;
  KeywordBenchRig rig(setup);
  if (!rig.ready()) return 1;
  KeywordPage& kw = *rig.kw;
  ServiceDatabase& db = rig.db;
  const QString& base = rig.base;
  const QString& code = rig.code;
  common::dialogs::DialogCapture capture;

  PaintCounter statusPaints;
  rig.status->installEventFilter(&statusPaints);
  QElapsedTimer clock;
  clock.start();
  kw.UpdateRanks();
  const qint64 updateMs = clock.elapsed();
  rig.status->removeEventFilter(&statusPaints);

  // Baseline: the same pages navigated bare in the same browser.
  clock.restart();
  for (int k = 0; k < keywords; ++k)
    for (int p = 1; p <= pages; ++p)
      kw.web0Browser().navigateAndWait(
          mainwindow::engines::resultsAddress(base, QStringLiteral("基准%1").arg(k), p), 30000);
  const qint64 bareMs = clock.elapsed();
  std::printf(
      "rank update: %d keywords x %d pages: %lld ms; bare navigations: %lld ms; ratio %.2f\n",
      keywords, pages, updateMs, bareMs, bareMs > 0 ? double(updateMs) / double(bareMs) : 0.0);
  std::printf("status panel repaints during the update: %d (one text a page: %d)\n",
              statusPaints.paints, keywords * pages);
  bench::printSummaryRatio("rank update, 5 keywords x 10 pages, against bare navigation",
                           bareMs > 0 ? double(updateMs) / double(bareMs) : 0.0, "<= 1.15");

  // Baseline without the facade: the same page loads the same pages, each until loadFinished.
  QWebEnginePage* web0Page = kw.web0Browser().page();
  clock.restart();
  for (int k = 0; k < keywords; ++k)
    for (int p = 1; p <= pages; ++p) {
      web0Page->load(
          QUrl(mainwindow::engines::resultsAddress(base, QStringLiteral("基准%1").arg(k), p),
               QUrl::TolerantMode));
      common::wait::forSignal(web0Page, &QWebEnginePage::loadFinished, rig.stop, 30000);
    }
  const qint64 loadsMs = clock.elapsed();
  std::printf("rank update against bare page loads (load -> loadFinished): %lld ms; ratio %.2f\n",
              loadsMs, loadsMs > 0 ? double(updateMs) / double(loadsMs) : 0.0);

  // The keyword list with many rows.
  db.execute(Statement(QStringLiteral("delete from lkeyrecordsql")));
  db.beginTransaction();
  for (int i = 0; i < rows; ++i)
    db.execute(
        Statement(
            QStringLiteral("insert into lkeyrecordsql(lcode_disc,lkeyword,ltarget,lkind,lsearchurl,"
                           "lnowpage) values (:c,:k,'www.example.com','百度',:u,1)"))
            .bind(QStringLiteral("c"), code)
            .bind(QStringLiteral("k"), QStringLiteral("关键词%1").arg(i))
            .bind(QStringLiteral("u"), base));
  db.commit();
  PaintCounter counter;
  kw.findChild<ResultGrid*>(QStringLiteral("grid1"))->viewport()->installEventFilter(&counter);
  clock.restart();
  kw.ShowMyKeywords();
  const qint64 listMs = clock.elapsed();
  std::printf(
      "keyword list: %d rows in %lld ms (%.3f ms a row); grid repaints during the fill: %d\n",
      kw.findChild<ResultGrid*>(QStringLiteral("grid1"))->rowCount() - 1, listMs,
      double(listMs) / qMax(1, rows), counter.paints);
  return 0;
}
