// Prints: the rank update of N keywords over the simulated engines, rounds with and without the
// rank history alternating (medians and the difference); the cost of one record alone; and the
// time to open the history view of a keyword with R records (records read, dialog built, shown
// and painted).
//   bench_history [keywords=100] [rounds=3] [records=10000] [png-file]
#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "bench/mainwindow/KeywordBenchRig.h"
#include "common/widgets/Dialogs.h"
#include "history/DemoHistory.h"
#include "history/HistoryStore.h"
#include "mainwindow/HistoryDialog.h"
#include "mainwindow/KeywordPage.h"
#include "testsites/WebEngineEnvironment.h"

namespace {
qint64 median(QVector<qint64> v) {
  std::sort(v.begin(), v.end());
  return v.isEmpty() ? 0 : v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  testsites::prepareWebEngineEnvironment();
  QApplication app(argc, argv);
  const int keywords = argc > 1 ? atoi(argv[1]) : 100;
  const int rounds = argc > 2 ? atoi(argv[2]) : 3;
  const int records = argc > 3 ? atoi(argv[3]) : 10000;
  const QString png = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();

  // Every target on page 1: one results page per keyword, the update's cheapest case, so the
  // recording's share is at its largest.
  KeywordBenchSetup setup;
  setup.keywords = keywords;
  setup.keywordPrefix = QStringLiteral("历史");
  setup.targetHost = QStringLiteral("hist");
  setup.resultPages = 3;
  setup.position = 3;
  setup.storedPage = 1;
  KeywordBenchRig rig(setup);
  if (!rig.ready()) return 1;
  KeywordPage& kw = *rig.kw;
  const QString& code = rig.code;
  common::dialogs::DialogCapture capture;
  QTemporaryDir dir;

  history::HistoryStore store(dir.filePath(QStringLiteral("history.sqlite")));
  if (!store.open()) {
    std::printf("history store: %s\n", qPrintable(store.errorMessage()));
    return 1;
  }
  QVector<qint64> without, with;
  QElapsedTimer clock;
  // The order alternates too, so that neither side always runs on a warmer browser.
  for (int r = 0; r < 2 * rounds; ++r) {
    const bool recording = (r % 2 == 1) != (r / 2 % 2 == 1);
    kw.setHistory(recording ? &store : nullptr, [&] { return code; });
    clock.start();
    kw.UpdateRanks();
    (recording ? with : without) << clock.elapsed();
  }
  const qint64 a = median(without), b = median(with);
  std::printf(
      "rank update, %d keywords, %d rounds: without history %lld ms, with %lld ms "
      "(median); difference %+.1f%%; records stored %d\n",
      keywords, rounds, a, b, a > 0 ? 100.0 * double(b - a) / double(a) : 0.0, store.recordCount());

  history::RankRecord one;
  one.account = code;
  one.keywordId = 1;
  one.keyword = QStringLiteral("单条");
  one.target = QStringLiteral("www.example.com");
  one.engine = QStringLiteral("百度");
  one.outcome = history::Outcome::Found;
  one.page = 2;
  clock.restart();
  for (int i = 0; i < 200; ++i) store.record(one);
  std::printf("one record (own transaction): %.2f ms\n", double(clock.elapsed()) / 200.0);

  // A keyword with many records: a daily walk several times over, with gaps.
  QVector<history::DemoKeyword> big{{424242, QStringLiteral("大量记录"),
                                     QStringLiteral("www.many.example.com"), QStringLiteral("百度"),
                                     3}};
  QVector<history::RankRecord> many =
      history::demoHistory(code, big, QDate::currentDate(), records);
  clock.restart();
  store.recordAll(many);
  std::printf("stored %d records in one transaction: %lld ms\n", int(many.size()), clock.elapsed());

  QVector<qint64> opens;
  for (int r = 0; r < 5; ++r) {
    clock.restart();
    auto list = store.recordsFor(code, 424242, QStringLiteral("大量记录"),
                                 QStringLiteral("www.many.example.com"));
    const qint64 readMs = clock.elapsed();
    HistoryDialog dialog(QStringLiteral("大量记录"), QStringLiteral("www.many.example.com"),
                         std::move(list));
    const qint64 builtMs = clock.elapsed();
    dialog.show();
    dialog.repaint();
    QApplication::processEvents();
    opens << clock.elapsed();
    std::printf("  round %d: read %lld ms, built %lld ms, painted %lld ms\n", r + 1, readMs,
                builtMs, opens.last());
    if (r == 0)
      std::printf("history view: %d records, %d points drawn\n",
                  dialog.lhistorygrid ? dialog.lhistorygrid->model()->rowCount() : 0,
                  dialog.seriesPointCount());
  }
  std::printf("history view of a keyword with %d records: open to painted %lld ms (median of 5)\n",
              records, median(opens));

  // The worst shape: every third day not found, so every run is two points long.
  QVector<history::RankRecord> broken;
  const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-records);
  for (int i = 0; i < records; ++i) {
    history::RankRecord r = one;
    r.keywordId = 515151;
    r.time = start.addDays(i);
    r.outcome = i % 3 == 2 ? history::Outcome::NotFound : history::Outcome::Found;
    r.page = r.outcome == history::Outcome::Found ? 1 + i % 7 : 0;
    broken << r;
  }
  store.recordAll(broken);
  clock.restart();
  {
    HistoryDialog dialog(QStringLiteral("单条"), QStringLiteral("www.example.com"),
                         store.recordsFor(code, 515151, QString(), QString()));
    dialog.show();
    dialog.repaint();
    QApplication::processEvents();
    std::printf("history view, %d records broken into runs of two: %lld ms\n", records,
                clock.elapsed());
  }

  if (!png.isEmpty()) {
    QVector<history::DemoKeyword> demo{{1, QStringLiteral("网站优化"),
                                        QStringLiteral("www.demo-shop.example.com"),
                                        QStringLiteral("百度"), 2}};
    HistoryDialog dialog(QStringLiteral("网站优化"), QStringLiteral("www.demo-shop.example.com"),
                         history::demoHistory(code, demo, QDate::currentDate()));
    dialog.show();
    QApplication::processEvents();
    dialog.grab().save(png);
  }
  return 0;
}
