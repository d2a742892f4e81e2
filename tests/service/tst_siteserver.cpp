// The simulated-site server itself: raw requests kept as they arrived, routes by host and path,
// silent and delayed answers, refused requests, the connection cap; and the demo bootstrap route.
#include <QtTest>

#include "common/NumberTextCode.h"
#include "tests/service/HttpProbe.h"
#include "testsites/DemoSites.h"
#include "testsites/SiteServer.h"

using testsites::Request;
using testsites::Response;
using testsites::SiteServer;

class TstSiteServer : public QObject {
  Q_OBJECT

 private slots:
  void rawHeaderOrderIsKept() {
    SiteServer server;
    server.route(QString(), QStringLiteral("/p"), Response::text("ok"));
    QVERIFY(server.start());
    const QByteArray request =
        "POST /p?x=1 HTTP/1.1\r\nReferer: http://h/p\r\nUser-Agent: Mozilla/4.0\r\nConnection: "
        "close\r\n"
        "Content-Length: 5\r\nContent-Type: application/x-www-form-urlencoded\r\nHost: "
        "www.a.localhost:1\r\n\r\nhello";
    const auto a = probe::exchange(server.port(), request);
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body, QByteArray("ok"));
    const QList<Request> seen = server.requests();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].raw, request);
    QCOMPARE(seen[0].body, QByteArray("hello"));
    QCOMPARE(seen[0].host, QStringLiteral("www.a.localhost"));
    QCOMPARE(seen[0].query.value(QStringLiteral("x")), QStringLiteral("1"));
    QStringList names;
    for (const auto& h : seen[0].headers) names << QString::fromLatin1(h.first);
    QCOMPARE(names, (QStringList{"Referer", "User-Agent", "Connection", "Content-Length",
                                 "Content-Type", "Host"}));
    QCOMPARE(server.requestCount(QStringLiteral("/p")), 1);
  }

  void routesByHostAndPath_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("suffix host") << QByteArray("www.baidu.localhost") << QByteArray("/s")
                                 << QByteArray("engine");
    QTest::newRow("exact host wins, later")
        << QByteArray("127.0.0.1") << QByteArray("/s") << QByteArray("loopback");
    QTest::newRow("prefix path") << QByteArray("any") << QByteArray("/static/a/b.css")
                                 << QByteArray("static");
    QTest::newRow("unknown") << QByteArray("www.baidu.localhost") << QByteArray("/x")
                             << QByteArray("<html><body>404</body></html>");
  }
  void routesByHostAndPath() {
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    SiteServer server;
    server.route(QStringLiteral("*.localhost"), QStringLiteral("/s"), Response::text("engine"));
    server.route(QStringLiteral("127.0.0.1"), QStringLiteral("/s"), Response::text("loopback"));
    server.route(QString(), QStringLiteral("/static/*"), Response::text("static"));
    QVERIFY(server.start());
    QCOMPARE(probe::exchange(server.port(), probe::get(path, host)).body, body);
  }

  void silentAnswerNeverComes() {
    SiteServer server;
    Response silent;
    silent.silent = true;
    server.route(QString(), QStringLiteral("/silent"), silent);
    QVERIFY(server.start());
    const auto a = probe::exchange(server.port(), probe::get("/silent"), 800);
    QVERIFY(a.connected);
    QCOMPARE(a.status, 0);
    QVERIFY(a.elapsedMs >= 700);
    QElapsedTimer clock;
    clock.start();
    server.stop();  // a held connection does not keep the server from stopping
    QVERIFY(clock.elapsed() < 3000);
  }

  void delayedAnswer() {
    SiteServer server;
    Response slow = Response::text("late");
    slow.delayMs = 400;
    server.route(QString(), QStringLiteral("/slow"), slow);
    QVERIFY(server.start());
    const auto a = probe::exchange(server.port(), probe::get("/slow"));
    QCOMPARE(a.body, QByteArray("late"));
    QVERIFY2(a.elapsedMs >= 380, qPrintable(QString::number(a.elapsedMs)));
  }

  void redirectAndTooLarge() {
    SiteServer server;
    server.route(QString(), QStringLiteral("/old"),
                 Response::redirect(QStringLiteral("http://127.0.0.1/new")));
    server.setMaxBodyBytes(10);
    QVERIFY(server.start());
    const auto r = probe::exchange(server.port(), probe::get("/old"));
    QCOMPARE(r.status, 302);
    QVERIFY(r.head.contains("Location: http://127.0.0.1/new"));
    QCOMPARE(probe::exchange(server.port(), probe::post("/old", QByteArray(11, 'x'))).status, 413);
    QCOMPARE(probe::exchange(server.port(), probe::post("/none", QByteArray(10, 'x'))).status, 404);
  }

  void requestsNotKeptWhenAsked() {
    SiteServer server;
    server.setKeepRequests(false);
    QVERIFY(server.start());
    QCOMPARE(probe::exchange(server.port(), probe::get("/")).status, 404);
    QVERIFY(server.requests().isEmpty());
  }

  void connectionCap() {
    SiteServer server;
    server.setMaxConnections(2);
    server.route(QString(), QStringLiteral("/"), Response::text("up"));
    QVERIFY(server.start());
    auto* a = new QTcpSocket;
    auto* b = new QTcpSocket;
    for (auto* s : {a, b}) {
      s->connectToHost(QStringLiteral("127.0.0.1"), server.port());
      QVERIFY(s->waitForConnected(2000));
    }
    QTest::qWait(200);
    QCOMPARE(probe::exchange(server.port(), probe::get("/"), 1500).status,
             0);  // refused while full
    delete a;
    delete b;
    QTest::qWait(400);  // the two workers see the close and end
    QCOMPARE(probe::exchange(server.port(), probe::get("/")).body, QByteArray("up"));
  }

  void closedPortRefuses() {
    const quint16 port = SiteServer::closedPort();
    QVERIFY(port != 0);
    QVERIFY(!probe::exchange(port, probe::get("/"), 1000).connected);
  }

  void formBody_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pass");
    QTest::newRow("raw") << QByteArray("usernamewith=olednbmk&passwith=kaw#@q") << "olednbmk"
                         << "kaw#@q";
    QTest::newRow("encoded") << QByteArray("usernamewith=olednbmk&passwith=kaw%23%40q")
                             << "olednbmk"
                             << "kaw#@q";
    QTest::newRow("plus is space") << QByteArray("usernamewith=a+b&passwith=") << "a b"
                                   << "";
    QTest::newRow("first wins") << QByteArray("usernamewith=a&usernamewith=b") << "a"
                                << "";
  }
  void formBody() {
    QFETCH(QByteArray, body);
    QFETCH(QString, user);
    QFETCH(QString, pass);
    const auto form = testsites::parseFormBody(body);
    QCOMPARE(form.value(QStringLiteral("usernamewith")), user);
    QCOMPARE(form.value(QStringLiteral("passwith")), pass);
  }

  void demoBootstrapRoute() {
    SiteServer server;
    testsites::DemoSiteOptions options;
    options.line1 = QStringLiteral("57_regionProvider=SQLite;8region3Data Source=/tmp/a.sqlite");
    options.line2 = QStringLiteral("Provider=SQLite;Data Source=/tmp/a.sqlite");
    testsites::registerDemoSites(server, options);
    QVERIFY(server.start());
    const auto good = probe::exchange(
        server.port(), probe::post("/geturl/dataurl.php", "usernamewith=olednbmk&passwith=kaw#@q"));
    QCOMPARE(good.status, 200);
    const auto plain = numbertext::decode(QString::fromLatin1(good.body));
    QVERIFY(plain);
    QCOMPARE(*plain, QStringLiteral("service|data|") + options.line1 + QStringLiteral("|data|") +
                         options.line2);
    const auto wrong = probe::exchange(
        server.port(), probe::post("/geturl/dataurl.php", "usernamewith=x&passwith=y"));
    QCOMPARE(wrong.body, testsites::noConnectionData());
    QCOMPARE(probe::exchange(server.port(), probe::get("/geturl/dataurl.php")).status, 405);
  }

  void answerThatCannotBeEncoded() {
    testsites::DemoSiteOptions options;
    options.line1 = QStringLiteral("Provider=SQLite;Data Source=/tmp/数据.sqlite");
    QString error;
    QVERIFY(testsites::bootstrapAnswer(options, &error).isEmpty());
    QVERIFY(!error.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TstSiteServer)
#include "tst_siteserver.moc"
