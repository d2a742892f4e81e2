// Prints: the rank update one lane per engine over the simulated engines (3 x N keywords, each
// engine with a pause of 300 ms and its own page latency, 50/100/150 ms) against the slowest
// engine's lane alone (the floor), the same keywords one after the other for the record, and the
// memory of the client and its browser helper processes during the lanes' pass.
// Run: bench_lanes [keywords per engine [pause ms]]
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "bench/support/Figures.h"
#include "bench/support/SummaryLine.h"
#include "common/widgets/Dialogs.h"
#include "database/Schema.h"
#include "database/ServiceDatabase.h"
#include "mainwindow/EngineLanes.h"
#include "mainwindow/KeywordPage.h"
#include "mainwindow/ResultWalker.h"
#include "mainwindow/StatusPanel.h"
#include "testsites/Engines.h"
#include "testsites/SiteServer.h"

namespace {

struct Engine {
  const char* id;
  const char* kind;
  int latencyMs;
};
constexpr Engine kEngines[] = {
    {"baidu", "百度", 50}, {"google", "谷歌", 100}, {"sogou", "搜狗", 150}};

QString keywordOf(const Engine& e, int k) {
  return QStringLiteral("车道-%1-%2").arg(QLatin1String(e.id)).arg(k);
}
QString targetOf(const Engine& e, int k) {
  return QStringLiteral("www.lane-%1-%2.example.com").arg(QLatin1String(e.id)).arg(k);
}

struct Rig {
  QTemporaryDir dir;
  testsites::SiteServer server;
  std::unique_ptr<testsites::SimulatedEngines> engines;
  StopFlag stop;
  ServiceDatabase db{stop};
  QWidget window;
  QLabel busy{QStringLiteral("0")};
  StatusPanel* status = nullptr;
  std::unique_ptr<KeywordPage> kw;
  const QString code = QStringLiteral("S0900002");
  int perEngine = 50;

  bool start(int keywords) {
    perEngine = keywords;
    QList<testsites::EngineScenario> table;
    for (const Engine& e : kEngines)
      for (int k = 0; k < perEngine; ++k) {
        testsites::EngineScenario s;
        s.keyword = keywordOf(e, k);
        s.engines = {QLatin1String(e.id)};
        s.pages = 3;
        s.answerDelayMs = e.latencyMs;
        s.placed.insert(4, QStringLiteral("http://%1/").arg(targetOf(e, k)));
        table << s;
      }
    engines = std::make_unique<testsites::SimulatedEngines>(table);
    engines->registerOn(server);
    if (!server.start()) return false;
    db.InitDatabaseObjects();
    db.open(QStringLiteral("Provider=SQLite;Data Source=") +
            dir.filePath(QStringLiteral("bench.sqlite")));
    for (const QString& sql : schemaStatements(Dialect::Sqlite)) db.execute(Statement(sql));
    auto* page = new QWidget(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(page);
    status = new StatusPanel(&window);
    kw = std::make_unique<KeywordPage>(page, db, stop, *status, busy, [this] { return code; });
    window.resize(1200, 800);
    window.show();
    return true;
  }

  // The keywords of these engines, each stored on page 1 where its target stands.
  void keywordsOf(const QList<const Engine*>& which) {
    db.execute(Statement(QStringLiteral("delete from lkeyrecordsql")));
    for (const Engine* e : which)
      for (int k = 0; k < perEngine; ++k)
        db.execute(Statement(QStringLiteral(
                                 "insert into lkeyrecordsql(lcode_disc,lkeyword,ltarget,lkind,"
                                 "lsearchurl,lnowpage,lstate) values (:c,:k,:t,:kind,:u,1,'激活')"))
                       .bind(QStringLiteral("c"), code)
                       .bind(QStringLiteral("k"), keywordOf(*e, k))
                       .bind(QStringLiteral("t"), targetOf(*e, k))
                       .bind(QStringLiteral("kind"), QString::fromUtf8(e->kind))
                       .bind(QStringLiteral("u"), testsites::SimulatedEngines::baseUrl(
                                                      QLatin1String(e->id), server.port())));
  }

  // One pass; its time in ms, or -1 when it did not end with every keyword checked.
  double pass(const QString& expectDone) const {
    common::dialogs::DialogCapture capture;
    const qint64 start = bench::monotonicNs();
    kw->UpdateRanks();
    const double ms = bench::msSince(start);
    if (!capture.messages.contains(expectDone)) {
      std::printf("  unexpected end: %s\n", qPrintable(capture.messages.join(QLatin1Char('|'))));
      return -1;
    }
    return ms;
  }
};

QString doneText(int checked) {
  return QStringLiteral("更新完成\n检查%1个，名次变化0个，未能检查0个").arg(checked);
}

}  // namespace

int main(int argc, char** argv) {
  bench::prepareEnvironment();
  QApplication app(argc, argv);
  const int perEngine = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50;
  const int pauseMs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 300;
  Rig rig;
  if (!rig.start(perEngine)) {
    std::printf("the simulated engines did not start\n");
    return 1;
  }
  rig.kw->walker().pacing().setRange(pauseMs, pauseMs);
  rig.kw->setEngineLanes(true, [pauseMs](const QString&) { return std::pair{pauseMs, pauseMs}; });
  const Engine& slowest = kEngines[2];
  // Warm-up: the browser's processes start, the pages' first loads are paid.
  rig.keywordsOf({&slowest});
  rig.pass(doneText(perEngine));

  // The floor: the slowest engine's lane alone.
  rig.keywordsOf({&slowest});
  const double floorMs = rig.pass(doneText(perEngine));

  // Every engine, side by side, with the memory sampled meanwhile: the proportional set sizes
  // (what the processes take together) and, for the record, their resident sizes summed.
  rig.keywordsOf({&kEngines[0], &kEngines[1], &kEngines[2]});
  struct Sample {
    long totalKb = 0;
    long clientKb = 0;
    int helpers = 0;
    long helpersKb = 0;
  };
  Sample pss;
  Sample rss;
  int mostPages = 0;
  auto keepPeak = [](Sample& peak, long clientKb, int helpers, long helpersKb) {
    if (clientKb + helpersKb <= peak.totalKb) return;
    peak = {clientKb + helpersKb, clientKb, helpers, helpersKb};
  };
  QTimer sample;
  QObject::connect(&sample, &QTimer::timeout, [&] {
    const bench::HelperMemory helpers = bench::browserHelperMemory();
    keepPeak(pss, bench::currentPssKb(), helpers.processes, helpers.pssKb);
    keepPeak(rss, bench::currentRssKb(), helpers.processes, helpers.rssKb);
    mostPages = qMax(mostPages, rig.kw->engineLanes()->pagesOpen());
  });
  sample.start(100);
  const double lanesMs = rig.pass(doneText(3 * perEngine));
  sample.stop();

  // The same keywords one after the other in one page (for the record).
  rig.kw->setEngineLanes(false);
  rig.keywordsOf({&kEngines[0], &kEngines[1], &kEngines[2]});
  const double sequentialMs = rig.pass(doneText(3 * perEngine));

  if (floorMs <= 0 || lanesMs <= 0 || sequentialMs <= 0) return 1;
  std::printf(
      "rank update, 3 x %d keywords, pause %d ms, latency 50/100/150 ms: lanes %.0f ms; the "
      "slowest lane alone %.0f ms; one after the other %.0f ms; ratio to the floor %.2f, "
      "sequential/lanes %.2f; lanes' pages at once %d\n",
      perEngine, pauseMs, lanesMs, floorMs, sequentialMs, lanesMs / floorMs, sequentialMs / lanesMs,
      mostPages);
  auto printMemory = [](const char* kind, const Sample& peak) {
    std::printf(
        "memory during the lanes' pass (client + browser helpers, %s, peak of samples): %.0f MiB "
        "(client %.0f MiB, %d helper processes %.0f MiB)\n",
        kind, peak.totalKb / 1024.0, peak.clientKb / 1024.0, peak.helpers, peak.helpersKb / 1024.0);
  };
  printMemory("proportional set sizes", pss);
  printMemory("resident sizes summed", rss);
  bench::printSummaryRatio("rank update, 3 x 50 keywords in lanes, against the slowest lane alone",
                           lanesMs / floorMs, "<= 1.15");
  char sequential[64];
  std::snprintf(sequential, sizeof sequential, "%.2f (%.0f ms)", sequentialMs / floorMs,
                sequentialMs);
  bench::printSummaryLine(
      "rank update, 3 x 50 keywords one after the other, against the same floor", sequential,
      "for the record");
  auto printMemoryRow = [](const char* figure, const Sample& peak, const char* goal) {
    char memory[32];
    std::snprintf(memory, sizeof memory, "%.0f MiB", peak.totalKb / 1024.0);
    bench::printSummaryLine(figure, memory, goal);
  };
  printMemoryRow("memory during the 3-lane pass (client + browser helpers)", pss, "<= 450 MiB");
  printMemoryRow("the same, resident sizes summed (shared library pages once per process)", rss,
                 "for the record");
  return 0;
}
