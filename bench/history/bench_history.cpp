// Prints: the rank update of N keywords over the simulated engines, rounds with and without the
// rank history alternating (medians and the difference); the cost of one record alone; and the
// time to open the history view of a keyword with R records (records read, dialog built, shown
// and painted).
//   bench_history [keywords=100] [rounds=3] [records=10000] [png-file]
#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "browser/Browser.h"
#include "common/ClientSettings.h"
#include "common/Dialogs.h"
#include "database/Schema.h"
#include "database/ServiceDatabase.h"
#include "history/DemoHistory.h"
#include "history/HistoryStore.h"
#include "mainwindow/EngineTable.h"
#include "mainwindow/HistoryDialog.h"
#include "mainwindow/KeywordPage.h"
#include "mainwindow/StatusPanel.h"
#include "testsites/Engines.h"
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
  QList<testsites::EngineScenario> table;
  for (int k = 0; k < keywords; ++k) {
    testsites::EngineScenario s;
    s.keyword = QStringLiteral("历史%1").arg(k);
    s.pages = 3;
    s.placed.insert(3, QStringLiteral("http://www.hist-%1.example.com/").arg(k));
    table << s;
  }
  testsites::SiteServer server;
  testsites::SimulatedEngines engines(table);
  engines.registerOn(server);
  if (!server.start()) return 1;
  const QString base = testsites::SimulatedEngines::baseUrl(QStringLiteral("baidu"), server.port());
  ClientSettings settings;
  settings.set(QStringLiteral("baidu_url"), base);
  ClientSettings::setCurrent(settings);

  QTemporaryDir dir;
  StopFlag stop;
  ServiceDatabase db(stop);
  db.InitDatabaseObjects();
  db.open(QStringLiteral("Provider=SQLite;Data Source=") +
          dir.filePath(QStringLiteral("svc.sqlite")));
  for (const QString& sql : schemaStatements(Dialect::Sqlite)) db.execute(Statement(sql));
  const QString code = QStringLiteral("S0900002");
  for (int k = 0; k < keywords; ++k)
    db.execute(
        Statement(
            QStringLiteral("insert into lkeyrecordsql(lcode_disc,lkeyword,ltarget,lkind,lsearchurl,"
                           "lnowpage,lstate) values (:c,:k,:t,'百度',:u,1,'激活')"))
            .bind(QStringLiteral("c"), code)
            .bind(QStringLiteral("k"), QStringLiteral("历史%1").arg(k))
            .bind(QStringLiteral("t"), QStringLiteral("www.hist-%1.example.com").arg(k))
            .bind(QStringLiteral("u"), base));

  QWidget window;
  auto* page = new QWidget(&window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(page);
  StatusPanel status(&window);
  QLabel busy(QStringLiteral("0"));
  KeywordPage kw(page, db, stop, status, busy, [&] { return code; });
  window.resize(1200, 800);
  window.show();
  dialogs::DialogCapture capture;
  kw.web0Browser().navigateAndWait(engines::ResultsAddress(base, QStringLiteral("历史0"), 1),
                                   30000);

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
  server.stop();
  return 0;
}
