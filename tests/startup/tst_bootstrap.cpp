/*
 * Exercises the connection bootstrap end to end against loopback endpoints. Each test starts a
 * SiteServer, ScriptedAnswerServer or TlsSite that serves a prepared answer at
 * /geturl/dataurl.php. It then builds a ServiceDatabase tied to a StopFlag, a RecordingHost, and a
 * Bootstrap aimed at that endpoint through settingsFor. After calling lconnrun it checks the
 * messages DialogCapture collected, whether the database opened, and the state of the stop flag.
 * Data-driven slots pair an _data table with the test of the same name. The last few tests call
 * GetBodydata, formBody, BytesToBstr or removeMarkers directly, without a full run.
 */
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ScriptedAnswerServer.h"
#include "StartupFixtures.h"
#include "common/ClientSettings.h"
#include "common/widgets/Dialogs.h"
#include "startup/Bootstrap.h"
#include "startup/BootstrapAnswer.h"
#include "startup/LoginStatements.h"
#include "tests/support/TestDatabases.h"
#include "testsites/SiteServer.h"
#include "testsites/TlsSite.h"

using testsites::Response;
// Lets QTest columns hold ScriptedAnswerServer::Step values, which hostileEndpoint_data stores as
// QList<Step>; without it that addColumn does not compile.
Q_DECLARE_METATYPE(testsupport::ScriptedAnswerServer::Step)

// Every path of the connection bootstrap against a real loopback endpoint served from the
// server's own threads (the request blocks this thread).
class BootstrapTest : public QObject {
  Q_OBJECT

 private:
  // Every database file this object's tests name lives in this directory, which QTemporaryDir
  // deletes with the test object.
  QTemporaryDir dir_;
  // Ends every connection-error message, so expected texts are built as connError + support_ +
  // reason.
  QString support_ = QStringLiteral("http://support.example");
  // Connection string from fixtures for a SQLite file inside dir_; used both as the answer's
  // content and as the expected chosen string.
  QString sqlite(const QString& name) const { return fixtures::sqliteAdo(dir_.filePath(name)); }

  // The two keys every bootstrap here needs: the endpoint URL and the support address. Tests that
  // need service_mode, check_certificates or the form credentials set them on the returned copy.
  ClientSettings settingsFor(const QString& url) const {
    ClientSettings s;
    s.set(QStringLiteral("bootstrap_url"), url);
    s.set(QStringLiteral("support_address"), support_);
    return s;
  }

  // Prefix for failures found after the answer was decoded: bad index, bad piece, unknown
  // provider, refused mode. The tests expect support_, a full-width colon and the reason after it.
  const QString connError = QStringLiteral("数据库连接出错，请稍后重试，或联系管理员：");
  // Shown on its own when no usable connection string comes out of the answer, and as the second
  // message after any request failure.
  const QString loginFailed = QStringLiteral("数据库登录失败，请重试");
  // Prefix of the request's own failure message; the reason follows it directly, as
  // hostileEndpoint checks.
  const QString requestError = QStringLiteral("登录域名数据库出错，请联系管理员：");

  // Exact request bytes the endpoint must receive: the Host header with the port, the full
  // bootstrap URL as Referer, fixed agent and connection headers, the body length and the form
  // type. The path is fixed, so this only fits URLs ending in /geturl/dataurl.php. Example: body
  // "usernamewith=client7&passwith=s#cr@t" is 13+7+1+9+6 = 36 bytes, giving "Content-Length: 36".
  static QByteArray expectedPost(quint16 port, const QString& url, const QByteArray& body) {
    return "POST /geturl/dataurl.php HTTP/1.1\r\n"
           "Host: 127.0.0.1:" +
           QByteArray::number(port) +
           "\r\n"
           "Referer: " +
           url.toUtf8() +
           "\r\n"
           "User-Agent: Mozilla/4.0\r\n"
           "Connection: Keep-Alive\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) +
           "\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n\r\n" +
           body;
  }

 private slots:
  // Each row gives the endpoint's body, the line the host picks and the expected outcome. The rows
  // show that line n takes the part after the nth "|data|", counted from one. They also show the
  // part is trimmed, the separator is case-sensitive and the markers are deleted.
  void answers_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("chosen");    // expected connection string when it opens
    QTest::addColumn<QString>("messages");  // all messages joined by "\n"

    const QString a = sqlite(QStringLiteral("a.db"));
    const QString b = sqlite(QStringLiteral("b.db"));
    const QString plain = QStringLiteral("x|data|") + a + QStringLiteral("|data|") + b;
    QTest::newRow("first line takes part 1")
        << fixtures::encodedAnswer(plain) << 0 << true << a << QString();
    QTest::newRow("second line takes part 2")
        << fixtures::encodedAnswer(plain) << 1 << true << b << QString();
    // The spaces around the part are dropped, and the provider keyword is recognised in capitals
    // with its case kept in the result.
    QTest::newRow("PROVIDER in capitals")
        << fixtures::encodedAnswer(QStringLiteral("x|data|  PROVIDER=SQLite;Data Source=") +
                                   dir_.filePath(QStringLiteral("c.db")) +
                                   QStringLiteral(" |data|"))
        << 0 << true
        << QStringLiteral("PROVIDER=SQLite;Data Source=") + dir_.filePath(QStringLiteral("c.db"))
        << QString();
    // Both markers, 57_region and 8region3, are cut out of the part before the connection string
    // is used.
    QTest::newRow("markers removed")
        << fixtures::encodedAnswer(QStringLiteral("x|data|57_regionProvider=SQLite;8region3Data "
                                                  "Source=") +
                                   dir_.filePath(QStringLiteral("d.db")) + QStringLiteral("|data|"))
        << 0 << true
        << QStringLiteral("Provider=SQLite;Data Source=") + dir_.filePath(QStringLiteral("d.db"))
        << QString();
    // With no lower-case separator nothing splits, so there is no part to pick and only
    // loginFailed is shown.
    QTest::newRow("|DATA| in capitals is no separator")
        << fixtures::encodedAnswer(QStringLiteral("x|DATA|") + a + QStringLiteral("|DATA|") + b)
        << 0 << false << QString() << loginFailed;
    // A part without a provider keyword also ends in loginFailed alone, with no connection-error
    // message.
    QTest::newRow("no provider") << fixtures::encodedAnswer(
                                        QStringLiteral("x|data|Data Source=a.db|data|b"))
                                 << 0 << false << QString() << loginFailed;
    // A raw body that was not produced by encodedAnswer yields no connection string and only
    // loginFailed.
    QTest::newRow("ten characters")
        << QByteArray("1234567890") << 0 << false << QString() << loginFailed;
    QTest::newRow("one byte is returned undecoded")
        << QByteArray("\xff") << 0 << false << QString() << loginFailed;
    QTest::newRow("one |data| and the second line")
        << fixtures::encodedAnswer(QStringLiteral("x|data|") + a) << 1 << false << QString()
        << connError + support_ + QStringLiteral("：下标越界");
    // Raw bodies of space-separated pieces; a piece that is not a number is named in the
    // type-mismatch reason.
    QTest::newRow("a piece that is no number")
        << QByteArray("9464 9464 abc 9464 ") << 0 << false << QString()
        << connError + support_ + QStringLiteral("：类型不匹配：abc");
    // A numeric piece that cannot become a character gives the invalid-call reason instead.
    QTest::newRow("a value that is no character")
        << QByteArray("9464 9464 99999999 9464 ") << 0 << false << QString()
        << connError + support_ + QStringLiteral("：无效的过程调用或参数");
    // The unknown provider is reported in lower case: "Jet" becomes "jet".
    QTest::newRow("unknown provider")
        << fixtures::encodedAnswer(QStringLiteral("x|data|Provider=Jet;Data Source=a|data|")) << 0
        << false << QString()
        << connError + support_ + QStringLiteral("：未知的数据库提供程序：jet");
  }

  // Runs one answers row: serves the body, runs the bootstrap with the row's line, then compares
  // messages, open state, stop flag, the chosen string and what the host displayed.
  void answers() {
    QFETCH(QByteArray, body);
    QFETCH(int, line);
    QFETCH(bool, opens);
    QFETCH(QString, chosen);
    QFETCH(QString, messages);

    testsites::SiteServer server;
    server.route(QString(), QStringLiteral("/geturl/dataurl.php"),
                 Response::text(body, "text/plain; charset=utf-8"));
    QVERIFY(server.start());
    StopFlag stop;
    ServiceDatabase db(stop);
    // Database objects are set up before the bootstrap uses db; the other single-run tests skip
    // this step.
    db.InitDatabaseObjects();
    fixtures::RecordingHost host;
    // The host reports this line to the bootstrap, which picks the part of the answer with this
    // index.
    host.line = line;
    Bootstrap bootstrap(db, host,
                        settingsFor(server.baseUrl() + QStringLiteral("/geturl/dataurl.php")));
    common::dialogs::DialogCapture capture;

    // With the flag set beforehand, the check stop.isSet() == !opens proves a successful run
    // cleared it and a failing one set it again.
    stop.set();  // the bootstrap starts by clearing it
    bootstrap.lconnrun();

    QCOMPARE(capture.takeMessages(), messages);
    QCOMPARE(db.isOpen(), opens);
    QCOMPARE(stop.isSet(), !opens);
    if (opens) QCOMPARE(bootstrap.connectionString(), chosen);
    // Whatever the outcome, the host showed only the waiting text and ended hidden.
    QCOMPARE(host.shown, QStringList{QStringLiteral("正在连接数据库，请稍候")});
    QVERIFY(!host.visible);
  }

  // client.ini's service_mode=guarded: the guarded deployment whatever the answer names, and an
  // answer that leads to another backend is refused. Without it the answer decides.
  void serviceModeFromSettings_data() {
    // answer selects the backend, asked sets service_mode, and guarded is the mode db reports
    // after opening. The only refusal is SQLite with the mode asked.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("guarded");
    QTest::newRow("SQLite, nothing asked") << "sqlite" << false << true << false;
    QTest::newRow("SQLite, guarded asked: refused") << "sqlite" << true << false << false;
    QTest::newRow("PostgreSQL without the mode, nothing asked")
        << "postgres" << false << true << false;
    QTest::newRow("PostgreSQL without the mode, guarded asked")
        << "postgres" << true << true << true;
    QTest::newRow("PostgreSQL naming the mode, nothing asked")
        << "postgres guarded" << false << true << true;
    QTest::newRow("PostgreSQL naming the mode, guarded asked")
        << "postgres guarded" << true << true << true;
  }
  void serviceModeFromSettings() {
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(bool, opens);
    QFETCH(bool, guarded);
    // SQLite is the default backend; PostgreSQL rows replace it with a client database and skip,
    // or fail when servers are required, if none can be created.
    QString ado = testsupport::createSqliteDatabase(dir_.path());
    if (answer.startsWith(QLatin1String("postgres"))) {
      QString why;
      const auto created = testsupport::createClientDatabase(true, &why);
      if (!created) {
        if (testsupport::serversRequired()) QFAIL(qPrintable(why));
        QSKIP(qPrintable(why));
      }
      // "postgres guarded" rows serve the created connection string unchanged, while the other
      // PostgreSQL rows pass it through asPsql first.
      ado = answer.endsWith(QLatin1String("guarded")) ? created->client
                                                      : testsupport::asPsql(created->client);
    }
    testsites::SiteServer server;
    server.route(QString(), QStringLiteral("/geturl/dataurl.php"),
                 Response::text(fixtures::encodedAnswer(QStringLiteral("x|data|") + ado +
                                                        QStringLiteral("|data|")),
                                "text/plain; charset=utf-8"));
    QVERIFY(server.start());
    StopFlag stop;
    ServiceDatabase db(stop);
    db.InitDatabaseObjects();
    fixtures::RecordingHost host;
    ClientSettings settings = settingsFor(server.baseUrl() + QStringLiteral("/geturl/dataurl.php"));
    // The spaces and capital letter show the setting is expected to be trimmed and compared
    // without regard to case.
    if (asked) settings.set(QStringLiteral("service_mode"), QStringLiteral(" Guarded "));
    Bootstrap bootstrap(db, host, settings);
    common::dialogs::DialogCapture capture;
    bootstrap.lconnrun();

    // Only the refused row has a message: the client settings demand the guarded service, but the
    // answer leads to a non-PostgreSQL database.
    QCOMPARE(capture.takeMessages(),
             opens ? QString()
                   : connError + support_ +
                         QStringLiteral("：客户端设置要求受保护的服务，连接数据却不是 PostgreSQL "
                                        "数据库"));
    QCOMPARE(db.isOpen(), opens);
    if (!opens) return;
    QCOMPARE(db.guarded(), guarded);
    // The guarded deployment answers its sign-in function (no such account here); a client that
    // does not know the mode has its statement refused by it.
    bool refused = false;
    // A sign-in lookup for an absent account either returns no rows or throws DbError. Only a
    // "permission denied" description counts as a refusal.
    try {
      db.query(db.rslist, loginsql::findAccount(0, QStringLiteral("nobody"), QStringLiteral("x")));
      QCOMPARE(db.rslist.recordCount(), 0);
    } catch (const DbError& e) {
      refused = e.description().contains(QLatin1String("permission denied"));
    }
    // Only the row "PostgreSQL without the mode, nothing asked" expects a refusal; SQLite
    // connections never refuse the statement.
    QCOMPARE(refused, answer.startsWith(QLatin1String("postgres")) && !guarded);
  }

  // Three ways the request can fail before any answer: a refused connection, an endpoint that
  // never replies, and a redirect to a refused port.
  void requestFailures_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("refused") << QStringLiteral("refused");
    QTest::newRow("silent") << QStringLiteral("silent");
    QTest::newRow("redirect to a refused port") << QStringLiteral("redirect");
  }

  // The request's own message, then the login failure; bounded by the time-out.
  void requestFailures() {
    QFETCH(QString, kind);
    testsites::SiteServer server;
    // A silent response accepts the request but never answers, so only the time-out ends it.
    Response silent;
    silent.silent = true;
    server.route(QString(), QStringLiteral("/geturl/dataurl.php"), silent);
    // The redirect target is a port nothing listens on, so following the redirect fails like the
    // refused row.
    server.route(QString(), QStringLiteral("/moved"),
                 Response::redirect(QStringLiteral("http://127.0.0.1:%1/geturl/dataurl.php")
                                        .arg(testsites::SiteServer::closedPort())));
    QVERIFY(server.start());
    QString url = server.baseUrl() + QStringLiteral("/geturl/dataurl.php");
    if (kind == QLatin1String("refused"))
      url = QStringLiteral("http://127.0.0.1:%1/geturl/dataurl.php")
                .arg(testsites::SiteServer::closedPort());
    if (kind == QLatin1String("redirect")) url = server.baseUrl() + QStringLiteral("/moved");

    StopFlag stop;
    ServiceDatabase db(stop);
    fixtures::RecordingHost host;
    Bootstrap bootstrap(db, host, settingsFor(url));
    // The 500 ms time-out keeps the silent row short; the 5000 ms bound below leaves room for the
    // other rows' setup and teardown.
    bootstrap.setTimeoutMs(500);
    common::dialogs::DialogCapture capture;
    QElapsedTimer clock;
    clock.start();
    bootstrap.lconnrun();
    QVERIFY2(clock.elapsed() < 5000, "the time-out must end the request");

    // Exactly two messages: the request error with a non-empty reason after the prefix, then
    // loginFailed.
    QCOMPARE(capture.messages.size(), 2);
    QVERIFY2(capture.messages[0].startsWith(requestError), qPrintable(capture.messages[0]));
    QVERIFY(capture.messages[0].size() > requestError.size());
    QCOMPARE(capture.messages[1], loginFailed);
    // The test expects a failed request to leave "wrong" as the recorded answer.
    QCOMPARE(bootstrap.lastAnswer(), QStringLiteral("wrong"));
    QVERIFY(stop.isSet());
    QVERIFY(!db.isOpen());
    server.stop();
  }

  // Without a time-out of its own, a bootstrap waits out an endpoint that answers within seconds
  // and gives up on a silent one after about twenty.
  void defaultTimeOut_data() {
    // No setTimeoutMs call here, so the bootstrap's own default limit applies. The endpoint delays
    // 3000 ms and, in the "no answer" row, stays silent.
    QTest::addColumn<bool>("answers");
    QTest::newRow("answer after 3 s") << true;
    QTest::newRow("no answer") << false;
  }
  void defaultTimeOut() {
    QFETCH(bool, answers);
    const QString a = sqlite(QStringLiteral("default-timeout.db"));
    Response response = Response::text(
        fixtures::encodedAnswer(QStringLiteral("x|data|") + a + QStringLiteral("|data|")));
    response.delayMs = 3000;
    response.silent = !answers;
    testsites::SiteServer server;
    server.route(QString(), QStringLiteral("/geturl/dataurl.php"), response);
    QVERIFY(server.start());
    StopFlag stop;
    ServiceDatabase db(stop);
    fixtures::RecordingHost host;
    Bootstrap bootstrap(db, host,
                        settingsFor(server.baseUrl() + QStringLiteral("/geturl/dataurl.php")));
    common::dialogs::DialogCapture capture;
    QElapsedTimer clock;
    clock.start();
    bootstrap.lconnrun();
    const qint64 elapsed = clock.elapsed();
    // A 3 s answer still opens the database, so the default limit is longer than 3 s.
    QCOMPARE(db.isOpen(), answers);
    if (answers) {
      QCOMPARE(capture.takeMessages(), QString());
    } else {
      // A silent endpoint must hold the run at least 19 s and release it within 60 s, bracketing a
      // limit of about twenty seconds.
      QVERIFY2(elapsed >= 19000, qPrintable(QString::number(elapsed)));
      QVERIFY2(elapsed < 60000, qPrintable(QString::number(elapsed)));
      QCOMPARE(capture.messages.size(), 2);
      QVERIFY2(capture.messages[0].startsWith(requestError), qPrintable(capture.messages[0]));
    }
    server.stop();
  }

  // A slow answer within the time-out and a redirect are both followed to the connection.
  void slowAndRedirected() {
    const QString a = sqlite(QStringLiteral("slow.db"));
    Response slow = Response::text(
        fixtures::encodedAnswer(QStringLiteral("x|data|") + a + QStringLiteral("|data|")));
    slow.delayMs = 400;
    testsites::SiteServer server;
    server.route(QString(), QStringLiteral("/geturl/dataurl.php"), slow);
    server.route(QString(), QStringLiteral("/old"),
                 Response::redirect(QStringLiteral("/geturl/dataurl.php")));
    QVERIFY(server.start());
    StopFlag stop;
    ServiceDatabase db(stop);
    fixtures::RecordingHost host;
    Bootstrap bootstrap(db, host, settingsFor(server.baseUrl() + QStringLiteral("/old")));
    bootstrap.setTimeoutMs(3000);
    common::dialogs::DialogCapture capture;
    bootstrap.lconnrun();
    QCOMPARE(capture.takeMessages(), QString());
    QVERIFY(db.isOpen());
    QCOMPARE(server.requestCount(QStringLiteral("/geturl/dataurl.php")), 1);
  }

  // The endpoint sees exactly Host and the five headers in their order, then the form fields
  // from the settings; nothing of its own is added.
  void requestHeadersAndBody() {
    testsites::SiteServer server;
    server.route(QString(), QStringLiteral("/geturl/dataurl.php"), Response::text("x"));
    QVERIFY(server.start());
    const QString url = server.baseUrl() + QStringLiteral("/geturl/dataurl.php");
    ClientSettings settings = settingsFor(url);
    // bootstrap_user and bootstrap_pass become the usernamewith and passwith fields. Their # and @
    // appear unescaped in the expected body.
    settings.set(QStringLiteral("bootstrap_user"), QStringLiteral("client7"));
    settings.set(QStringLiteral("bootstrap_pass"), QStringLiteral("s#cr@t"));
    StopFlag stop;
    ServiceDatabase db(stop);
    fixtures::RecordingHost host;
    Bootstrap bootstrap(db, host, settings);
    common::dialogs::DialogCapture capture;
    QCOMPARE(bootstrap.GetBodydata(url, QStringLiteral("utf-8")), QStringLiteral("x"));

    const auto requests = server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().raw,
             expectedPost(server.port(), url, "usernamewith=client7&passwith=s#cr@t"));
  }

  // Any status the endpoint answers with is an answer: its body is what the endpoint said.
  void answerBodyKeptWhateverTheStatus_data() {
    QTest::addColumn<int>("status");
    // Success, client-error and server-error codes alike; addRow names each row by its number, for
    // example "404".
    for (int status : {200, 201, 400, 404, 407, 418, 500}) QTest::addRow("%d", status) << status;
  }
  void answerBodyKeptWhateverTheStatus() {
    QFETCH(int, status);
    testsites::SiteServer server;
    Response answer = Response::text("said by the endpoint", "text/plain; charset=utf-8");
    answer.status = status;
    server.route(QString(), QStringLiteral("/geturl/dataurl.php"), answer);
    QVERIFY(server.start());
    const QString url = server.baseUrl() + QStringLiteral("/geturl/dataurl.php");
    StopFlag stop;
    ServiceDatabase db(stop);
    fixtures::RecordingHost host;
    Bootstrap bootstrap(db, host, settingsFor(url));
    common::dialogs::DialogCapture capture;
    QCOMPARE(bootstrap.GetBodydata(url, QStringLiteral("utf-8")),
             QStringLiteral("said by the endpoint"));
    QCOMPARE(capture.takeMessages(), QString());
  }

  // An endpoint that trickles, sends without end or announces too much cannot hold the login
  // beyond the deadline, counted from the request, nor fill the memory: the request's message
  // names the reason, then the login failure.
  void hostileEndpoint_data() {
    // Each row lists steps the scripted server sends in order, each as bytes and a delay in ms.
    // endless is passed to the server for rows meant to send without end, and reason is the
    // expected text after requestError.
    QTest::addColumn<QList<testsupport::ScriptedAnswerServer::Step>>("steps");
    QTest::addColumn<bool>("endless");
    QTest::addColumn<QString>("reason");
    using Step = testsupport::ScriptedAnswerServer::Step;
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    // The header announces 1000 bytes, then one byte arrives every 300 ms. Against the 1500 ms
    // deadline only about five arrive, so the time-out ends the request.
    QTest::newRow("one byte every 300 ms")
        << QList<Step>{{ok + "Content-Length: 1000\r\n\r\n", 0}, {"9", 300}} << true
        << QStringLiteral("操作超时");
    QTest::newRow("header bytes every 300 ms")
        << QList<Step>{{ok, 0}, {"X", 300}} << true << QStringLiteral("操作超时");
    // No length header and 16384-byte pieces: four pieces reach exactly 65536 bytes, and the fifth
    // passes the cap, naming the size as the reason.
    QTest::newRow("endless body") << QList<Step>{{ok + "\r\n", 0}, {QByteArray(16384, '9'), 0}}
                                  << true << QStringLiteral("应答超过 65536 字节");
    // Chunks of hex 400 = 1024 bytes: 64 chunks reach the 65536-byte cap, and the next one exceeds
    // it.
    QTest::newRow("endless chunks") << QList<Step>{{ok + "Transfer-Encoding: chunked\r\n\r\n", 0},
                                                   {"400\r\n" + QByteArray(1024, '9') + "\r\n", 0}}
                                    << true << QStringLiteral("应答超过 65536 字节");
    // A finite body still fails, because the announced and sent 65537 bytes are one above the cap.
    QTest::newRow("length over the cap")
        << QList<Step>{{ok + "Content-Length: 65537\r\n\r\n", 0}, {QByteArray(65537, '9'), 0}}
        << false << QStringLiteral("应答超过 65536 字节");
  }
  void hostileEndpoint() {
    QFETCH(QList<testsupport::ScriptedAnswerServer::Step>, steps);
    QFETCH(bool, endless);
    QFETCH(QString, reason);
    testsupport::ScriptedAnswerServer server(steps, endless);
    QVERIFY(server.start());
    StopFlag stop;
    ServiceDatabase db(stop);
    fixtures::RecordingHost host;
    Bootstrap bootstrap(db, host, settingsFor(server.url(QStringLiteral("/geturl/dataurl.php"))));
    // The deadline is counted from the request; the check below allows 4000 ms of slack on top.
    const int deadline = 1500;
    bootstrap.setTimeoutMs(deadline);
    common::dialogs::DialogCapture capture;
    QElapsedTimer clock;
    clock.start();
    bootstrap.lconnrun();
    const qint64 took = clock.elapsed();
    QVERIFY2(took < deadline + 4000, qPrintable(QString::number(took)));
    // Both messages, in this order and with nothing else, and the run ends with the flag set and
    // the database closed.
    QCOMPARE(capture.messages, QStringList({requestError + reason, loginFailed}));
    QVERIFY(stop.isSet());
    QVERIFY(!db.isOpen());
  }

  // The stop flag ends the wait at once: no request message and no login failure to add.
  void stoppedWhileWaiting() {
    testsites::SiteServer server;
    Response silent;
    silent.silent = true;
    server.route(QString(), QStringLiteral("/geturl/dataurl.php"), silent);
    QVERIFY(server.start());
    StopFlag stop;
    ServiceDatabase db(stop);
    fixtures::RecordingHost host;
    Bootstrap bootstrap(db, host,
                        settingsFor(server.baseUrl() + QStringLiteral("/geturl/dataurl.php")));
    common::dialogs::DialogCapture capture;
    // The timer can fire only while lconnrun processes this thread's events, so it tests that
    // waiting for the silent endpoint keeps the event loop running.
    QTimer::singleShot(300, [&] { stop.set(); });
    QElapsedTimer clock;
    clock.start();
    bootstrap.lconnrun();
    // Finishing under half the default time-out shows the stop flag, not the time-out, ended the
    // wait.
    QVERIFY2(clock.elapsed() < Bootstrap::kTimeoutMs / 2,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(capture.takeMessages(), QString());
    QVERIFY(stop.isSet());
    QVERIFY(!db.isOpen());
    QVERIFY(!host.visible);
    server.stop();
  }

  // A self-signed certificate fails the request unless client.ini turns checking off.
  void certificates_data() {
    QTest::addColumn<QString>("check");
    QTest::addColumn<bool>("opens");
    QTest::newRow("checked by default") << QString() << false;
    QTest::newRow("checking turned off") << QStringLiteral("false") << true;
  }
  void certificates() {
    QFETCH(QString, check);
    QFETCH(bool, opens);
    // Serves the encoded answer over TLS; per the test comment its certificate is self-signed.
    testsites::TlsSite site(fixtures::encodedAnswer(
        QStringLiteral("x|data|") + sqlite(QStringLiteral("tls.db")) + QStringLiteral("|data|")));
    if (!site.start()) QSKIP("TLS is not available");
    const QString url = QStringLiteral("https://127.0.0.1:%1/geturl/dataurl.php").arg(site.port());
    ClientSettings settings = settingsFor(url);
    // The default row leaves check_certificates unset; only the other row writes "false".
    if (!check.isEmpty()) settings.set(QStringLiteral("check_certificates"), check);
    StopFlag stop;
    ServiceDatabase db(stop);
    fixtures::RecordingHost host;
    Bootstrap bootstrap(db, host, settings);
    bootstrap.setTimeoutMs(5000);
    common::dialogs::DialogCapture capture;
    bootstrap.lconnrun();
    QCOMPARE(db.isOpen(), opens);
    if (opens) {
      QCOMPARE(capture.takeMessages(), QString());
      // Over TLS the endpoint sees the same request bytes as over plain HTTP.
      QCOMPARE(site.lastRequest(),
               expectedPost(site.port(), url, "usernamewith=olednbmk&passwith=kaw#@q"));
      return;
    }
    // Zero served requests means the certificate check stopped the connection before any request
    // reached the site.
    QCOMPARE(site.requestsServed(), 0);
    QCOMPARE(capture.messages.size(), 2);
    QVERIFY2(capture.messages[0].startsWith(requestError), qPrintable(capture.messages[0]));
    QCOMPARE(capture.messages[1], loginFailed);
  }

  // With empty settings the form body falls back to built-in field values.
  void defaultFormBody() {
    StopFlag stop;
    ServiceDatabase db(stop);
    fixtures::RecordingHost host;
    Bootstrap bootstrap(db, host, ClientSettings());
    QCOMPARE(bootstrap.formBody(), QByteArray("usernamewith=olednbmk&passwith=kaw#@q"));
  }

  void bytesToBstr() {
    QCOMPARE(Bootstrap::BytesToBstr("abc", QStringLiteral("utf-8")), QStringLiteral("abc"));
    // Three UTF-8 bytes decode to the single character shown; an unknown charset name throws
    // CharsetError instead of returning text.
    QCOMPARE(Bootstrap::BytesToBstr("\xe4\xb8\xad", QStringLiteral("utf-8")), QStringLiteral("中"));
    QVERIFY_THROWS_EXCEPTION(CharsetError,
                             Bootstrap::BytesToBstr("abc", QStringLiteral("no-such-charset")));
  }

  // Checks that removeMarkers deletes every occurrence of both markers and changes nothing else.
  void markersRemovedAndNothingElse_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << "Provider=SQLOLEDB;Data Source=h"
                          << "Provider=SQLOLEDB;Data Source=h";
    QTest::newRow("both, repeated")
        << "57_region57_regionProvider=SQLOLEDB;8region3Data Source=h8region3;57_region"
        << "Provider=SQLOLEDB;Data Source=h;";
    // Removing 57_region first leaves "8region3x", and removing 8region3 then leaves "x", so the
    // order of the two removals matters.
    QTest::newRow("first removed before second") << "857_regionregion3x"
                                                 << "x";
    // Matching is case-sensitive, so upper-case variants stay.
    QTest::newRow("case kept") << "57_REGION8Region3"
                               << "57_REGION8Region3";
  }
  void markersRemovedAndNothingElse() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(startup::bootstrapanswer::removeMarkers(input), expected);
  }
};

// QTEST_MAIN builds the application and runs every private slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(BootstrapTest)
#include "tst_bootstrap.moc"
