// The simulated-site server itself: raw requests kept as they arrived, routes by host and path,
// silent and delayed answers, refused and malformed requests, deadlines, held answers whose peer
// left, the connection cap, reserved paths; and the demo bootstrap route.
#include <QtTest>

#include "common/NumberTextCode.h"
#include "tests/service/HttpProbe.h"
#include "testsites/DemoSites.h"
#include "testsites/SiteServer.h"

using testsites::Request;
using testsites::Response;
using testsites::SiteServer;

// Each slot builds its own SiteServer, registers routes before start(), and talks to it over
// loopback through probe::exchange, so no state carries from one slot to the next.
class TstSiteServer : public QObject {
  Q_OBJECT

 private slots:
  // The request is checked four ways: raw bytes kept verbatim, the port dropped from the recorded
  // host, the query parsed, and headers listed in arrival order rather than a canonical one.
  void rawHeaderOrderIsKept() {
    SiteServer server;
    // An empty host pattern matches any Host header, as the "prefix path" row with host "any" also
    // shows.
    server.route(QString(), QStringLiteral("/p"), Response::text("ok"));
    QVERIFY(server.start());
    // Host comes last and carries ":1", so the check on the recorded host shows the port is
    // stripped; Content-Length 5 covers exactly "hello".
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
    // Each header entry is a pair whose first member is the field name as bytes, so the loop
    // rebuilds the name order.
    for (const auto& h : seen[0].headers) names << QString::fromLatin1(h.first);
    QCOMPARE(names, (QStringList{QStringLiteral("Referer"), QStringLiteral("User-Agent"),
                                 QStringLiteral("Connection"), QStringLiteral("Content-Length"),
                                 QStringLiteral("Content-Type"), QStringLiteral("Host")}));
    // requestCount is keyed by path alone, without the query string "?x=1".
    QCOMPARE(server.requestCount(QStringLiteral("/p")), 1);
  }

  // Each row gives the Host header, the path and the body the server must answer with.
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
    // The host matches "*.localhost", but no route has "/x", so the server's default 404 page
    // comes back.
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
    // Only the body is compared, which is enough to tell the routes apart.
    QCOMPARE(probe::exchange(server.port(), probe::get(path, host)).body, body);
  }

  // The client waits 800 ms; it gets a connection but no status line (status 0). The 700 ms lower
  // bound leaves a margin below that wait.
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
    // stop() is timed here while the held connection is still open.
    server.stop();  // a held connection does not keep the server from stopping
    QVERIFY(clock.elapsed() < 3000);
  }

  // The 380 ms bound leaves a 20 ms margin under the 400 ms delay.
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

  // With a 10-byte body cap, an 11-byte POST is refused with 413 even on an existing route. A
  // 10-byte POST, exactly at the cap, passes the size check and then gets 404 for lack of a route.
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

  // With no routes the request gets 404, yet even that request must not be recorded.
  void requestsNotKeptWhenAsked() {
    SiteServer server;
    server.setKeepRequests(false);
    QVERIFY(server.start());
    QCOMPARE(probe::exchange(server.port(), probe::get("/")).status, 404);
    QVERIFY(server.requests().isEmpty());
  }

  // Two connections fill the cap of 2; a third must still be served, and the server answers the
  // oldest, half-sent request with 503 to free its slot.
  void connectionCapDropsTheLongestWaiting() {
    SiteServer server;
    server.setMaxConnections(2);
    server.route(QString(), QStringLiteral("/"), Response::text("up"));
    QVERIFY(server.start());
    QTcpSocket partial;  // the oldest: part of a request, then nothing
    partial.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(partial.waitForConnected(2000));
    partial.write("GET / HTTP/1.1\r\nHost: x\r\n");
    QVERIFY(partial.waitForBytesWritten(2000));
    // The pause lets the server register the partial connection before the idle one, so their ages
    // differ.
    QTest::qWait(200);
    QTcpSocket idle;
    idle.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(idle.waitForConnected(2000));
    QTest::qWait(200);
    // Full: a new request is still served, and the partial one is told why it was dropped.
    QCOMPARE(probe::exchange(server.port(), probe::get("/"), 5000).body, QByteArray("up"));
    QByteArray dropped;
    QElapsedTimer clock;
    clock.start();
    // Read until the answer head is complete, the socket closes, or 5 s pass.
    while (!dropped.contains("\r\n\r\n") && clock.elapsed() < 5000 &&
           partial.state() == QAbstractSocket::ConnectedState) {
      partial.waitForReadyRead(200);
      dropped += partial.readAll();
    }
    // Picks up bytes that arrived together with the close.
    dropped += partial.readAll();
    QVERIFY2(dropped.startsWith("HTTP/1.1 503"), dropped.constData());
  }

  // Every request gets an answer: what cannot be served exactly is refused with its status.
  void malformedRequestsAreAnswered_data() {
    // The server in the test slot caps bodies at 1024 bytes, which is what makes the 2048-byte row
    // a 413.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    // This prefix has no blank line, so each row appends its own framing headers and the head
    // terminator.
    const QByteArray post = "POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    QTest::newRow("well formed") << probe::post("/", "abc") << 200;
    QTest::newRow("length not a number") << post + "Content-Length: abc\r\n\r\nabc" << 400;
    QTest::newRow("negative length") << post + "Content-Length: -5\r\n\r\n" << 400;
    // Only bare digits are accepted: "+3" is refused although its value equals the body length.
    QTest::newRow("length with sign") << post + "Content-Length: +3\r\n\r\nabc" << 400;
    // A length too large for 64 bits is a 400, not a 413: it is rejected as unparseable before any
    // size comparison.
    QTest::newRow("overflowing length")
        << post + "Content-Length: 99999999999999999999999\r\n\r\nabc" << 400;
    QTest::newRow("duplicate length")
        << post + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc" << 400;
    QTest::newRow("length list") << post + "Content-Length: 3, 3\r\n\r\nabc" << 400;
    // A chunked body alone gets 501. Combined with Content-Length it gets 400, because the framing
    // is ambiguous.
    QTest::newRow("chunked body") << post +
                                         "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"
                                  << 501;
    QTest::newRow("chunked and length")
        << post + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nabc" << 400;
    // A POST with neither length nor chunked encoding gets 411.
    QTest::newRow("post without length") << post + "\r\n" << 411;
    QTest::newRow("declared body too large") << post + "Content-Length: 2048\r\n\r\n" << 413;
    // Bare LF line ends, and mixes of LF and CRLF, are accepted as line ends.
    QTest::newRow("bare LF line ends")
        << QByteArray("GET / HTTP/1.1\nHost: x\nConnection: close\n\n") << 200;
    QTest::newRow("bare LF post")
        << QByteArray("POST / HTTP/1.1\nHost: x\nConnection: close\nContent-Length: 3\n\nabc")
        << 200;
    QTest::newRow("mixed line ends")
        << QByteArray("GET / HTTP/1.1\r\nHost: x\nConnection: close\r\n\n") << 200;
    // An HTTP/1.0 request is served even without a Host header.
    QTest::newRow("HTTP/1.0") << QByteArray("GET / HTTP/1.0\r\n\r\n") << 200;
    // A continuation line starting with a space is refused rather than joined to the previous
    // field.
    QTest::newRow("folded header")
        << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n folded\r\nConnection: close\r\n\r\n") << 400;
    QTest::newRow("space before colon")
        << QByteArray("GET / HTTP/1.1\r\nHost : x\r\nConnection: close\r\n\r\n") << 400;
    QTest::newRow("field without colon")
        << QByteArray("GET / HTTP/1.1\r\nHost x\r\nConnection: close\r\n\r\n") << 400;
    QTest::newRow("control byte in value")
        << QByteArray("GET / HTTP/1.1\r\nHost: x\x01y\r\nConnection: close\r\n\r\n") << 400;
    QTest::newRow("two hosts")
        << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\nConnection: close\r\n\r\n") << 400;
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << 400;
    QTest::newRow("target not a path") << QByteArray("GET x HTTP/1.1\r\nHost: x\r\n\r\n") << 400;
    QTest::newRow("unknown version") << QByteArray("GET / HTTP/2.0\r\nHost: x\r\n\r\n") << 505;
    // A single 70 KiB field exceeds the head limit, so the server answers 431 instead of waiting
    // for more.
    QTest::newRow("head too large")
        << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(70 * 1024, 'x') + "\r\n\r\n") << 431;
    // There is no blank line at all; the server still answers 431 once the head passes its limit,
    // instead of reading without end.
    QTest::newRow("endless head") << QByteArray("GET / HTTP/1.1\r\nX: " +
                                                QByteArray(200 * 1024, 'x'))
                                  << 431;
    QByteArray many = "GET / HTTP/1.1\r\nHost: x\r\n";
    // 150 extra fields plus Host make 151 fields, over the field-count limit, hence 431.
    for (int i = 0; i < 150; ++i) many += "X-" + QByteArray::number(i) + ": 1\r\n";
    QTest::newRow("too many fields") << many + "\r\n" << 431;
  }
  // After every refused request, a fresh GET on a new connection must still get "ok", so no
  // malformed input stops the server.
  void malformedRequestsAreAnswered() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    SiteServer server;
    server.setMaxBodyBytes(1024);
    server.route(QString(), QStringLiteral("/"), Response::text("ok"));
    QVERIFY(server.start());
    const auto a = probe::exchange(server.port(), request, 10000);
    QVERIFY(a.connected);
    QCOMPARE(a.status, status);
    if (status == 200) QCOMPARE(a.body, QByteArray("ok"));
    QCOMPARE(probe::exchange(server.port(), probe::get("/")).body, QByteArray("ok"));
  }

  // A request that stops half-way is answered 408; a connection that never starts one is closed.
  void requestAndIdleDeadlines_data() {
    // 0 means the connection was closed with no answer at all.
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("status");  // 0: closed without an answer
    QTest::newRow("nothing sent") << QByteArray() << 0;
    QTest::newRow("half a head") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n") << 408;
    QTest::newRow("half a body")
        << QByteArray("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc") << 408;
  }
  // Both deadlines are 300 ms while the client waits up to 15 s, so finishing under 14 s shows the
  // server, not the client, ended the exchange.
  void requestAndIdleDeadlines() {
    QFETCH(QByteArray, sent);
    QFETCH(int, status);
    SiteServer server;
    server.setRequestTimeoutMs(300);
    server.setIdleTimeoutMs(300);
    server.route(QString(), QStringLiteral("/"), Response::text("ok"));
    QVERIFY(server.start());
    const auto a = probe::exchange(server.port(), sent, 15000);
    QVERIFY(a.connected);
    QCOMPARE(a.status, status);
    // For the no-answer row, the server must have closed the socket; a client-side timeout alone
    // would not pass.
    QVERIFY(a.closedByPeer || status != 0);
    QVERIFY2(a.elapsedMs < 14000, "the server held the connection past its deadline");
  }

  // A held answer (silent or delayed) gives its worker back as soon as the peer leaves.
  void heldAnswerEndsWhenPeerLeaves_data() {
    QTest::addColumn<bool>("silent");
    QTest::newRow("silent") << true;
    QTest::newRow("delayed") << false;
  }
  // The delayed row waits 100 s, far past the 10 s checks, so only the peer leaving can end either
  // kind of held answer.
  void heldAnswerEndsWhenPeerLeaves() {
    QFETCH(bool, silent);
    SiteServer server;
    Response held = Response::text("late");
    held.silent = silent;
    held.delayMs = silent ? 0 : 100000;
    server.route(QString(), QStringLiteral("/held"), held);
    QVERIFY(server.start());
    {
      QTcpSocket socket;
      socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
      QVERIFY(socket.waitForConnected(2000));
      socket.write(probe::get("/held"));
      QVERIFY(socket.waitForBytesWritten(2000));
      // Waits until the server counts the answer as held, so closing the socket afterwards tests
      // the release path and not an early drop.
      QTRY_COMPARE_WITH_TIMEOUT(server.heldAnswers(), 1, 10000);
    }  // the peer closes
    QTRY_COMPARE_WITH_TIMEOUT(server.heldAnswers(), 0, 10000);
    QCOMPARE(server.busyWorkers(), 0);
  }

  // With a 300 ms hold limit, the server closes the silent answer itself, without sending a status
  // line.
  void heldAnswerEndsAtTheHoldLimit() {
    SiteServer server;
    server.setHoldLimitMs(300);
    Response silent;
    silent.silent = true;
    server.route(QString(), QStringLiteral("/silent"), silent);
    QVERIFY(server.start());
    const auto a = probe::exchange(server.port(), probe::get("/silent"), 15000);
    QVERIFY(a.closedByPeer);
    QCOMPARE(a.status, 0);
    QTRY_COMPARE_WITH_TIMEOUT(server.heldAnswers(), 0, 5000);
  }

  // Held answers wait outside the workers: with more of them than workers, the other routes
  // still answer, and a reserved path answers while every worker is busy.
  void heldAnswersAndBusyWorkersLeaveOthersAnswering() {
    // The busy handler reads this flag from a worker thread, so it must be atomic and outlive the
    // server.
    std::atomic<bool> release{false};  // outlives the server and its workers
    SiteServer server;
    // Four workers, against 12 held answers and 6 busy requests below.
    server.setMaxWorkers(4);
    Response silent;
    silent.silent = true;
    server.route(QString(), QStringLiteral("/silent"), silent);
    server.route(QString(), QStringLiteral("/busy"), [&release](const Request&) {
      QElapsedTimer clock;
      clock.start();
      while (!release && clock.elapsed() < 20000) QThread::msleep(10);
      return Response::text("done");
    });
    server.route(QString(), QStringLiteral("/boot"), Response::text("boot"));
    server.route(QString(), QStringLiteral("/other"), Response::text("other"));
    // The test shows "/boot" answering while all four workers are busy.
    server.reservePath(QStringLiteral("/boot"));
    QVERIFY(server.start());
    // The sockets stay open so their held or busy requests stay active; clearing the vector closes
    // them all.
    std::vector<std::unique_ptr<QTcpSocket>> open;
    auto send = [&](const QByteArray& path) {
      open.push_back(std::make_unique<QTcpSocket>());
      open.back()->connectToHost(QStringLiteral("127.0.0.1"), server.port());
      QVERIFY(open.back()->waitForConnected(2000));
      open.back()->write(probe::get(path));
      QVERIFY(open.back()->waitForBytesWritten(2000));
    };
    // 12 silent requests, three times the worker count, are all held at once, and "/other" still
    // answers, so held answers do not occupy workers.
    for (int i = 0; i < 12; ++i) send("/silent");
    QTRY_COMPARE_WITH_TIMEOUT(server.heldAnswers(), 12, 10000);
    QCOMPARE(probe::exchange(server.port(), probe::get("/other"), 5000).body, QByteArray("other"));

    // Six busy requests for four workers; busyWorkers climbs to the maximum of 4.
    for (int i = 0; i < 6; ++i) send("/busy");
    QTRY_COMPARE_WITH_TIMEOUT(server.busyWorkers(), 4, 10000);
    // Five "/boot" requests in a row are each answered while no worker is free.
    for (int i = 0; i < 5; ++i)
      QCOMPARE(probe::exchange(server.port(), probe::get("/boot"), 5000).body, QByteArray("boot"));
    // Lets the busy handlers return "done", so ordinary routes are served again.
    release = true;
    QCOMPARE(probe::exchange(server.port(), probe::get("/other"), 10000).body, QByteArray("other"));
    // Closing all 18 sockets must bring the held count back to zero.
    open.clear();
    QTRY_COMPARE_WITH_TIMEOUT(server.heldAnswers(), 0, 10000);
  }

  // Pipelined requests: two in one write, then a third appended to the same write.
  void keepAliveServesSeveralRequests() {
    SiteServer server;
    server.route(QString(), QStringLiteral("/a"), Response::text("A"));
    server.route(QString(), QStringLiteral("/b"), Response::text("B"));
    QVERIFY(server.start());
    // Two requests in one write, then a third on the same connection.
    const QByteArray two = "GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\r\nHost: x\r\n\r\n";
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(socket.waitForConnected(2000));
    // Per the comment, the probe::get request asks to close, so the server closing the socket ends
    // the read loop below.
    socket.write(two + probe::get("/a"));  // the last one asks to close
    QByteArray raw;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 10000)
      if (socket.waitForReadyRead(200)) raw += socket.readAll();
    raw += socket.readAll();
    // Three answers, in request order; the final "A" shows the third request was answered last and
    // nothing followed it.
    QCOMPARE(raw.count("HTTP/1.1 200"), 3);
    QVERIFY(raw.contains("\r\n\r\nA"));
    QVERIFY(raw.contains("\r\n\r\nB"));
    QVERIFY(raw.endsWith("\r\n\r\nA"));
  }

  // boundedQuery is called with a default of 200, a minimum of 0 and a maximum of 5000. Missing,
  // non-numeric and hex values give the default. Out-of-range values, even beyond 64 bits, are
  // clamped rather than wrapped: "-3" gives 0 and "20000000" gives 5000.
  void queryNumbersAreBounded_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("missing") << QString() << 200;
    QTest::newRow("in range") << "37" << 37;
    QTest::newRow("above") << "20000000" << 5000;
    QTest::newRow("beyond 32 bits") << "4294967297" << 5000;
    QTest::newRow("beyond 64 bits") << "99999999999999999999999" << 5000;
    QTest::newRow("negative") << "-3" << 0;
    QTest::newRow("far negative") << "-99999999999999999999999" << 0;
    QTest::newRow("not a number") << "abc" << 200;
    QTest::newRow("hex") << "0x10" << 200;
  }
  void queryNumbersAreBounded() {
    QFETCH(QString, value);
    QFETCH(int, expected);
    Request r;
    // A null QString stands for the "missing" row, so the key is not inserted at all.
    if (!value.isNull()) r.query.insert(QStringLiteral("n"), value);
    QCOMPARE(r.boundedQuery(QStringLiteral("n"), 200, 0, 5000), expected);
  }

  // closedPort gives a nonzero port on which the connection must fail within 1 s.
  void closedPortRefuses() {
    const quint16 port = SiteServer::closedPort();
    QVERIFY(port != 0);
    QVERIFY(!probe::exchange(port, probe::get("/"), 1000).connected);
  }

  // The cases covered: raw '#' and '@' kept as they are, percent escapes decoded, '+' read as a
  // space, the first of duplicate keys kept, and an absent key read as empty.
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

  // registerDemoSites answers a POST with the expected form with an encoded string, any other
  // credentials with noConnectionData(), and a GET with 405.
  void demoBootstrapRoute() {
    SiteServer server;
    testsites::DemoSiteOptions options;
    // Both lines are carried verbatim into the answer, joined after "service" by "|data|"
    // separators.
    options.line1 = QStringLiteral("57_regionProvider=SQLite;8region3Data Source=/tmp/a.sqlite");
    options.line2 = QStringLiteral("Provider=SQLite;Data Source=/tmp/a.sqlite");
    testsites::registerDemoSites(server, options);
    QVERIFY(server.start());
    const auto good = probe::exchange(
        server.port(), probe::post("/geturl/dataurl.php", "usernamewith=olednbmk&passwith=kaw#@q"));
    QCOMPARE(good.status, 200);
    // The body is read as Latin-1 before decoding; decode returns an empty optional when the text
    // is not a valid encoding.
    const auto plain = common::numbertext::decode(QString::fromLatin1(good.body));
    QVERIFY(plain);
    QCOMPARE(*plain, QStringLiteral("service|data|") + options.line1 + QStringLiteral("|data|") +
                         options.line2);
    const auto wrong = probe::exchange(
        server.port(), probe::post("/geturl/dataurl.php", "usernamewith=x&passwith=y"));
    QCOMPARE(wrong.body, testsites::noConnectionData());
    QCOMPARE(probe::exchange(server.port(), probe::get("/geturl/dataurl.php")).status, 405);
  }

  // A line1 with these characters cannot be encoded, so bootstrapAnswer returns an empty answer
  // and fills the error text instead.
  void answerThatCannotBeEncoded() {
    testsites::DemoSiteOptions options;
    options.line1 = QStringLiteral("Provider=SQLite;Data Source=/tmp/数据.sqlite");
    QString error;
    QVERIFY(testsites::bootstrapAnswer(options, &error).isEmpty());
    QVERIFY(!error.isEmpty());
  }
};

// Runs the test slots under a core application, without a GUI.
QTEST_GUILESS_MAIN(TstSiteServer)
#include "tst_siteserver.moc"
