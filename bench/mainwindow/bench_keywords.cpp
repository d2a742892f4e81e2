// Prints: the rank update over the simulated engines (N keywords by M pages) against a loop that
// only navigates the same pages in the same browser; the keyword list with 10,000 rows as the
// client shows it, with the rank history's columns and the retry notes (filled into an empty grid
// and rebuilt over a filled one, medians of rounds), and how often the grid repainted meanwhile.
// Run: bench_keywords [keywords [pages [rows [rounds]]]], or bench_keywords list [rows [rounds]]
// for the list alone (no browser started; for callgrind).
#include <time.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdio>
#include <vector>
#include "bench/mainwindow/KeywordBenchRig.h"
#include "bench/support/SummaryLine.h"

#include "browser/Browser.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "database/ServiceDatabase.h"
#include "history/HistoryStore.h"
#include "history/RetryQueue.h"
#include "mainwindow/EngineTable.h"
#include "mainwindow/KeywordPage.h"
#include "testsites/WebEngineEnvironment.h"

namespace {

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The keyword list of `rows` rows for the rig's account, rounds of two: filled into an empty
// grid, then rebuilt over the filled grid (as after every operation). Prints the medians and, as
// the summary row, the slower of the two.
void keywordList(KeywordBenchRig& rig, int rows, int rounds) {
  ServiceDatabase& db = rig.db;
  KeywordPage& kw = *rig.kw;
  db.execute(Statement(QStringLiteral("delete from lkeyrecordsql")));
  db.beginTransaction();
  for (int i = 0; i < rows; ++i)
    db.execute(
        Statement(
            QStringLiteral("insert into lkeyrecordsql(lcode_disc,lkeyword,ltarget,lkind,lsearchurl,"
                           "lnowpage) values (:c,:k,'www.example.com','百度',:u,1)"))
            .bind(QStringLiteral("c"), rig.code)
            .bind(QStringLiteral("k"), QStringLiteral("关键词%1").arg(i))
            .bind(QStringLiteral("u"), rig.base));
  db.commit();
  // As the client shows the list: the rank history gives the best page and the change (three
  // checks of one keyword in ten), the retry queue its notes (one keyword in seven queued).
  QTemporaryDir dir;
  history::HistoryStore store(dir.filePath(QStringLiteral("history.sqlite")));
  store.open();
  history::RetryQueue retries;
  retries.setNext(&store);
  QVector<history::RankRecord> checks;
  const QDateTime now = QDateTime::currentDateTime();
  db.query(db.rsmain, Statement(QStringLiteral("select lid, lkeyword from lkeyrecordsql")));
  for (db.rsmain.moveFirst(); !db.rsmain.eof(); db.rsmain.moveNext()) {
    history::RankRecord r;
    r.account = rig.code;
    r.keywordId = db.rsmain.value(QStringLiteral("lid")).toLongLong();
    r.keyword = db.rsmain.text(QStringLiteral("lkeyword"));
    r.target = QStringLiteral("www.example.com");
    r.engine = QStringLiteral("百度");
    if (r.keywordId % 7 == 0) {
      r.time = now;
      retries.record(r);  // could not check: queued
    }
    if (r.keywordId % 10 != 0) continue;
    r.outcome = history::Outcome::Found;
    for (int day = 3; day >= 1; --day) {
      r.time = now.addDays(-day);
      r.page = day;
      checks << r;
    }
  }
  store.recordAll(checks);
  kw.setHistory(&store, [&rig] { return rig.code; });
  kw.context().retryNote = [&](qint64 lid) { return retries.gridText(rig.code, lid); };
  auto* grid = kw.findChild<ResultGrid*>(QStringLiteral("grid1"));
  PaintCounter counter;
  grid->viewport()->installEventFilter(&counter);
  std::vector<double> fillMs, againMs, fillCpuMs, againCpuMs;
  int paints = 0;
  for (int r = 0; r < rounds; ++r) {
    grid->clearData();
    QCoreApplication::processEvents();
    counter.paints = 0;
    QElapsedTimer clock;
    clock.start();
    double cpu = threadCpuMs();
    kw.ShowMyKeywords();
    fillMs.push_back(clock.nsecsElapsed() / 1e6);
    fillCpuMs.push_back(threadCpuMs() - cpu);
    paints = std::max(paints, counter.paints);
    clock.restart();
    cpu = threadCpuMs();
    kw.ShowMyKeywords();
    againMs.push_back(clock.nsecsElapsed() / 1e6);
    againCpuMs.push_back(threadCpuMs() - cpu);
  }
  grid->viewport()->removeEventFilter(&counter);
  auto print = [](const char* what, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("  %s: median %.1f ms (", what, ms[ms.size() / 2]);
    for (size_t i = 0; i < ms.size(); ++i) std::printf(i ? " %.1f" : "%.1f", ms[i]);
    std::printf(")\n");
    return ms[ms.size() / 2];
  };
  std::printf("keyword list: %d rows, %d rounds; grid repaints during a fill: at most %d\n",
              grid->rowCount() - 1, rounds, paints);
  const double fill = print("filled into an empty grid", fillMs);
  const double again = print("rebuilt over the filled grid", againMs);
  // The window's thread's own processor time: what the list costs, apart from the time other work
  // on the machine takes the processor away from it.
  print("filled, processor time of the window's thread", fillCpuMs);
  print("rebuilt, processor time of the window's thread", againCpuMs);
  kw.context().retryNote = {};
  kw.setHistory(nullptr, {});
  std::printf("  %.3f ms a row\n", std::max(fill, again) / std::max(1, rows));
  char value[32];
  std::snprintf(value, sizeof value, "%.3f s", std::max(fill, again) / 1000);
  bench::printSummaryLine("keyword list, 10,000 rows", value, "< 0.3 s");
}

}  // namespace

int main(int argc, char** argv) {
  testsites::prepareWebEngineEnvironment();
  QApplication app(argc, argv);
  const bool listOnly = argc > 1 && QByteArray(argv[1]) == "list";
  if (listOnly) {
    KeywordBenchSetup setup;
    setup.keywords = 0;
    setup.warmUp = false;
    KeywordBenchRig rig(setup);
    if (!rig.ready()) return 1;
    common::dialogs::DialogCapture capture;
    keywordList(rig, argc > 2 ? atoi(argv[2]) : 10000,
                argc > 3 ? atoi(argv[3]) : bench::kSpreadRounds);
    return 0;
  }
  const int keywords = argc > 1 ? atoi(argv[1]) : 5;
  const int pages = argc > 2 ? atoi(argv[2]) : 10;
  const int rows = argc > 3 ? atoi(argv[3]) : 10000;
  const int rounds = argc > 4 ? std::max(1, atoi(argv[4])) : bench::kSpreadRounds;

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
  const QString& base = rig.base;
  common::dialogs::DialogCapture capture;

  // Rounds of two, the update and then its bare navigations; the figure is the median of the
  // rounds' ratios, so that a burst of other work on the machine moves one round only.
  PaintCounter statusPaints;
  std::vector<double> ratios;
  qint64 updateMs = 0;
  QElapsedTimer clock;
  for (int round = 0; round < rounds; ++round) {
    // Each round starts from the stored page the first found (the update moves it to the target's).
    rig.db.execute(Statement(QStringLiteral("update lkeyrecordsql set lnowpage=:p, lup=0"))
                       .bind(QStringLiteral("p"), setup.storedPage));
    if (round == 0) rig.status->installEventFilter(&statusPaints);
    clock.start();
    kw.UpdateRanks();
    updateMs = clock.elapsed();
    if (round == 0) rig.status->removeEventFilter(&statusPaints);
    clock.restart();
    for (int k = 0; k < keywords; ++k)
      for (int p = 1; p <= pages; ++p)
        kw.web0Browser().navigateAndWait(
            mainwindow::engines::resultsAddress(base, QStringLiteral("基准%1").arg(k), p), 30000);
    const qint64 bareMs = clock.elapsed();
    const double ratio = bareMs > 0 ? double(updateMs) / double(bareMs) : 0.0;
    ratios.push_back(ratio);
    std::printf(
        "rank update: %d keywords x %d pages: %lld ms; bare navigations: %lld ms; ratio %.2f\n",
        keywords, pages, updateMs, bareMs, ratio);
  }
  std::printf("status panel repaints during the first update: %d (one text a page: %d)\n",
              statusPaints.paints, keywords * pages);
  bench::printSummarySpread("rank update, 5 keywords x 10 pages, against bare navigation", ratios,
                            "<= 1.15");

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

  keywordList(rig, rows, bench::kSpreadRounds);
  return 0;
}
