#include <QFile>
#include <QSet>
#include <QtTest>

#include "browser/Browser.h"
#include "browser/EntryMatch.h"
#include "browser/ResultsPage.h"
#include "tests/support/VerdictCode.h"
#include "testsites/SiteServer.h"
#include "testsites/WebEngineEnvironment.h"
#include "web/Engines.h"

using namespace testsupport::verdictcode;

// The results-page judge against pages written by hand after the engines' real pages (in
// fixtures/), none of them made by the simulated engines: what it reads from each, and that ads
// and side columns never count.
class TstResultsJudge : public QObject {
  Q_OBJECT

 public:
  static void initMain() { testsites::prepareWebEngineEnvironment(); }

 private:
  testsites::SiteServer server_;
  browser::Browser web_;
  StopFlag stop_;

  // Each fixture at its engine's results path; "fx" names the file.
  static QByteArray fixture(const QString& name) {
    QFile f(QFINDTESTDATA(QStringLiteral("fixtures/") + name + QStringLiteral(".html")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QString address(const web::EngineRow& row, const QString& name) const {
    return server_.baseUrl(QStringLiteral("www") + row.hostMarker + QStringLiteral("localhost")) +
           row.resultsPath + QStringLiteral("?") + row.queryKey + QStringLiteral("=x&fx=") + name;
  }

 private slots:
  void initTestCase() {
    for (const web::EngineRow& row : web::engineTable())
      for (const QString& path : QSet<QString>{row.resultsPath, row.mobile.resultsPath})
        server_.route(QStringLiteral("www") + row.hostMarker + QStringLiteral("localhost"), path,
                      [](const testsites::Request& r) {
                        const QByteArray page = fixture(r.query.value(QStringLiteral("fx")));
                        return page.isEmpty() ? testsites::Response::notFound()
                                              : testsites::Response::html(QString::fromUtf8(page));
                      });
    QVERIFY(server_.start());
  }

  void judge_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("fx");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("place");  // found: the target's place among the organic entries
    // clang-format off
    // Today's Google page: classless entries in #rso, a link around each h3; the ad in #tads and
    // the knowledge panel in #rhs link to targets of their own.
    QTest::newRow("google today, organic entry")      << "谷歌" << "google-current" << 1 << "www.target-org.example.com"        << 1     << "google-rso" << 3;
    QTest::newRow("google today, last entry")         << "谷歌" << "google-current" << 1 << "forum.bikes-three.example.net"     << 1     << "google-rso" << 4;
    QTest::newRow("google today, ad only")            << "谷歌" << "google-current" << 1 << "www.target-ad.example.com"         << kNext << "google-rso" << 0;
    QTest::newRow("google today, knowledge panel")    << "谷歌" << "google-current" << 1 << "www.target-side.example.com"       << kNext << "google-rso" << 0;
    // Baidu: "result c-container" entries behind its redirect links, the target in mu and the
    // displayed address; an ad labelled 广告 among them; a card in #content_right.
    QTest::newRow("baidu c-container, mu")            << "百度" << "baidu-results"  << 2 << "www.target-org.example.com"        << 2     << "baidu-c-container" << 3;
    QTest::newRow("baidu ad labelled 广告")           << "百度" << "baidu-results"  << 2 << "www.target-ad.example.com"         << kNext << "baidu-c-container" << 0;
    QTest::newRow("baidu right column card")          << "百度" << "baidu-results"  << 2 << "www.target-side.example.com"       << kNext << "baidu-c-container" << 0;
    QTest::newRow("baidu no results, card links")     << "百度" << "baidu-noresults" << 1 << "www.target-side.example.com"      << kEnd  << "" << 0;
    // English interface, last page: the previous link has class n too, and is no next page.
    QTest::newRow("baidu English, last page")         << "百度" << "baidu-last-page-en" << 7 << "www.target-org.example.com"    << kEnd  << "baidu-c-container" << 0;
    QTest::newRow("sogou rb entry")                   << "搜狗" << "sogou-results"  << 1 << "www.target-org.example.com"        << 1     << "sogou-vrwrap" << 2;
    QTest::newRow("sogou sponsored")                  << "搜狗" << "sogou-results"  << 1 << "www.target-ad.example.com"         << kNext << "sogou-vrwrap" << 0;
    QTest::newRow("sogou side column")                << "搜狗" << "sogou-results"  << 1 << "www.target-side.example.com"       << kNext << "sogou-vrwrap" << 0;
    // The mobile pages (engine name + 手机: read by the row's mobile patterns): Baidu's .c-result
    // in #results with an ad among them, Sogou's .vrResult; the desktop patterns read neither.
    QTest::newRow("baidu mobile c-result")            << "百度手机" << "baidu-mobile" << 1 << "www.target-org.example.com"    << 1     << "baidu-mobile" << 2;
    QTest::newRow("baidu mobile ad")                  << "百度手机" << "baidu-mobile" << 1 << "www.target-ad.example.com"     << kNext << "baidu-mobile" << 0;
    QTest::newRow("baidu mobile, desktop patterns")   << "百度"     << "baidu-mobile" << 1 << "www.target-org.example.com"    << kNotUnderstood << "" << 0;
    QTest::newRow("sogou mobile vrResult")            << "搜狗手机" << "sogou-mobile" << 1 << "www.target-org.example.com"    << 1     << "sogou-mobile" << 1;
    // A redesign nothing in the table knows: a pager, links, no container or heading.
    QTest::newRow("google redesign, target linked")   << "谷歌" << "google-redesign" << 1 << "www.target-org.example.com"       << kNotUnderstood << "" << 0;
    QTest::newRow("google redesign, not linked")      << "谷歌" << "google-redesign" << 1 << "www.elsewhere.example.com"        << kNotUnderstood << "" << 0;
    // A verification page in German at the results address: no container, a challenge script.
    QTest::newRow("verification in German")           << "百度" << "verification-de" << 1 << "www.target-org.example.com"       << kVerification  << "" << 0;
    // clang-format on
  }
  void judge() {
    QFETCH(QString, engine);
    QFETCH(QString, fx);
    QFETCH(int, page);
    QFETCH(QString, target);
    QFETCH(int, expected);
    QFETCH(QString, pattern);
    QFETCH(int, place);
    const bool mobile = engine.endsWith(QStringLiteral("手机"));
    const web::EngineRow row =
        mobile ? web::mobileRowOf(web::rowOfName(engine.chopped(2))) : web::rowOfName(engine);
    const QString at = address(row, fx);
    const browser::ResultsPage shown =
        browser::askResultsPage(web_, at, row, target, page, stop_, 4000);
    QCOMPARE(code(shown.verdict), expected);
    QCOMPARE(shown.verdict.pattern, pattern);
    QCOMPARE(shown.verdict.place, place);
    if (shown.verdict.answered()) QVERIFY(shown.verdict.entries > 0 || expected == kEnd);
    if (!shown.verdict.answered()) QCOMPARE(shown.verdict.address, at);
    if (shown.verdict.isFound()) {
      // The link the run would click is the organic entry's own title link.
      QVERIFY(shown.titleLinkIndex >= 0);
      QVERIFY(!shown.titleLinkHref.contains(QStringLiteral("target-ad")));
    }
    // The page says which pattern read it, for the copy kept as evidence.
    const auto stamped = web_.evaluate(
        QStringLiteral("String(document.documentElement.getAttribute('data-seo-pattern') || '')"));
    QVERIFY(stamped);
    QCOMPARE(stamped->toString(), pattern);
  }

  // The competitors' check and the evidence marks read the same organic entries: an ad and the
  // side column show no site.
  void sitesShownSkipsAdsAndSideColumn() {
    const web::EngineRow& row = web::rowOfName(QStringLiteral("百度"));
    QCOMPARE(code(browser::askResultsPage(web_, address(row, QStringLiteral("baidu-results")), row,
                                          QString(), 2, stop_, 4000)
                      .verdict),
             kNext);
    const auto shown = browser::sitesShown(
        web_, row,
        {QStringLiteral("www.target-org.example.com"), QStringLiteral("www.target-ad.example.com"),
         QStringLiteral("www.target-side.example.com"), QStringLiteral("baike.example.org")},
        stop_);
    QVERIFY(shown);
    // Their places among the organic entries: the ad before them does not count.
    QCOMPARE(*shown, (QList<int>{3, 0, 0, 2}));
  }
};

QTEST_MAIN(TstResultsJudge)
#include "tst_results_judge.moc"
