// Prints: a pass over N keywords recording positions (each page's place read, the place overall
// counted from the pages shown before, both written to the rank history) against the same pass
// recording the page alone, on the simulated Baidu, in one process with rounds alternating;
// each pass's median and the ratio. Every target stands 13th (page 2, third entry) and is stored
// on page 1, so each keyword shows pages 1 and 2 and its place overall is known. The place on the
// page is the index of the entry the probe stops at to find the target, in both passes alike.
//   bench_positions [keywords=20] [rounds=5]
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench/mainwindow/KeywordBenchRig.h"
#include "bench/support/Figures.h"
#include "bench/support/SummaryLine.h"
#include "history/HistoryStore.h"
#include "mainwindow/KeywordPage.h"
#include "mainwindow/ResultWalker.h"
#include "mainwindow/VerdictRecording.h"
#include "testsites/WebEngineEnvironment.h"
#include "web/OverallPosition.h"

int main(int argc, char** argv) {
  testsites::prepareWebEngineEnvironment();
  QApplication app(argc, argv);
  const int keywords = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
  const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

  KeywordBenchSetup setup;
  setup.keywords = keywords;
  setup.keywordPrefix = QStringLiteral("位置");
  setup.targetHost = QStringLiteral("placed");
  setup.resultPages = 3;
  setup.position = 13;
  setup.storedPage = 1;
  KeywordBenchRig rig(setup);
  if (!rig.ready()) return 1;
  QTemporaryDir dir;
  history::HistoryStore store(dir.filePath(QStringLiteral("history.sqlite")));
  if (!store.open()) {
    std::printf("history store: %s\n", qPrintable(store.errorMessage()));
    return 1;
  }
  ResultWalker walker(rig.kw->web0Browser(), rig.stop);

  int placedOverall = 0;
  auto pass = [&](bool positions) {
    for (int k = 0; k < keywords; ++k) {
      web::KeywordVerdict v;
      v.keywordId = k + 1;
      v.keyword = rig.keyword(k);
      v.target = QStringLiteral("www.%1-%2.example.com").arg(setup.targetHost).arg(k);
      v.engineBase = rig.base;
      web::OverallPosition seen;
      web::PageVerdict r;
      for (int page = setup.storedPage; page <= setup.resultPages; ++page) {
        r = walker.CheckResultPage(page, v.keyword, v.target, v.engineBase);
        if (positions) seen.note(r);
        if (!r.searchOn()) break;
      }
      v.setFrom(r);
      if (positions && v.outcome == web::KeywordVerdict::Outcome::Found) {
        v.overall = seen.of(v.page, v.place);
        placedOverall += v.overall == setup.position ? 1 : 0;
      } else if (!positions) {
        v.place = 0;
      }
      mainwindow::verdicts::recordVerdict(&store, history::Source::RankUpdate, rig.code,
                                          QStringLiteral("百度"), v);
    }
  };

  std::vector<double> without, with, ratios;
  QElapsedTimer clock;
  for (int round = 0; round < rounds; ++round) {
    qint64 ms[2] = {0, 0};
    // Which pass goes first alternates, so that a warming cache favours neither.
    for (int i = 0; i < 2; ++i) {
      const bool positions = (i == 0) == (round % 2 == 0);
      clock.start();
      pass(positions);
      ms[positions ? 1 : 0] = clock.elapsed();
    }
    without.push_back(double(ms[0]));
    with.push_back(double(ms[1]));
    ratios.push_back(bench::ratio(double(ms[1]), double(ms[0])));
    std::printf("round %d: %d keywords x 2 pages: without positions %lld ms, with %lld ms; %.3f\n",
                round + 1, keywords, ms[0], ms[1], ratios.back());
  }
  const double ratio = bench::median(ratios);
  const double a = bench::median(without), b = bench::median(with);
  std::printf(
      "pass with positions against the pass without, %d rounds: median %.0f ms against %.0f ms "
      "(%.3f); median of the rounds' ratios %.3f; place overall recorded %d of %d\n",
      rounds, b, a, bench::ratio(b, a), ratio, placedOverall, keywords * rounds);
  bench::printSummaryRatio("rank pass recording positions, against recording the page alone", ratio,
                           "<= 1.05");
  return 0;
}
