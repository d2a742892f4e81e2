/*
 * Runs the engine check against simulated engines served by a local SiteServer, first in-process
 * through browser::checkEngines for each data row and then through the built client binary.
 * settings() points the four engine keys at the server's port, so it is only meaningful after
 * initTestCase has started the server. check() keeps only the text after the full-width colon of
 * each result and joins those parts with "|" to compare them with the table. commandLine() writes
 * the same four keys into a temporary client.ini and reads the client's standard output line by
 * line.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "browser/Browser.h"
#include "browser/EngineCheck.h"
#include "common/ClientSettings.h"
#include "testsites/Engines.h"
#include "testsites/SiteServer.h"
#include "testsites/WebEngineEnvironment.h"
#include "web/Engines.h"

// The engine check: one known query per engine address of client.ini, read as the walker reads
// it, in the browser and through the client's command line (seo-client --check-engines).
class TstEngineCheck : public QObject {
  Q_OBJECT

 public:
  // QTest calls initMain before the application object is constructed, so the web engine
  // environment is prepared first.
  static void initMain() { testsites::prepareWebEngineEnvironment(); }

 private:
  testsites::SiteServer server_;
  testsites::SimulatedEngines engines_;

  // The four keys are set in the order google, google-fr, baidu, sogou, and the tests expect the
  // third result to be Baidu's. A non-empty baiduBase replaces Baidu's simulated address.
  ClientSettings settings(const QString& baiduBase = QString()) const {
    ClientSettings s;
    const quint16 port = server_.port();
    s.set(QStringLiteral("google_url"),
          testsites::SimulatedEngines::baseUrl(QStringLiteral("google"), port));
    s.set(QStringLiteral("google_fr_url"),
          testsites::SimulatedEngines::baseUrl(QStringLiteral("google-fr"), port));
    s.set(QStringLiteral("baidu_url"),
          baiduBase.isEmpty() ? testsites::SimulatedEngines::baseUrl(QStringLiteral("baidu"), port)
                              : baiduBase);
    s.set(QStringLiteral("sogou_url"),
          testsites::SimulatedEngines::baseUrl(QStringLiteral("sogou"), port));
    return s;
  }

 private slots:
  void initTestCase() {
    // Registers the engines' routes and then starts the server, whose port settings() reads.
    engines_.registerOn(server_);
    QVERIFY(server_.start());
  }

  // What each address shows, one line each, in the table's order.
  void check_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("baiduRefuses");
    QTest::addColumn<QString>("seen");  // "|" between the addresses' lines
    QTest::newRow("every engine read")
        << "seo优化" << false
        << "识别到10条结果（google-g）|识别到10条结果（google-g）|"
           "识别到10条结果（baidu-c-container）|识别到10条结果（sogou-vrwrap）";
    QTest::newRow("today's Google markup, renamed classes elsewhere")
        << "形态-renamed" << false
        << "识别到10条结果（google-rso）|识别到10条结果（google-rso）|"
           "识别到10条结果（structure）|识别到10条结果（structure）";
    // Only Baidu points at a refusing address here, so only its line differs from the others.
    QTest::newRow("a redesign none is read, Baidu refuses")
        << "形态-unrecognised" << true << "页面结构未识别|页面结构未识别|没有应答|页面结构未识别";
    QTest::newRow("verification pages")
        << "形态-verification-de" << false << "需要验证|需要验证|需要验证|需要验证";
  }
  void check() {
    QFETCH(QString, query);
    QFETCH(bool, baiduRefuses);
    QFETCH(QString, seen);
    browser::Browser web;
    StopFlag stop;
    const ClientSettings s = settings(
        baiduRefuses ? testsites::SimulatedEngines::refusingBaseUrl(QStringLiteral("baidu"))
                     : QString());
    const QList<browser::EngineCheck> checks = browser::checkEngines(web, s, query, stop, 4000);
    QStringList lines;
    for (const browser::EngineCheck& c : checks) lines << c.text().section(QStringLiteral("："), 1);
    QCOMPARE(lines.join(QLatin1Char('|')), seen);
    QCOMPARE(checks.value(2).engine, QStringLiteral("百度"));
    // The prefix is the engine name, a space, and the page-1 results address built from baidu_url
    // and the query.
    QVERIFY(checks.value(2).text().startsWith(
        QStringLiteral("百度 ") +
        web::resultsAddress(s.value(QStringLiteral("baidu_url")), query, 1)));
  }

  // The assembled client: seo-client --check-engines in a folder whose client.ini names the
  // engines prints one line per address and no window, and says by its exit code whether every
  // engine was read.
  void commandLine() {
    const QString bin = qEnvironmentVariable("SEO_CLIENT_BIN");
    // Without the path to the built client there is nothing to run.
    if (bin.isEmpty()) QSKIP("SEO_CLIENT_BIN is not set");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ClientSettings s = settings();
    QList<QPair<QString, QString>> keys;
    // Only the four engine addresses go into client.ini, so the client reads the simulated
    // engines.
    for (const char* key : {"google_url", "google_fr_url", "baidu_url", "sogou_url"})
      keys << qMakePair(QString::fromLatin1(key), s.value(QLatin1String(key)));
    QVERIFY(ClientSettings::saveKeys(dir.filePath(QStringLiteral("client.ini")), keys));
    QProcess client;
    // The client is started in the temporary folder so that the client.ini written there is in its
    // working directory.
    client.setWorkingDirectory(dir.path());
    client.start(bin, {QStringLiteral("--check-engines")});
    // Fails if the client has not exited within 120000 ms.
    QVERIFY(client.waitForFinished(120000));
    const QStringList lines = QString::fromUtf8(client.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // SkipEmptyParts drops the trailing empty piece after the last newline, leaving one line per
    // address.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[2].startsWith(QStringLiteral("百度 ") + s.value(QStringLiteral("baidu_url"))),
             qPrintable(lines[2]));
    for (const QString& line : lines)
      QVERIFY2(line.contains(QStringLiteral("：识别到10条结果（")), qPrintable(line));
    QCOMPARE(client.exitCode(), 0);
    // Sogou must have served exactly one page for browser::engineCheckQuery(), the query the
    // client used.
    QVERIFY(engines_.pagesServed(QStringLiteral("sogou"), browser::engineCheckQuery()).size() == 1);
  }
};

QTEST_MAIN(TstEngineCheck)
#include "tst_engine_check.moc"
