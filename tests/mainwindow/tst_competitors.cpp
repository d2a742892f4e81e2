// A keyword's competitors: the walk's decisions from a table, the rank update recording them from
// the pages walked against the simulated engines (and walking on only where it must), the
// editor's refusals, and the history's line and column per site.
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "history/HistoryStore.h"
#include "mainwindow/CompetitorDialog.h"
#include "mainwindow/CompetitorWalk.h"
#include "mainwindow/HistoryDialog.h"
#include "mainwindow/KeywordColumns.h"
#include "tests/mainwindow/KeywordFixture.h"

namespace {

// One rank text per site, "-" for a site without a verdict.
QStringList rankTexts(const QStringList& sites, const QVector<history::SiteRank>& ranks) {
  QStringList out;
  for (const QString& site : sites) {
    QString text = QStringLiteral("-");
    for (const history::SiteRank& r : ranks)
      if (r.site == site)
        text = history::siteRankText(r) +
               (r.overall > 0 ? QStringLiteral(" #%1").arg(r.overall) : QString());
    out << text;
  }
  return out;
}

}  // namespace

class TstCompetitors : public QObject {
  Q_OBJECT

 public:
  static void initMain() { kwtest::browserEnvironment(); }

 private:
  kwtest::Engines engines_;
  std::unique_ptr<kwtest::Fixture> fx_;
  std::unique_ptr<history::HistoryStore> store_;
  ClientSettings settings_;

  void setCompetitorPages(int pages) {
    ClientSettings s = settings_;
    s.set(QStringLiteral("competitor_pages"), QString::number(pages));
    ClientSettings::setCurrent(s);
  }

 private slots:
  void initTestCase() {
    QVERIFY(engines_.start());
    settings_ = ClientSettings::current();
  }
  void init() {
    fx_ = std::make_unique<kwtest::Fixture>();
    QVERIFY(fx_->open(testsupport::createSqliteDatabase(fx_->dir.path())));
    store_ = std::make_unique<history::HistoryStore>(
        fx_->dir.filePath(QStringLiteral("history.sqlite")));
    QVERIFY(store_->open());
    fx_->kw->setHistory(store_.get(), [this] { return fx_->account.code; });
    engines_.engines.clearServed();
  }
  void cleanup() {
    fx_.reset();
    store_.reset();
    ClientSettings::setCurrent(settings_);
  }

  // Events: "page flags" (one 1/0 per site: shown or not), "page flags end" (the list ends
  // there), "page ?" (could not be checked).
  void walk_data() {
    QTest::addColumn<int>("sites");
    QTest::addColumn<int>("firstPages");
    QTest::addColumn<QString>("events");  // "|" between events
    QTest::addColumn<int>("next");
    QTest::addColumn<QString>("ranks");  // "|" between sites
    // Events: "page places" (one digit per site: its place, 0 when not on the page; ten entries
    // a page), "page ?" for a page not checked, "end" when the list ends there.
    QTest::newRow("seen on a later page: the pages before are walked")
        << 1 << 5 << "3 1" << 1 << "-";
    QTest::newRow("seen, the pages before shown without it")
        << 1 << 5 << "3 1|1 0|2 0" << 0 << "第 3 页 #21";
    QTest::newRow("not seen: from page 1") << 1 << 5 << "3 0" << 1 << "-";
    QTest::newRow("the first page seen on counts") << 1 << 5 << "3 1|2 4|1 0" << 0 << "第 2 页 #14";
    // The fault this rule mends: alone, a rival on pages 1 and 4 came out on page 4.
    QTest::newRow("a rival on pages 1 and 4, alone") << 1 << 5 << "4 2|1 7" << 0 << "第 1 页 #7";
    QTest::newRow("pages 1 to N walked without it")
        << 1 << 3 << "3 0|1 0|2 0" << 0 << "第1–3页内未找到";
    QTest::newRow("seen beyond N only") << 1 << 2 << "3 5|1 0|2 0" << 0 << "第1–2页内未找到";
    QTest::newRow("the list ends before N") << 1 << 5 << "1 0|2 0 end" << 0 << "第1–2页内未找到";
    QTest::newRow("walks on past the pages walked")
        << 2 << 5 << "3 10|1 00|2 00" << 4 << "第 3 页 #21|-";
    QTest::newRow("a page not checked ends the walk, no verdict from it")
        << 2 << 5 << "3 10|1 ?" << 0 << "-|-";
    QTest::newRow("a page not checked beyond N is no gap")
        << 1 << 2 << "3 ?|1 0|2 0" << 0 << "第1–2页内未找到";
  }
  void walk() {
    QFETCH(int, sites);
    QFETCH(int, firstPages);
    QFETCH(QString, events);
    QFETCH(int, next);
    QFETCH(QString, ranks);
    QStringList names;
    for (int i = 0; i < sites; ++i) names << QStringLiteral("rival-%1.example.com").arg(i);
    CompetitorWalk w(names, firstPages);
    for (const QString& event : events.split(u'|')) {
      const QStringList parts = event.split(u' ');
      const int page = parts[0].toInt();
      if (parts[1] == QLatin1String("?")) {
        w.pageUnchecked(page);
        continue;
      }
      QList<int> places;
      for (QChar c : parts[1]) places << c.digitValue();
      w.pageShown(page, places, 10, parts.size() > 2);
    }
    QCOMPARE(w.nextPage(), next);
    QCOMPARE(rankTexts(names, w.ranks()).join(u'|'), ranks);
  }

  // A rank update on Baidu for "seo优化" (target on page 3 of 10; fillers result-N.example.net
  // at position N, ten a page): the pages asked in order, and each competitor's rank recorded.
  void rankUpdate_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("siteList");  // "|" between sites
    QTest::addColumn<int>("firstPages");
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<QString>("ranks");  // "|" between sites
    // clang-format off
    QTest::newRow("seen on the page of the target: the pages before it are walked")
        << "seo优化" << 3 << "result-25.example.net" << 5 << QList<int>{3, 1, 2}
        << "第 3 页 #25";
    QTest::newRow("seen on the way down: the pages below are walked")
        << "seo优化" << 5 << "result-45.example.net" << 5 << QList<int>{5, 4, 3, 1, 2}
        << "第 5 页 #45";
    QTest::newRow("walks on from page 1 until both are seen")
        << "seo优化" << 3 << "result-5.example.net|http://www.result-45.example.net" << 5
        << QList<int>{3, 1, 2, 4, 5} << "第 1 页 #5|第 5 页 #45";
    QTest::newRow("not within the first N pages")
        << "seo优化" << 3 << "rival.example.org" << 2 << QList<int>{3, 1, 2}
        << "第1–2页内未找到";
    QTest::newRow("a list of two pages, both walked for the target")
        << "无目标" << 1 << "rival.example.org" << 5 << QList<int>{1, 2}
        << "第1–2页内未找到";
    // clang-format on
  }
  void rankUpdate() {
    QFETCH(QString, keyword);
    QFETCH(int, stored);
    QFETCH(QString, siteList);
    QFETCH(int, firstPages);
    QFETCH(QList<int>, asked);
    QFETCH(QString, ranks);
    const QStringList sites = siteList.split(u'|');
    setCompetitorPages(firstPages);
    const qint64 id =
        fx_->addKeyword({keyword, QStringLiteral("target-a.example.com"), QStringLiteral("百度"),
                         engines_.url(QStringLiteral("baidu")), stored});
    QString error;
    QVERIFY(store_->setCompetitors(fx_->account.code, id, sites, &error));
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    QCOMPARE(capture.messages.size(), 1);  // the closing box alone
    QCOMPARE(engines_.engines.pagesServed(QStringLiteral("baidu"), keyword), asked);
    const auto records = store_->recordsFor(fx_->account.code, id, QString(), QString());
    QCOMPARE(records.size(), 1);
    QCOMPARE(rankTexts(sites, records[0].competitors).join(u'|'), ranks);
  }

  // The walk on for competitors ends with the stop flag like the search: the keyword is not
  // written at all, neither its verdict nor its competitors.
  void stopDuringTheWalkOn() {
    const qint64 id =
        fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 3});
    QString error;
    QVERIFY(store_->setCompetitors(fx_->account.code, id, {QStringLiteral("rival.example.org")},
                                   &error));
    // Stopped once the walk on has asked page 1 (the target was found on page 3 before).
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      if (engines_.engines.pagesServed(QStringLiteral("baidu"), QStringLiteral("seo优化")).size() >=
          2)
        fx_->stop.set();
    });
    poll.start(5);
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    poll.stop();
    const QList<int> asked =
        engines_.engines.pagesServed(QStringLiteral("baidu"), QStringLiteral("seo优化"));
    QVERIFY2(asked.size() < 5, qPrintable(QString::number(asked.size())));
    QCOMPARE(asked.mid(0, 2), (QList<int>{3, 1}));
    QCOMPARE(store_->recordsFor(fx_->account.code, id, QString(), QString()).size(), 0);
    QCOMPARE(fx_->field(id, QStringLiteral("ltimelast")), QString());
    QVERIFY(capture.messages.isEmpty());
  }

  // The editor refuses the target itself (however it is written) and keeps each site once.
  void editor() {
    const qint64 id =
        fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 3});
    fx_->kw->ShowMyKeywords();
    fx_->child<ResultGrid>("grid1")->selectRow(1);
    std::unique_ptr<CompetitorDialog> dialog(fx_->kw->editCompetitors(false));
    QVERIFY(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    common::dialogs::DialogCapture capture;
    dialog->lcompetitor[0]->setText(QStringLiteral("rival.example.org"));
    dialog->lcompetitor[2]->setText(QStringLiteral("HTTP://www.Target-A.example.com/"));
    QVERIFY(!dialog->save());
    QCOMPARE(capture.takeMessages(),
             QStringLiteral("竞争对手网址不能与目标网址相同：HTTP://www.Target-A.example.com/"));
    QCOMPARE(store_->competitors(fx_->account.code, id), QStringList());
    dialog->lcompetitor[2]->setText(QStringLiteral(" http://rival.example.org/ "));
    dialog->lcompetitor[4]->setText(QStringLiteral("result-5.example.net"));
    dialog->findChild<QPushButton*>(QStringLiteral("lcompetitorsave"))->click();
    QVERIFY(capture.messages.isEmpty());
    QCOMPARE(
        store_->competitors(fx_->account.code, id),
        (QStringList{QStringLiteral("rival.example.org"), QStringLiteral("result-5.example.net")}));
    QVERIFY(!dialog->isVisible());
    // Shown again, the boxes hold the list.
    std::unique_ptr<CompetitorDialog> again(fx_->kw->editCompetitors(false));
    again->setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(again->lcompetitor[1]->text(), QStringLiteral("result-5.example.net"));
  }

  // The history shows one line per site and exports one column per site.
  void historyPerSite() {
    const qint64 id =
        fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 3});
    QString error;
    const QStringList sites{QStringLiteral("result-25.example.net"),
                            QStringLiteral("rival.example.org")};
    QVERIFY(store_->setCompetitors(fx_->account.code, id, sites, &error));
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    fx_->child<ResultGrid>("grid1")->selectRow(1);
    std::unique_ptr<HistoryDialog> dialog(fx_->kw->showKeywordHistory(false));
    QVERIFY(dialog);
    // rival.example.org, never seen, draws nothing.
    QCOMPARE(dialog->lineNames(), (QStringList{QStringLiteral("百度"), sites[0]}));
    const QVector<QStringList> rows = dialog->tableRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].mid(rows[0].size() - 2), sites);
    QCOMPARE(rows[1].mid(rows[1].size() - 2),
             (QStringList{QStringLiteral("第 3 页"), QStringLiteral("第1–5页内未找到")}));
  }
};

QTEST_MAIN(TstCompetitors)
#include "tst_competitors.moc"
