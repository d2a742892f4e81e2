#include <QElapsedTimer>
#include <QPushButton>
#include <QtTest>

#include "analysis/DeadLinks.h"
#include "common/widgets/ResultGrid.h"
#include "tests/analysis/TestSupport.h"
#include "testsites/AnalysisPages.h"
#include "testsites/SiteServer.h"

using namespace analysis;

// The dead-link check against the simulated link answers on a loopback server running on its own
// threads.
class TstDeadLinks : public QObject {
  Q_OBJECT

 private:
  testsites::SiteServer server_;

  QString url(const QString& path) const { return server_.baseUrl() + path; }

  static void fill(ResultGrid& grid, const QStringList& addresses) {
    for (const QString& a : addresses) {
      const int row = grid.addDataRow();
      grid.setCellText(row, 1, QString::number(row));
      grid.setCellText(row, urlcol::Address, a);
    }
  }

 private slots:
  void initTestCase() {
    testsites::registerAnalysisPages(server_);
    QVERIFY(server_.start());
  }

  void init() { server_.clearRequests(); }

  // Every row of the link table in one check: states, seconds, and the requests the server saw
  // (GET only, one per tested address, in grid order).
  void everyKindOfLink() {
    QCOMPARE(LinkChecker().timeoutMs(), 60000);
    const auto cases = testsites::linkCases(server_.port());
    ResultGrid grid(QStringLiteral("lseourlgrid"), urlGridColumns());
    QStringList addresses;
    for (const auto& c : cases) addresses << c.href;
    fill(grid, addresses);

    LinkChecker checker;
    checker.setTimeoutMs(1500);
    StopFlag stop;
    stop.set();  // the check clears it
    RecordingStatus status;
    QElapsedTimer clock;
    clock.start();
    AnalyseDeadLinks(grid, checker, stop, status);
    const qint64 wholeCheckMs = clock.elapsed();

    QStringList expected, got, expectedPaths;
    for (int i = 0; i < cases.size(); ++i) {
      const auto& c = cases[i];
      expected << c.name + QStringLiteral(": ") + c.state +
                      (c.requested ? QStringLiteral(" seconds") : QString());
      const QString seconds = grid.cellText(i + 1, urlcol::Seconds);
      got << c.name + QStringLiteral(": ") + grid.cellText(i + 1, urlcol::State) +
                 (seconds.isEmpty() ? QString() : QStringLiteral(" seconds"));
      const QUrl u(c.href);
      if (c.requested && u.port() == server_.port()) expectedPaths << u.path();
      if (c.requested && u.port() == server_.port() && c.href.contains(QStringLiteral("redirect")))
        expectedPaths << (c.href.contains(QStringLiteral("404")) ? QStringLiteral("/link/missing")
                                                                 : QStringLiteral("/link/ok"));
    }
    QCOMPARE(got, expected);

    // Whole seconds, cut down: the 1.2 s answer and the 1.5 s time-out take at least one second
    // each. A slow machine may add seconds anywhere, but never more than the whole check took.
    int secondsTotal = 0;
    for (int i = 0; i < cases.size(); ++i) {
      if (!cases[i].requested) continue;
      bool isNumber = false;
      const int seconds = grid.cellText(i + 1, urlcol::Seconds).toInt(&isNumber);
      QVERIFY2(isNumber && seconds >= 0, qPrintable(cases[i].name));
      if (cases[i].name == QStringLiteral("slow") || cases[i].name == QStringLiteral("silent"))
        QVERIFY2(seconds >= 1, qPrintable(cases[i].name));
      secondsTotal += seconds;
    }
    QVERIFY2(secondsTotal <= wholeCheckMs / 1000,
             qPrintable(
                 QStringLiteral("%1 s in rows, %2 ms in all").arg(secondsTotal).arg(wholeCheckMs)));

    QStringList paths;
    for (const auto& r : server_.requests()) {
      QCOMPARE(r.method, QByteArray("GET"));
      paths << r.path;
    }
    QCOMPARE(paths.join(QStringLiteral(" ")), expectedPaths.join(QStringLiteral(" ")));
    QCOMPARE(status.shown, QStringList{QStringLiteral("正在进行死链分析，请稍候...")});
    QVERIFY(!status.visible);
    QVERIFY(!stop.isSet());
  }

  // Links to one server share a kept-open connection: every request reaches the server exactly
  // once and in grid order, a repeated address as often as it stands in the grid.
  void keptConnectionSendsEachRequestOnce() {
    const QStringList links{
        url(QStringLiteral("/link/ok?i=1")),      url(QStringLiteral("/link/ok?i=1")),
        url(QStringLiteral("/link/missing?i=2")), url(QStringLiteral("/link/error?i=3")),
        url(QStringLiteral("/link/redirect")),    url(QStringLiteral("/link/ok?i=1"))};
    ResultGrid grid(QStringLiteral("lseourlgrid"), urlGridColumns());
    fill(grid, links);
    LinkChecker checker;
    StopFlag stop;
    RecordingStatus status;
    AnalyseDeadLinks(grid, checker, stop, status);
    QStringList states;
    for (int row = 1; row < grid.rowCount(); ++row) states << grid.cellText(row, urlcol::State);
    QCOMPARE(states,
             QStringList({QStringLiteral("有效"), QStringLiteral("有效"), QStringLiteral("死链"),
                          QStringLiteral("有效"), QStringLiteral("有效"), QStringLiteral("有效")}));
    QStringList lines;
    for (const auto& r : server_.requests()) {
      QCOMPARE(r.raw.count("GET "), 1);
      lines << QString::fromLatin1(r.raw.left(r.raw.indexOf(" HTTP/1.1")));
    }
    QCOMPARE(
        lines,
        QStringList({QStringLiteral("GET /link/ok?i=1"), QStringLiteral("GET /link/ok?i=1"),
                     QStringLiteral("GET /link/missing?i=2"), QStringLiteral("GET /link/error?i=3"),
                     QStringLiteral("GET /link/redirect"), QStringLiteral("GET /link/ok"),
                     QStringLiteral("GET /link/ok?i=1")}));
  }

  // Which addresses are requested at all, beyond the rows of the served link table.
  void requestedAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("requested");
    QTest::newRow("bar and braces") << "http://a.cn/search?q=a|b&r={c}" << true;
    QTest::newRow("backslash and caret") << "http://a.cn/x?p=a\\b^c" << true;
    QTest::newRow("no host") << "http:///link/ok" << false;
    QTest::newRow("scheme only") << "http://" << false;
    QTest::newRow("other scheme around it") << "xhttp://a.cn/" << false;
    QTest::newRow("file holding an address") << "file:///tmp/http://a.cn" << false;
  }
  void requestedAddress() {
    QFETCH(QString, address);
    QFETCH(bool, requested);
    QCOMPARE(isRequestedAddress(address), requested);
  }

  // A "404" in a length or a date is in the header text, but the status says the page is there.
  void headerTextHolding404IsNotDead_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("inHeaders");
    QTest::newRow("length") << "/link/len404"
                            << "Content-Length: 404";
    QTest::newRow("date") << "/link/expires404"
                          << "2404";
  }
  void headerTextHolding404IsNotDead() {
    QFETCH(QString, path);
    QFETCH(QString, inHeaders);
    LinkChecker checker;
    StopFlag stop;
    const LinkAnswer a = checker.get(url(path), stop);
    QCOMPARE(a.status, 200);
    QVERIFY2(a.headerText.startsWith(QStringLiteral("HTTP/1.1 200")), qPrintable(a.headerText));
    QVERIFY2(a.headerText.contains(inHeaders), qPrintable(a.headerText));
    QCOMPARE(classifyStatus(a.status), LinkState::Valid);
  }

  // The skip button aborts the slow request while the check waits; the next link is still checked.
  void skipButtonCancelsTheRequestInProgress() {
    ResultGrid grid(QStringLiteral("lseourlgrid"), urlGridColumns());
    fill(grid, {url(QStringLiteral("/link/slow?ms=30000")), url(QStringLiteral("/link/ok"))});
    LinkChecker checker;  // the production time-out
    QPushButton skip(QStringLiteral("跳过当前死链分析"));
    skip.setObjectName("lskiplink");
    connect(&skip, &QPushButton::clicked, &checker, &LinkChecker::cancel);
    connect(&checker, &LinkChecker::requestStarted, this, [&](const QString& address) {
      if (address.contains(QStringLiteral("slow")))
        QTimer::singleShot(300, &skip, &QPushButton::click);
    });
    StopFlag stop;
    RecordingStatus status;
    QElapsedTimer clock;
    clock.start();
    AnalyseDeadLinks(grid, checker, stop, status);
    QVERIFY2(clock.elapsed() < 10000, "the skip did not end the request");
    QCOMPARE(grid.cellText(1, urlcol::State), QStringLiteral("连接失败"));
    bool isNumber = false;
    QVERIFY(grid.cellText(1, urlcol::Seconds).toInt(&isNumber) <= clock.elapsed() / 1000 &&
            isNumber);
    QCOMPARE(grid.cellText(2, urlcol::State), QStringLiteral("有效"));
    QCOMPARE(server_.requestCount(QStringLiteral("/link/ok")), 1);
  }

  // The stop flag ends the loop: the row being requested keeps "检测中", later rows stay empty.
  void stopFlagEndsTheCheck() {
    ResultGrid grid(QStringLiteral("lseourlgrid"), urlGridColumns());
    fill(grid, {url(QStringLiteral("/link/ok")), url(QStringLiteral("/link/slow?ms=30000")),
                url(QStringLiteral("/link/ok"))});
    LinkChecker checker;
    StopFlag stop;
    connect(&checker, &LinkChecker::requestStarted, this, [&](const QString& address) {
      if (address.contains(QStringLiteral("slow"))) QTimer::singleShot(200, [&] { stop.set(); });
    });
    RecordingStatus status;
    QElapsedTimer clock;
    clock.start();
    AnalyseDeadLinks(grid, checker, stop, status);
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(grid.cellText(1, urlcol::State), QStringLiteral("有效"));
    QCOMPARE(grid.cellText(2, urlcol::State), QStringLiteral("检测中"));
    QVERIFY(grid.cellText(2, urlcol::Seconds).isEmpty());
    QVERIFY(grid.cellText(3, urlcol::State).isEmpty());
    QVERIFY(!status.visible);
  }

  void noAnchorsOnlyShowsAndHidesTheStatus() {
    ResultGrid grid(QStringLiteral("lseourlgrid"), urlGridColumns());
    LinkChecker checker;
    StopFlag stop;
    RecordingStatus status;
    AnalyseDeadLinks(grid, checker, stop, status);
    QCOMPARE(grid.rowCount(), 1);
    QCOMPARE(status.shown.size(), 1);
    QVERIFY(!status.visible);
    QVERIFY(server_.requests().isEmpty());
  }
};

QTEST_MAIN(TstDeadLinks)
#include "tst_deadlinks.moc"
