#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <atomic>

#include "analysis/AnalysisPage.h"
#include "analysis/PageFacts.h"
#include "browser/Browser.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "database/ServiceDatabase.h"
#include "tests/analysis/TestSupport.h"
#include "tests/support/TestDatabases.h"
#include "testsites/AnalysisPages.h"
#include "testsites/SiteServer.h"

using namespace analysis;

// The whole page analysis: the analysis page on a real widget, the real Qt WebEngine loading the
// simulated pages from a loopback server on its own threads, and a real SQLite database.
class TstPageAnalysis : public QObject {
  Q_OBJECT

 public:
  static void initMain() { initBrowserEnvironment(); }

 private:
  testsites::SiteServer server_;
  std::atomic<int> changing_{0};
  QTemporaryDir dir_;
  StopFlag stop_;
  std::unique_ptr<ServiceDatabase> db_;
  RecordingStatus status_;
  std::unique_ptr<QWidget> tab_;
  AnalysisPage* page_ = nullptr;

  QString url(const QString& path) const { return server_.baseUrl() + path; }
  // The page's controls, found by object name in the tab they are laid into.
  template <class T>
  T* child(const char* name) const {
    return tab_->findChild<T*>(QLatin1String(name));
  }

  void analyse(const QString& address, const QString& target = QString()) {
    child<QLineEdit>("lseourl")->setText(address);
    child<QLineEdit>("lseokeytarget")->setText(target);
    QSignalSpy finished(page_, &AnalysisPage::analysisFinished);
    child<QPushButton>("lseoapply")->click();  // returns when the run is over
    QCOMPARE(finished.size(), 1);
  }

  QStringList column(const ResultGrid* grid, int col, int firstRow = 1) const {
    QStringList out;
    for (int row = firstRow; row < grid->rowCount(); ++row) out << grid->cellText(row, col);
    return out;
  }

  // The lwebtext rows of an address: ltitle|lkey|ldescript|ltext.
  QStringList stored(const QString& address) {
    const bool ok = db_->query(db_->rslist,
                               Statement(QStringLiteral("select * from lwebtext where lurl=:u"))
                                   .bind(QStringLiteral("u"), address),
                               false);
    if (!ok) return {QStringLiteral("query failed")};
    QStringList out;
    for (db_->rslist.moveFirst(); !db_->rslist.eof(); db_->rslist.moveNext())
      out << db_->rslist.text(QStringLiteral("ltitle")) + QStringLiteral("|") +
                 db_->rslist.text(QStringLiteral("lkey")) + QStringLiteral("|") +
                 db_->rslist.text(QStringLiteral("ldescript")) + QStringLiteral("|") +
                 db_->rslist.text(QStringLiteral("ltext"));
    return out;
  }

 private slots:
  void initTestCase() {
    testsites::registerAnalysisPages(server_);
    server_.route(QString(), QStringLiteral("/seo/changing"), [this](const testsites::Request&) {
      const int n = ++changing_;
      const auto* known = testsites::findAnalysisPage(QStringLiteral("known"));
      testsites::AnalysisPage p = *known;
      p.titles = QStringList{QStringLiteral("第%1次").arg(n)};
      p.anchors.clear();
      return testsites::Response::html(testsites::analysisPageHtml(p, 0));
    });
    QVERIFY(server_.start());
    QVERIFY(dir_.isValid());
    db_ = std::make_unique<ServiceDatabase>(stop_);
    db_->open(testsupport::createSqliteDatabase(dir_.path()));
    tab_ = std::make_unique<QWidget>();
    tab_->setObjectName("TabControlPage4");
    page_ = new AnalysisPage(tab_.get(), *db_, stop_, status_);
    page_->options().moreTextBoundMs = 300;
    page_->linkChecker().setTimeoutMs(5000);
    tab_->resize(1000, 700);
    tab_->show();
  }

  void cleanupTestCase() { tab_.reset(); }

  void controlsAreLaidIntoThePage() {
    for (const char* name :
         {"lseourl", "lseokeytarget", "lseoweb", "lseotitle", "lseodescription", "lseokey",
          "lseocontent", "lseokeygrid", "lseourlgrid", "lseoapply", "lskiplink"})
      QVERIFY2(tab_->findChild<QWidget*>(QLatin1String(name)), name);
    QCOMPARE(child<QPushButton>("lseoapply")->text(), QStringLiteral("SEO分析"));
    QCOMPARE(child<QPushButton>("lskiplink")->text(), QStringLiteral("跳过当前死链分析"));
    QCOMPARE(column(child<ResultGrid>("lseourlgrid"), urlcol::RowHeader, 0).size(), 1);
    QCOMPARE(child<ResultGrid>("lseourlgrid")->cellText(0, urlcol::Address),
             QStringLiteral("锚地址"));
    QCOMPARE(child<ResultGrid>("lseokeygrid")->cellText(0, keycol::Anchors),
             QStringLiteral("内链密度"));
  }

  // A known page: fields, both grids, densities, dead-link states and the stored row.
  void knownPage() {
    const QString address = url(QStringLiteral("/seo/known"));
    analyse(QStringLiteral("  ") + address + QStringLiteral("  "), QStringLiteral("目标 词"));
    QCOMPARE(child<QLineEdit>("lseotitle")->text(), QStringLiteral("网站优化测试页"));
    QCOMPARE(child<QLineEdit>("lseodescription")->text(),
             QStringLiteral("网站优化的描述文字，介绍本页内容"));
    QCOMPARE(child<QLineEdit>("lseokey")->text(), QStringLiteral("网站优化, SEO，关键词,,排名"));
    QVERIFY(child<QPlainTextEdit>("lseocontent")
                ->toPlainText()
                .startsWith(QStringLiteral("网站优化是让搜索引擎")));

    const ResultGrid* keys = child<ResultGrid>("lseokeygrid");
    QCOMPARE(column(keys, keycol::Keyword),
             (QStringList{QStringLiteral("推荐密度"), QStringLiteral("目标词"),
                          QStringLiteral("网站优化"), QStringLiteral("SEO"),
                          QStringLiteral("关键词"), QStringLiteral("排名")}));
    QCOMPARE(column(keys, keycol::Number),
             (QStringList{QStringLiteral(""), QStringLiteral("1"), QStringLiteral("2"),
                          QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}));
    QCOMPARE(keys->cellText(1, keycol::Title) + keys->cellText(1, keycol::Description) +
                 keys->cellText(1, keycol::Body) + keys->cellText(1, keycol::Anchors),
             QStringLiteral("1~21~21~2"));
    // 网站优化: once in the 7-character title, in 1 of 7 anchor texts.
    QCOMPARE(keys->cellText(3, keycol::Title), QStringLiteral("密度1 频率14%"));
    QCOMPARE(keys->cellText(3, keycol::Anchors), QStringLiteral("密度1 频率14%"));
    QCOMPARE(keys->cellText(4, keycol::Title), QStringLiteral("密度0 频率0%"));
    for (int row = 2; row < keys->rowCount(); ++row)
      for (int col = keycol::Title; col <= keycol::Anchors; ++col)
        QVERIFY(keys->cellText(row, col).startsWith(QStringLiteral("密度")));

    // In the room the page has in a 1024×700 main window, both grids show the header and
    // four more rows whole, without scrolling.
    tab_->resize(1000, 580);
    QCoreApplication::processEvents();
    for (const ResultGrid* grid :
         {child<ResultGrid>("lseokeygrid"), child<ResultGrid>("lseourlgrid")})
      QVERIFY2(grid->rowViewportPosition(4) + grid->rowHeight(4) <= grid->viewport()->height(),
               qPrintable(grid->objectName()));
    tab_->resize(1000, 700);

    const ResultGrid* links = child<ResultGrid>("lseourlgrid");
    const QString base = server_.baseUrl();
    QCOMPARE(column(links, urlcol::Number),
             (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                          QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                          QStringLiteral("7")}));
    QCOMPARE(links->cellText(1, urlcol::Text), QStringLiteral("首页 <b>优化</b>"));
    QCOMPARE(links->cellText(1, urlcol::Title), QStringLiteral("回到首页"));
    QCOMPARE(column(links, urlcol::Address),
             (QStringList{base + QStringLiteral("/link/ok"), base + QStringLiteral("/link/missing"),
                          QString(), QStringLiteral("mailto:info@example.com"),
                          QStringLiteral("javascript:void(0)"),
                          QStringLiteral("https://127.0.0.1:%1/link/ok").arg(server_.port()),
                          base + QStringLiteral("/link/ok?from=known")}));
    QCOMPARE(column(links, urlcol::State),
             (QStringList{QStringLiteral("有效"), QStringLiteral("死链"), QStringLiteral("未知"),
                          QStringLiteral("未知"), QStringLiteral("未知"), QStringLiteral("未知"),
                          QStringLiteral("有效")}));
    // Seconds only for the requested links; on a loaded machine a loopback answer may take one.
    const QStringList seconds = column(links, urlcol::Seconds);
    for (int i : {0, 1, 6})
      QVERIFY2(seconds[i] == QStringLiteral("0") || seconds[i] == QStringLiteral("1"),
               qPrintable(seconds[i]));
    for (int i : {2, 3, 4, 5}) QVERIFY2(seconds[i].isEmpty(), qPrintable(seconds[i]));

    const QStringList rows = stored(address);  // kept under the trimmed address
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows[0].startsWith(
                 QStringLiteral("网站优化测试页|网站优化, "
                                "SEO，关键词,,排名|网站优化的描述文字，介绍本页内容|网站优化是让")),
             qPrintable(rows[0]));
    QVERIFY(!status_.visible);
    QVERIFY(stop_.isSet());
    QVERIFY(child<QPushButton>("lseoapply")->isEnabled());
  }

  void secondTitleElementWins() {
    analyse(url(QStringLiteral("/seo/twotitles")));
    QCOMPARE(child<QLineEdit>("lseotitle")->text(), QStringLiteral("第二个标题"));
  }

  void noKeywordsNoAnchors() {
    analyse(url(QStringLiteral("/seo/bare")));
    QCOMPARE(child<ResultGrid>("lseokeygrid")->rowCount(), 2);
    QCOMPARE(child<ResultGrid>("lseourlgrid")->rowCount(), 1);
    QCOMPARE(child<QLineEdit>("lseokey")->text(), QString());
    QVERIFY(stored(url(QStringLiteral("/seo/bare"))).isEmpty());  // no keywords: not kept
  }

  void keywordList_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("meta");
    QTest::addColumn<QStringList>("list");
    QTest::newRow("target first, all separators")
        << " 目标 词 "
        << "网站优化, SEO，关键词,,排名,"
        << QStringList{QStringLiteral("目标词"), QStringLiteral("网站优化"), QStringLiteral("SEO"),
                       QStringLiteral("关键词"), QStringLiteral("排名")};
    QTest::newRow("repeats kept") << "seo"
                                  << "seo,seo"
                                  << QStringList{QStringLiteral("seo"), QStringLiteral("seo"),
                                                 QStringLiteral("seo")};
    QTest::newRow("target only") << "目标"
                                 << "" << QStringList{QStringLiteral("目标")};
    QTest::newRow("blanks only") << "  "
                                 << " , ，" << QStringList{};
    QTest::newRow("nothing") << ""
                             << "" << QStringList{};
  }
  void keywordList() {
    QFETCH(QString, target);
    QFETCH(QString, meta);
    QFETCH(QStringList, list);
    QCOMPARE(buildKeywordList(target, meta), list);
  }

  void analysingTheSameAddressAgainUpdatesItsRow() {
    const QString address = url(QStringLiteral("/seo/changing"));
    analyse(address);
    analyse(QStringLiteral(" ") + address);
    const QStringList rows = stored(address);
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows[0].startsWith(QStringLiteral("第%1次|").arg(changing_.load())),
             qPrintable(rows[0]));
  }

  void quotesAreStoredAsCarets() {
    analyse(url(QStringLiteral("/seo/quotes")));
    QCOMPARE(child<QLineEdit>("lseotitle")->text(), QStringLiteral("O'Brien's ^^ 页面"));
    const QStringList rows = stored(url(QStringLiteral("/seo/quotes")));
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows[0].startsWith(
                 QStringLiteral("O^^Brien^^s ^^ 页面|it^^s,网站|it^^s a page with ^^ marks|Don^^t "
                                "panic ^^ it^^s fine.")),
             qPrintable(rows[0]));
  }

  // The length conditions of the stored digest, one short of each limit and just over all.
  void lengthConditions_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("kept");
    const QString body201 = QString(201, QChar(QLatin1Char('x')));
    const QString body200 = QString(200, QChar(QLatin1Char('x')));
    QTest::newRow("just enough") << QStringLiteral("t=T&d=abcd&k=abc&b=") + body201 << true;
    QTest::newRow("description of 3") << QStringLiteral("t=T&d=abc&k=abc&b=") + body201 << false;
    QTest::newRow("keywords of 2") << QStringLiteral("t=T&d=abcd&k=ab&b=") + body201 << false;
    QTest::newRow("body of 200") << QStringLiteral("t=T&d=abcd&k=abc&b=") + body200 << false;
    QTest::newRow("no title") << QStringLiteral("d=abcd&k=abc&b=") + body201 << false;
  }
  void lengthConditions() {
    QFETCH(QString, query);
    QFETCH(bool, kept);
    const QString address = url(QStringLiteral("/seo/custom?") + query);
    analyse(address);
    QCOMPARE(child<QPlainTextEdit>("lseocontent")->toPlainText().size(),
             query.size() - query.indexOf(QStringLiteral("b=")) - 2);
    QCOMPARE(stored(address).size(), kept ? 1 : 0);
    QCOMPARE(child<ResultGrid>("lseokeygrid")->rowCount(),
             3);  // the grids are filled whether kept or not
  }

  void lateContentIsWaitedFor() {
    page_->options().moreTextBoundMs = 5000;
    analyse(url(QStringLiteral("/seo/late")));
    page_->options().moreTextBoundMs = 300;
    QVERIFY(child<QPlainTextEdit>("lseocontent")->toPlainText().contains(QStringLiteral("LATE:")));
  }

  // A page that never shows 20 characters waits until the stop button; the steps after still run.
  void emptyPageWaitsForTheStop() {
    QTimer::singleShot(1500, [this] { stop_.set(); });
    QElapsedTimer clock;
    clock.start();
    analyse(url(QStringLiteral("/seo/empty")));
    QVERIFY(clock.elapsed() >= 1400);
    QCOMPARE(child<QLineEdit>("lseotitle")->text(), QString());
    QCOMPARE(child<ResultGrid>("lseourlgrid")->rowCount(), 1);
    QVERIFY(stored(url(QStringLiteral("/seo/empty"))).isEmpty());
    QVERIFY(!page_->lastOutcome().loaded);
  }

  // A 404 or 500 answer that carries a whole page is analysed like any page: the browser shows it.
  void errorAnswerWithAPageIsAnalysed_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("keywords");
    QTest::newRow("404") << "notfound"
                         << "网站优化,页面";
    QTest::newRow("500") << "failing"
                         << "网站优化,服务器";
  }
  void errorAnswerWithAPageIsAnalysed() {
    QFETCH(QString, name);
    QFETCH(QString, keywords);
    const testsites::AnalysisPage* fixture = testsites::findAnalysisPage(name);
    QVERIFY(fixture);
    const QString address = url(QStringLiteral("/seo/") + name);
    analyse(address);
    QVERIFY(page_->lastOutcome().loaded);
    QCOMPARE(child<QLineEdit>("lseotitle")->text(), fixture->titles.first());
    QVERIFY(!child<QLineEdit>("lseodescription")->text().isEmpty());
    QCOMPARE(child<QLineEdit>("lseokey")->text(), keywords);
    QVERIFY(child<QPlainTextEdit>("lseocontent")->toPlainText().startsWith(fixture->text.left(10)));
    const ResultGrid* links = child<ResultGrid>("lseourlgrid");
    QCOMPARE(column(links, urlcol::Address),
             (QStringList{server_.baseUrl() + QStringLiteral("/link/ok"),
                          server_.baseUrl() + QStringLiteral("/link/missing")}));
    QCOMPARE(column(links, urlcol::Title),
             (QStringList{QStringLiteral(""), QStringLiteral("地图")}));
    QCOMPARE(column(links, urlcol::State),
             (QStringList{QStringLiteral("有效"), QStringLiteral("死链")}));
    QCOMPARE(column(child<ResultGrid>("lseokeygrid"), keycol::Keyword, 2),
             keywords.split(QLatin1Char(',')));
    QCOMPARE(stored(address).size(), 1);
  }

  // Where nothing is shown (no server, or an error answer without a body, for which the browser
  // puts up its own error page) the wait ends without the stop button and nothing is analysed.
  void nothingShown_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("closed port")
        << QStringLiteral("http://127.0.0.1:%1/").arg(testsites::SiteServer::closedPort());
    QTest::newRow("404 without a body") << url(QStringLiteral("/seo/nobody"));
  }
  void nothingShown() {
    QFETCH(QString, address);
    QTimer safety;
    safety.setSingleShot(true);
    connect(&safety, &QTimer::timeout, this, [this] { stop_.set(); });
    safety.start(30000);
    analyse(address);
    QVERIFY2(safety.isActive(), "only the stop flag ended the wait");
    QVERIFY(!page_->lastOutcome().loaded);
    QCOMPARE(child<QLineEdit>("lseotitle")->text(), QString());
    QCOMPARE(child<QPlainTextEdit>("lseocontent")->toPlainText(), QString());
    QCOMPARE(child<ResultGrid>("lseourlgrid")->rowCount(), 1);
    QVERIFY(stored(address).isEmpty());
  }

  // Every kind of link on one page, with the addresses as the browser reports them: each gets the
  // state of the link table, and the requested ones their seconds. Links with "|", "^", "{", "}",
  // "`" or a backslash in the query are reported as written and are valid.
  void linksAsTheBrowserReportsThem() {
    const auto cases = testsites::linkCases(server_.port());
    analyse(url(QStringLiteral("/seo/links")));
    const ResultGrid* links = child<ResultGrid>("lseourlgrid");
    QCOMPARE(links->rowCount(), cases.size() + 1);
    int special = 0;
    for (int i = 0; i < cases.size(); ++i) {
      const auto& c = cases[i];
      const int row = i + 1;
      if (c.name == QStringLiteral("capital scheme"))
        continue;  // the browser reads "HTTP://" as "http://"
      if (c.name.endsWith(QStringLiteral("in the query"))) {
        QCOMPARE(links->cellText(row, urlcol::Address), c.href);  // reported as written
        ++special;
      }
      QVERIFY2(links->cellText(row, urlcol::State) == c.state,
               qPrintable(c.name + QStringLiteral(": ") + links->cellText(row, urlcol::State)));
      bool isNumber = false;
      links->cellText(row, urlcol::Seconds).toInt(&isNumber);
      QVERIFY2(isNumber == c.requested,
               qPrintable(c.name + QStringLiteral(": ") + links->cellText(row, urlcol::Seconds)));
    }
    QCOMPARE(special, 5);
  }

  // The skip button, pressed while a slow link is requested, moves the check on to the next link.
  void skipButtonSkipsASlowLink() {
    QMetaObject::Connection c = connect(
        &page_->linkChecker(), &LinkChecker::requestStarted, this, [this](const QString& address) {
          if (address.contains(QStringLiteral("slow")))
            QTimer::singleShot(400, child<QPushButton>("lskiplink"), &QPushButton::click);
        });
    QElapsedTimer clock;
    clock.start();
    analyse(url(QStringLiteral("/seo/skip")));
    disconnect(c);
    QVERIFY(clock.elapsed() < 20000);
    QCOMPARE(column(child<ResultGrid>("lseourlgrid"), urlcol::State),
             (QStringList{QStringLiteral("连接失败"), QStringLiteral("有效")}));
  }
};

QTEST_MAIN(TstPageAnalysis)
#include "tst_pageanalysis.moc"
