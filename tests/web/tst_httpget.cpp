/*
 * Tests the HTTP fetch functions (HttpGetText, mip, requestKindOf) against two kinds of peer: a
 * shared SiteServer with fixed routes, and a ScriptedAnswerServer built for each row that plays
 * back raw bytes. initTestCase registers the routes and starts server_ before any other slot runs,
 * and the data-driven slots take their rows from the matching _data functions. Every failing fetch
 * is expected to return the text "wrong". The timing checks limit how long a broken, hostile or
 * silent peer can hold the caller.
 */
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include "ScriptedAnswerServer.h"
#include "common/CodePage.h"
#include "common/widgets/Dialogs.h"
#include "testsites/SiteServer.h"
#include "web/HttpGet.h"

using testsites::Response;
using testsupport::ScriptedAnswerServer;

namespace {

// A status line and a chunked header with no Content-Length, so each script that appends to it
// must write its own chunk-size lines.
const QByteArray kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// The answer sent whole (or byte by byte, byteDelayMs apart, when that is >= 0), then `repeat`
// every repeatDelayMs until the client leaves.
struct Script {
  QByteArray whole;
  int byteDelayMs = -1;
  QByteArray repeat;
  int repeatDelayMs = 0;

  // Builds the steps in send order, so the repeated step always comes after every byte of whole.
  std::unique_ptr<ScriptedAnswerServer> serve() const {
    QList<ScriptedAnswerServer::Step> steps;
    if (byteDelayMs >= 0)
      steps = ScriptedAnswerServer::byteByByte(whole, byteDelayMs);
    else
      steps.append({whole, 0});
    // The repeat step is added only when there is something to repeat, and the server's flag is
    // set from the same test.
    if (!repeat.isEmpty()) steps.append({repeat, repeatDelayMs});
    return std::make_unique<ScriptedAnswerServer>(steps, !repeat.isEmpty());
  }
};

}  // namespace
// Registers Script with the meta-type system, which addColumn<Script> and QFETCH need in order to
// carry it through the test rows.
Q_DECLARE_METATYPE(Script)

class TstHttpGet : public QObject {
  Q_OBJECT

 private:
  // Shared by every slot, which is why headerOrder clears its request log before fetching.
  testsites::SiteServer server_;
  QString url(const QString& path) const { return server_.baseUrl() + path; }

 private slots:
  void initTestCase() {
    server_.route(QStringLiteral(""), QStringLiteral("/ip"), Response::text("203.0.113.7"));
    server_.route(QStringLiteral(""), QStringLiteral("/gbk"), [](const testsites::Request&) {
      // The body is encoded as GBK and the charset is declared in the header, so the "declared
      // charset" row passes only if the fetch decodes by that header.
      Response r = Response::text(common::codepage::encode(QStringLiteral("中文页"), "GBK"),
                                  "text/html; charset=gbk");
      return r;
    });
    server_.route(QStringLiteral(""), QStringLiteral("/moved"),
                  Response::redirect(QStringLiteral("/ip")));
    server_.route(QStringLiteral(""), QStringLiteral("/missing"), Response::notFound());
    // A route whose answer is marked silent; the silentHost tests use it to check the time bound
    // and the stop flag.
    server_.route(QStringLiteral(""), QStringLiteral("/silent"), [](const testsites::Request&) {
      Response r;
      r.silent = true;
      return r;
    });
    // A QVERIFY failure in initTestCase stops the whole test run, so no slot runs without a
    // server.
    QVERIFY(server_.start());
  }

  // The peer sees exactly these headers in this order, whatever the kind.
  void headerOrder_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("winhttp") << "winhttp";
    QTest::newRow("winxml") << "winxml";
    // An unknown kind must put the same bytes on the wire as the two named kinds.
    QTest::newRow("any other kind") << "whatever";
  }
  void headerOrder() {
    QFETCH(QString, kind);
    // Drops the requests of earlier rows, so the single request checked below is this row's.
    server_.clearRequests();
    // The percent-encoded query must reach the peer byte for byte, neither decoded nor encoded
    // again.
    const QString address = url(QStringLiteral("/ip?a=1&b=%E4%B8%AD"));
    QCOMPARE(web::HttpGetText(address, kind), QStringLiteral("203.0.113.7"));
    const auto requests = server_.requests();
    QCOMPARE(requests.size(), 1);
    const QByteArray raw = requests.first().raw;
    // The Referer is the requested address itself, and a GET still carries Content-Length 0 and a
    // form content type.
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
    // Matching is exact and case-sensitive: only "winhttp" selects WinHttp, and "WinHttp", the
    // empty string or any other text falls back to XmlHttp.
    QCOMPARE(web::requestKindOf(QStringLiteral("winhttp")), web::RequestKind::WinHttp);
    QCOMPARE(web::requestKindOf(QStringLiteral("winxml")), web::RequestKind::XmlHttp);
    QCOMPARE(web::requestKindOf(QStringLiteral("WinHttp")), web::RequestKind::XmlHttp);
    QCOMPARE(web::requestKindOf(QStringLiteral("")), web::RequestKind::XmlHttp);
  }

  void answers_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("declared charset") << url(QStringLiteral("/gbk")) << QStringLiteral("中文页");
    QTest::newRow("redirect followed")
        << url(QStringLiteral("/moved")) << QStringLiteral("203.0.113.7");
    // An error status gives "wrong", not the page body.
    QTest::newRow("error status") << url(QStringLiteral("/missing")) << QStringLiteral("wrong");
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
    // Any dialog message raised during the fetch is collected; the empty check afterwards shows
    // that failures are reported only through the return value.
    common::dialogs::DialogCapture capture;
    QCOMPARE(web::mip(address), expected);
    QVERIFY(capture.messages.isEmpty());
  }

  // Answers of a broken or hostile peer: each ends as it should, long before the bound. An
  // endless body or a huge chunk size ends at the 1 MiB cap, never in an allocation failure.
  void peerAnswers_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("expected");
    // 1048576 bytes of 'a'. A body of exactly this size must come back whole.
    const QByteArray mib(1024 * 1024, 'a');  // the cap
    QTest::newRow("chunks arriving byte by byte")
        << Script{kChunkedHead + "5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", 1}
        << QStringLiteral("hello world");
    QTest::newRow("chunk size 7fffffffffffffff")
        << Script{kChunkedHead + "7fffffffffffffff\r\nabc", -1, "abc"} << QStringLiteral("wrong");
    QTest::newRow("chunk size beyond 64 bits")
        << Script{kChunkedHead + "10000000000000000\r\nabc"} << QStringLiteral("wrong");
    // Hex 100001 is 1048577, one byte over 1048576, and is followed by an endless stream of 64 KiB
    // blocks.
    QTest::newRow("chunk size one over the cap")
        << Script{kChunkedHead + "100001\r\n", -1, QByteArray(65536, 'b')}
        << QStringLiteral("wrong");
    QTest::newRow("chunk size that is no number")
        << Script{kChunkedHead + "zz\r\nabc\r\n0\r\n\r\n"} << QStringLiteral("wrong");
    QTest::newRow("endless one-byte chunks")
        << Script{kChunkedHead, -1, "1\r\nx\r\n"} << QStringLiteral("wrong");
    QTest::newRow("endless body without a length")
        << Script{"HTTP/1.1 200 OK\r\n\r\n", -1, QByteArray(65536, 'c')} << QStringLiteral("wrong");
    QTest::newRow("declared length over the cap")
        << Script{"HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n", -1, QByteArray(65536, 'd')}
        << QStringLiteral("wrong");
    QTest::newRow("body of exactly the cap")
        << Script{"HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n" + mib}
        << QString::fromLatin1(mib);
    // Two chunks of 0x80000 = 524288 bytes add up to 1048576, exactly the cap, which must still be
    // accepted.
    QTest::newRow("chunks of exactly the cap")
        << Script{kChunkedHead + "80000\r\n" + mib.left(0x80000) + "\r\n80000\r\n" +
                  mib.left(0x80000) + "\r\n0\r\n\r\n"}
        << QString::fromLatin1(mib);
    // Content-Length promises 10 bytes but only 5 arrive before the connection closes, so the
    // fetch must fail.
    QTest::newRow("cut short") << Script{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello"}
                               << QStringLiteral("wrong");
    // With no length and no chunking, the close of the connection marks the end of the body, which
    // is accepted.
    QTest::newRow("body ending with the connection")
        << Script{"HTTP/1.1 200 OK\r\n\r\nhello"} << QStringLiteral("hello");
    // Both the 100 and the 103 interim answers must be skipped before the 200 answer is read.
    QTest::newRow("interim answers, then the answer")
        << Script{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
                  "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}
        << QStringLiteral("hello");
    QTest::newRow("endless interim answers")
        << Script{"HTTP/1.1 100 Continue\r\n\r\n", -1,
                  QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(1000)}
        << QStringLiteral("wrong");
    QTest::newRow("endless header")
        << Script{"HTTP/1.1 200 OK\r\n", -1, "X-Pad: 0123456789\r\n"} << QStringLiteral("wrong");
  }
  void peerAnswers() {
    QFETCH(Script, script);
    QFETCH(QString, expected);
    auto server = script.serve();
    QVERIFY(server->start());
    QElapsedTimer clock;
    clock.start();
    // The 60000 ms bound is far above the 30000 ms check below, so every row must end by its own
    // rule and not by the bound.
    QCOMPARE(web::HttpGetText(server->url(QStringLiteral("/ip")), QStringLiteral("winxml"), nullptr,
                              60000),
             expected);
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
  }

  // A peer that keeps the connection busy with a trickle cannot stretch the bound: the request
  // ends at its bound, however the bytes come (the bound counts from the request, not from the
  // last byte).
  void boundHoldsAgainstTrickle_data() {
    QTest::addColumn<Script>("script");
    // One body byte every 50 ms toward 100000 bytes would take about 5000 s, so only the bound can
    // end this.
    QTest::newRow("body bytes") << Script{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", -1,
                                          "x", 50};
    QTest::newRow("one-byte chunks")
        << Script{kChunkedHead, -1, QByteArray("1\r\nx\r\n").repeated(50), 1};
    // The header never ends, and one byte arrives every 50 ms.
    QTest::newRow("header bytes") << Script{"HTTP/1.1 200 OK\r\n", -1, "X", 50};
  }
  void boundHoldsAgainstTrickle() {
    QFETCH(Script, script);
    auto server = script.serve();
    QVERIFY(server->start());
    const int bound = 1500;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(web::HttpGetText(server->url(QStringLiteral("/ip")), QStringLiteral("winxml"), nullptr,
                              bound),
             QStringLiteral("wrong"));
    const qint64 took = clock.elapsed();
    // At least 1450 ms shows the bound ended the request, and under 5500 ms shows the trickle did
    // not extend it.
    QVERIFY2(took >= bound - 50, qPrintable(QString::number(took)));  // ended by the bound
    QVERIFY2(took < bound + 4000, qPrintable(QString::number(took)));
  }

  // A host that never answers cannot hold the caller for ever: the bound, and the stop flag.
  void silentHostBounded() {
    QElapsedTimer clock;
    clock.start();
    // A 500 ms bound against a peer that never answers must return well within 5 s.
    QCOMPARE(
        web::HttpGetText(url(QStringLiteral("/silent")), QStringLiteral("winxml"), nullptr, 500),
        QStringLiteral("wrong"));
    QVERIFY(clock.elapsed() < 5000);
  }
  void silentHostStopped() {
    StopFlag stop;
    // A Qt timer fires only while this thread's event loop runs, so the stop can take effect only
    // if mip lets events run while it waits.
    QTimer::singleShot(300, [&] { stop.set(); });
    QElapsedTimer clock;
    clock.start();
    // No bound is given here, so the stop flag alone ends the wait.
    QCOMPARE(web::mip(url(QStringLiteral("/silent")), &stop), QStringLiteral("wrong"));
    QVERIFY(clock.elapsed() < 5000);
  }
};

// Needs no GUI, so the test runs under a core application.
QTEST_GUILESS_MAIN(TstHttpGet)
#include "tst_httpget.moc"
