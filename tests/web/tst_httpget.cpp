#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include "common/CodePage.h"
#include "common/Dialogs.h"
#include "testsites/SiteServer.h"
#include "web/HttpGet.h"

using testsites::Response;

class TstHttpGet : public QObject {
  Q_OBJECT

 private:
  testsites::SiteServer server_;
  QString url(const QString& path) const { return server_.baseUrl() + path; }

 private slots:
  void initTestCase() {
    server_.route("", "/ip", Response::text("203.0.113.7"));
    server_.route("", "/gbk", [](const testsites::Request&) {
      Response r = Response::text(codepage::encode(QStringLiteral("中文页"), "GBK"),
                                  "text/html; charset=gbk");
      return r;
    });
    server_.route("", "/moved", Response::redirect("/ip"));
    server_.route("", "/missing", Response::notFound());
    server_.route("", "/silent", [](const testsites::Request&) {
      Response r;
      r.silent = true;
      return r;
    });
    QVERIFY(server_.start());
  }

  // The peer sees exactly these headers in this order, whatever the kind.
  void headerOrder_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("winhttp") << "winhttp";
    QTest::newRow("winxml") << "winxml";
    QTest::newRow("any other kind") << "whatever";
  }
  void headerOrder() {
    QFETCH(QString, kind);
    server_.clearRequests();
    const QString address = url("/ip?a=1&b=%E4%B8%AD");
    QCOMPARE(web::HttpGetText(address, kind), QStringLiteral("203.0.113.7"));
    const auto requests = server_.requests();
    QCOMPARE(requests.size(), 1);
    const QByteArray raw = requests.first().raw;
    const QByteArray expected =
        "GET /ip?a=1&b=%E4%B8%AD HTTP/1.1\r\n"
        "Host: 127.0.0.1:" +
        QByteArray::number(server_.port()) +
        "\r\n"
        "Referer: " +
        address.toLatin1() +
        "\r\n"
        "User-Agent: Mozilla/4.0\r\n"
        "Connection: Keep-Alive\r\n"
        "Content-Length: 0\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n\r\n";
    QCOMPARE(raw, expected);
  }

  void kindChoice() {
    QCOMPARE(web::RequestKindOf("winhttp"), web::RequestKind::WinHttp);
    QCOMPARE(web::RequestKindOf("winxml"), web::RequestKind::XmlHttp);
    QCOMPARE(web::RequestKindOf("WinHttp"), web::RequestKind::XmlHttp);
    QCOMPARE(web::RequestKindOf(""), web::RequestKind::XmlHttp);
  }

  void answers_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("declared charset") << url("/gbk") << QStringLiteral("中文页");
    QTest::newRow("redirect followed") << url("/moved") << QStringLiteral("203.0.113.7");
    QTest::newRow("error status") << url("/missing") << QStringLiteral("wrong");
    QTest::newRow("refused")
        << QStringLiteral("http://127.0.0.1:%1/ip").arg(testsites::SiteServer::closedPort())
        << QStringLiteral("wrong");
    QTest::newRow("unresolvable host")
        << QStringLiteral("http://no-such-host.invalid/ip") << QStringLiteral("wrong");
    QTest::newRow("not http") << QStringLiteral("file:///etc/hostname") << QStringLiteral("wrong");
    QTest::newRow("empty") << QString() << QStringLiteral("wrong");
  }
  void answers() {
    QFETCH(QString, address);
    QFETCH(QString, expected);
    dialogs::DialogCapture capture;
    QCOMPARE(web::mip(address), expected);
    QVERIFY(capture.messages.isEmpty());
  }

  // A host that never answers cannot hold the caller for ever: the bound, and the stop flag.
  void silentHostBounded() {
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(web::HttpGetText(url("/silent"), "winxml", nullptr, 500), QStringLiteral("wrong"));
    QVERIFY(clock.elapsed() < 5000);
  }
  void silentHostStopped() {
    StopFlag stop;
    QTimer::singleShot(300, [&] { stop.set(); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(web::mip(url("/silent"), &stop), QStringLiteral("wrong"));
    QVERIFY(clock.elapsed() < 5000);
  }
};

QTEST_GUILESS_MAIN(TstHttpGet)
#include "tst_httpget.moc"
