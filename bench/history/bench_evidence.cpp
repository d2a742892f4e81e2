// Prints: the rank update of N keywords keeping the results pages judged from against the same
// update keeping none (rounds alternate; medians and the difference); the positions the update
// recorded and its page loads (one a keyword: positions load no page); the page loads of an update
// whose keywords' competitors stand on the pages walked for the targets, against one without
// competitors; and the time to open the history view of a keyword whose records keep their pages,
// and its "为什么是这个排名" view (shown and the target's entries marked); then the size of a
// history of `checks` checks each keeping a page of about `kib` KiB compressed, under the default
// cap.
//   bench_evidence [keywords=30] [rounds=3] [checks=10000] [kib=40]
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "bench/mainwindow/KeywordBenchRig.h"
#include "bench/support/NoisyText.h"
#include "bench/support/SummaryLine.h"
#include "common/ClientSettings.h"
#include "common/widgets/Dialogs.h"
#include "history/HistoryStore.h"
#include "mainwindow/EvidenceView.h"
#include "mainwindow/HistoryDialog.h"
#include "mainwindow/KeywordPage.h"
#include "testsites/WebEngineEnvironment.h"

namespace {
qint64 median(QVector<qint64> v) {
  std::sort(v.begin(), v.end());
  return v.isEmpty() ? 0 : v[v.size() / 2];
}

qint64 fileBytes(const QString& path) {
  return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

void setSetting(const char* key, int value) {
  ClientSettings s = ClientSettings::current();
  s.set(QString::fromLatin1(key), QString::number(value));
  ClientSettings::setCurrent(s);
}
}  // namespace

int main(int argc, char** argv) {
  testsites::prepareWebEngineEnvironment();
  QApplication app(argc, argv);
  const int keywords = argc > 1 ? atoi(argv[1]) : 30;
  const int rounds = argc > 2 ? atoi(argv[2]) : 3;

  // Every target on page 1: one results page per keyword, the update's cheapest case, so the
  // kept page's share is at its largest.
  KeywordBenchSetup setup;
  setup.keywords = keywords;
  setup.keywordPrefix = QStringLiteral("证据");
  setup.targetHost = QStringLiteral("kept");
  setup.resultPages = 3;
  setup.position = 3;
  setup.storedPage = 1;
  KeywordBenchRig rig(setup);
  if (!rig.ready()) return 1;
  KeywordPage& kw = *rig.kw;
  common::dialogs::DialogCapture capture;
  QTemporaryDir dir;
  history::HistoryStore store(dir.filePath(QStringLiteral("history.sqlite")));
  if (!store.open()) {
    std::printf("history store: %s\n", qPrintable(store.errorMessage()));
    return 1;
  }
  kw.setHistory(&store, [&] { return rig.code; });

  QVector<qint64> without, with;
  QElapsedTimer clock;
  for (int r = 0; r < 2 * rounds; ++r) {
    const bool keeping = (r % 2 == 1) != (r / 2 % 2 == 1);
    setSetting("evidence_cap_mib", keeping ? 256 : 0);
    clock.start();
    kw.UpdateRanks();
    (keeping ? with : without) << clock.elapsed();
  }
  const qint64 a = median(without), b = median(with);
  const double share = a > 0 ? 100.0 * double(b - a) / double(a) : 0.0;
  std::printf(
      "rank update, %d keywords, %d rounds: without kept pages %lld ms, with %lld ms (median); "
      "difference %+.1f%%; %lld KiB kept\n",
      keywords, rounds, a, b, share, store.evidenceBytes() / 1024);
  char value[32];
  std::snprintf(value, sizeof value, "%+.1f%%", share);
  bench::printSummaryLine("rank update keeping the pages judged from, against keeping none", value,
                          "< +5%");

  // Competitors: one on the target's own page, one on the page before it is asked (page 1 is
  // the only page walked).
  rig.clearServed();
  kw.UpdateRanks();
  const int bare = rig.pagesServed();
  // Positions: every record of the pass above carries the target's place on its page and, its
  // page being page 1, overall; no page is loaded for them (one page a keyword, as before).
  int placed = 0, overall = 0;
  {
    QHash<qint64, history::RankRecord> latest;
    for (const history::RankRecord& r : store.observedRecords(rig.code)) latest[r.keywordId] = r;
    for (const history::RankRecord& r : latest) {
      placed += r.place == setup.position ? 1 : 0;
      overall += r.overall == setup.position ? 1 : 0;
    }
  }
  std::printf(
      "positions, %d keywords (target at position %d, page 1): place recorded for %d, place "
      "overall "
      "for %d; page loads of the pass %d\n",
      keywords, setup.position, placed, overall, bare);
  std::snprintf(value, sizeof value, "%.2f", keywords > 0 ? double(bare) / keywords : 0.0);
  bench::printSummaryLine("page loads a keyword of a pass recording positions", value, "1.00");
  for (int k = 0; k < keywords; ++k) {  // keyword k is record lid k + 1 of the fresh database
    QString error;
    store.setCompetitors(
        rig.code, k + 1,
        {QStringLiteral("result-1.example.net"), QStringLiteral("result-9.example.net")}, &error);
  }
  rig.clearServed();
  kw.UpdateRanks();
  const int withCompetitors = rig.pagesServed();
  std::printf(
      "page loads, %d keywords: without competitors %d, with two competitors each on the "
      "pages walked %d\n",
      keywords, bare, withCompetitors);
  std::snprintf(value, sizeof value, "%+d", withCompetitors - bare);
  bench::printSummaryLine("page loads added by competitors seen on the pages walked", value, "0");

  // The history view of keyword 1, whose records keep their pages.
  const QString keyword = rig.keyword(0);
  const QString target = QStringLiteral("www.kept-0.example.com");
  QVector<qint64> opens, shows;
  for (int r = 0; r < 5; ++r) {
    clock.restart();
    HistoryDialog dialog(keyword, target, store.recordsFor(rig.code, 1, keyword, target));
    dialog.setEvidenceSource([&](qint64 id) { return store.evidenceFor(id); });
    dialog.show();
    dialog.repaint();
    QApplication::processEvents();
    opens << clock.elapsed();
    clock.restart();
    EvidenceView* view = dialog.showEvidence();
    shows << clock.elapsed();
    if (r == 0)
      std::printf("history view: %d records, kept pages %s, entries marked %d\n",
                  dialog.lhistorygrid ? dialog.lhistorygrid->model()->rowCount() : 0,
                  dialog.lhistoryevidence->isEnabled() ? "yes" : "no",
                  view ? view->markedEntries() : -1);
    delete view;
  }
  std::printf(
      "history view with kept pages: open to painted %lld ms; 为什么是这个排名 shown and "
      "marked %lld ms (medians of 5)\n",
      median(opens), median(shows));
  std::snprintf(value, sizeof value, "%lld ms", median(opens));
  bench::printSummaryLine("history view of a keyword with kept pages, open to painted", value,
                          "< 300 ms");
  std::snprintf(value, sizeof value, "%lld ms", median(shows));
  bench::printSummaryLine("kept results page shown with the target marked", value, "< 300 ms");

  // A long history with the default cap: the pruning rule keeps the file bounded.
  const int checks = argc > 3 ? atoi(argv[3]) : 10000;
  const int kib = argc > 4 ? atoi(argv[4]) : 40;
  ClientSettings::setCurrent(ClientSettings());
  // The demo's pages as the updates above kept them.
  qint64 demoPage = 0;
  {
    QSqlQuery q(QSqlDatabase::database(store.connectionName(), false));
    if (q.exec(QStringLiteral("SELECT AVG(size) FROM evidence_page")) && q.next())
      demoPage = q.value(0).toLongLong();
  }
  QTemporaryDir longDir;
  const QString longPath = longDir.filePath(QStringLiteral("history.sqlite"));
  history::HistoryStore longStore(longPath);
  if (!longStore.open()) return 1;
  history::EvidencePage page;
  page.address = QStringLiteral("http://www.baidu.localhost:1/s?wd=k&pn=0&usm=2");
  // About 0.75 bytes compressed per character of this text.
  page.html = bench::noisyText(qsizetype(kib) * 1024 * 4 / 3);
  page.pageChars = page.html.size();
  const qint64 packed = history::packEvidence(page).data.size();
  clock.restart();
  for (int i = 0; i < checks; ++i) {
    history::RankRecord r;
    r.account = QStringLiteral("A1001");
    r.keywordId = 1 + i % 100;
    r.keyword = QStringLiteral("关键词%1").arg(r.keywordId);
    r.target = QStringLiteral("www.kept.example.com");
    r.engine = QStringLiteral("百度");
    r.outcome = history::Outcome::Found;
    r.page = 1 + i % 7;
    page.time = QDateTime::currentDateTimeUtc();
    longStore.recordWithEvidence(r, page);
  }
  const qint64 elapsed = clock.elapsed();
  const qint64 file = fileBytes(longPath);
  std::printf(
      "history of %d checks, each page %lld KiB compressed (the demo's pages: %lld bytes a "
      "check), cap %d MiB: file %.1f MB, pages %.1f MiB kept, %d records, written in %lld ms\n",
      checks, packed / 1024, demoPage, ClientSettings::current().evidenceCapMib(),
      double(file) / 1e6, double(longStore.evidenceBytes()) / double(1024 * 1024),
      longStore.recordCount(), elapsed);
  std::snprintf(value, sizeof value, "%.1f MB", double(file) / 1e6);
  bench::printSummaryLine("history of 10,000 checks with their pages, file size", value,
                          "< 200 MB");
  return 0;
}
