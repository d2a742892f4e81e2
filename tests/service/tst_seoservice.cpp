// seo-service as a child process: the bootstrap answer, wrong form pairs, bad requests, schema
// and seed on SQLite and PostgreSQL, the limited PostgreSQL role, clean shutdown.
#include <QCryptographicHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <memory>
#include <optional>
#include <vector>

#include "common/NumberTextCode.h"
#include "database/ConnectionString.h"
#include "database/Schema.h"
#include "database/ServiceDatabase.h"
#include "tests/service/HttpProbe.h"

namespace {

// The only path where a POST with the expected form pair gets the bootstrap answer. Other paths
// get 404 and other methods get 405, as badRequestsAreRefused expects.
const QByteArray kPath = "/geturl/dataurl.php";
// The form body is sent exactly as written, with '#' and '@' unencoded. The rows in
// wrongFormPairGetsNoData show the match depends on both fields, their order and the letter case.
// For example, "OLEDNBMK" gets no data.
const QByteArray kGoodForm = "usernamewith=olednbmk&passwith=kaw#@q";

// initTestCase fails when this is empty or names a missing file, so every test depends on it.
QString serviceBinary() {
  return qEnvironmentVariable("SEO_SERVICE_BIN");
}

// Only the exact value "true" counts. In that case a missing PostgreSQL server fails the test
// through REQUIRE_POSTGRES instead of skipping it.
bool serversRequired() {
  return qEnvironmentVariable("CI") == QLatin1String("true");
}

// The arguments that point seo-service at the test PostgreSQL server and a new database.
std::optional<QStringList> postgresArgs(QString* why, QString* database = nullptr) {
  // Host and port must both be set. The user falls back to "postgres" when SEO_PG_USER is unset.
  const QString host = qEnvironmentVariable("SEO_PG_HOST");
  const QString port = qEnvironmentVariable("SEO_PG_PORT");
  const QString user = qEnvironmentVariable("SEO_PG_USER", QStringLiteral("postgres"));
  if (host.isEmpty() || port.isEmpty()) {
    *why = QStringLiteral("no PostgreSQL server: SEO_PG_HOST/SEO_PG_PORT not set");
    return std::nullopt;
  }
  // Id128 gives 32 hex digits with no braces or dashes. Keeping 16 of them makes a 20-character
  // name such as "svc_" plus 16 digits. Each call gets a fresh database, so no PostgreSQL test
  // sees another's rows. Nothing here creates it: the tests connect to it only after seo-service
  // has run against it.
  const QString name = QStringLiteral("svc_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
  // The name is needed later to build adminAdo and to compare against the bootstrap line. Callers
  // that need neither pass nothing.
  if (database) *database = name;
  return QStringList{QStringLiteral("--backend"),     QStringLiteral("postgres"),
                     QStringLiteral("--pg-host"),     host,
                     QStringLiteral("--pg-port"),     port,
                     QStringLiteral("--pg-user"),     user,
                     QStringLiteral("--pg-database"), name};
}

// Declares a const named by args in the caller's scope. why and database must be QString
// variables, because their addresses are taken. QFAIL and QSKIP both return from the test
// function, so nothing after the macro runs without a server.
#define REQUIRE_POSTGRES(args, why, database)      \
  const auto args = postgresArgs(&why, &database); \
  if (!args) {                                     \
    if (serversRequired()) QFAIL(qPrintable(why)); \
    QSKIP(qPrintable(why));                        \
  }

// Holds the child process in a unique_ptr, so assigning a returned Service (as with main_) moves
// ownership instead of copying it. A port of 0 means the start failed, and error says why.
struct Service {
  std::unique_ptr<QProcess> process;
  quint16 port = 0;
  QString error;
};

// Appends "--port 0" and "--print-port", so the system picks a free port and the service writes it
// to stdout. The caller reads the port from there instead of guessing it.
Service startService(const QStringList& args) {
  Service s;
  s.process = std::make_unique<QProcess>();
  // Keeping stderr on its own channel means only the printed port reaches stdout, and stderr can
  // be reported whole when no port shows up.
  s.process->setProcessChannelMode(QProcess::SeparateChannels);
  s.process->start(serviceBinary(),
                   args + QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                      QStringLiteral("--print-port")});
  // If the binary cannot be launched at all, port stays 0 and error carries QProcess's reason.
  if (!s.process->waitForStarted(10000)) {
    s.error = QStringLiteral("seo-service did not start: ") + s.process->errorString();
    return s;
  }
  QByteArray out;
  QElapsedTimer clock;
  clock.start();
  // Polls in 200 ms steps until a full line has arrived or 30 s have passed, whichever comes
  // first.
  while (!out.contains('\n') && clock.elapsed() < 30000) {
    // A service that exits early, for example on a bad argument, ends the wait at once. Its stderr
    // then becomes the error.
    if (s.process->state() != QProcess::Running) break;
    s.process->waitForReadyRead(200);
    out += s.process->readAllStandardOutput();
  }
  // Only a lone number works. "41237\n" trims to 41237, but "41237\nready" makes toUInt fail and
  // gives 0. So nothing else may reach stdout before the loop stops.
  s.port = quint16(out.trimmed().toUInt());
  if (s.port == 0)
    s.error = QStringLiteral("no port printed; stderr: ") +
              QString::fromLocal8Bit(s.process->readAllStandardError());
  return s;
}

// Returns at once for a Service whose process was never created. Otherwise it sends SIGTERM and
// kills the process if it has not ended within 10 s.
void stopService(Service& s) {
  if (!s.process) return;
  if (s.process->state() == QProcess::Running) {
    s.process->terminate();
    if (!s.process->waitForFinished(10000)) s.process->kill();
  }
  // The second wait lets a killed process finish before the QProcess is destroyed. After a normal
  // exit it returns straight away.
  s.process->waitForFinished(5000);
}

// Runs seo-service --init-only with args; returns its exit code (stdout into out).
int initOnly(const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr) {
  // Used for runs that set up or upgrade the database and then exit, without serving.
  QProcess p;
  p.start(serviceBinary(), args + QStringList{QStringLiteral("--init-only")});
  // A run longer than 60 s is killed and reported as -1, which every caller treats as a failure.
  if (!p.waitForFinished(60000)) {
    p.kill();
    return -1;
  }
  if (out) *out = p.readAllStandardOutput();
  const QByteArray e = p.readAllStandardError();
  if (err) *err = e;
  // The service's stderr goes into the test log on any nonzero exit, so a failed QCOMPARE on the
  // result has a reason beside it.
  if (p.exitCode() != 0) qWarning("seo-service: %s", e.constData());
  // A crash gives -1 even if exitCode() happens to read 0, so a check against 0 cannot pass on a
  // crashed run.
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Decodes a bootstrap answer into its parts; empty when it is no valid answer.
QStringList decodeAnswer(const QByteArray& body) {
  // Bodies of 10 bytes or fewer never count as an answer. wrongFormPairGetsNoData checks this same
  // bound on refused pairs.
  if (body.size() <= 10) return {};
  // An empty optional from the decoder, or decoded text without "provider" in any case, also means
  // no answer.
  const auto plain = common::numbertext::decode(QString::fromUtf8(body));
  if (!plain || !plain->toLower().contains(QLatin1String("provider"))) return {};
  // A valid answer splits into three parts: a label, a connection line with markers, and the same
  // line without them.
  return plain->split(QStringLiteral("|data|"));
}

// Strips both markers wherever they stand in the line. bootstrapAnswerDecodes requires the result
// to equal the plain third part.
QString cleanLine(QString line) {
  line = line.trimmed();
  line.remove(QStringLiteral("57_region"));
  line.remove(QStringLiteral("8region3"));
  return line;
}

// Takes the first 8 lowercase hex digits of the MD5 of the Latin-1 bytes. Seeded lpass values are
// compared against this.
QString digest(const QString& password) {
  return QString::fromLatin1(
      QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Md5).toHex().left(8));
}

// A connection for checks, from an ADO string (the client's own parsing).
QSqlDatabase openAdo(const QString& name, const QString& ado, QString* error) {
  // Uses the client's connectionTargetFor, so a line the client cannot parse fails here too. A
  // parse failure returns an invalid QSqlDatabase without registering a connection. An open
  // failure still registers the name, with the reason in error.
  QString why;
  const auto t = connectionTargetFor(ado, &why);
  if (!t) {
    *error = why;
    return {};
  }
  QSqlDatabase db = QSqlDatabase::addDatabase(t->driver, name);
  db.setDatabaseName(t->databaseName);
  // An SQLite target has no host or port, so these are set only when present.
  if (!t->host.isEmpty()) db.setHostName(t->host);
  if (t->port > 0) db.setPort(t->port);
  db.setUserName(t->user);
  db.setPassword(t->password);
  if (!db.open()) *error = db.lastError().text();
  return db;
}

// Connects to the per-test database as SEO_PG_USER (default "postgres"), the same account
// postgresArgs passes with --pg-user. It gives no password.
QString adminAdo(const QString& database) {
  return QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4")
      .arg(qEnvironmentVariable("SEO_PG_HOST"), qEnvironmentVariable("SEO_PG_PORT"), database,
           qEnvironmentVariable("SEO_PG_USER", QStringLiteral("postgres")));
}

// Returns the first column of the first row. On a failed statement or an empty result it returns
// an invalid QVariant, which reads as 0 through toInt() and as an empty string through toString().
QVariant scalar(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  if (!q.exec(sql) || !q.next()) return {};
  return q.value(0);
}

}  // namespace

// main_ is started once, on main.sqlite with --seed, and is shared by most slots in the order they
// are declared. Slots that need other settings or a fresh database start their own seo-service and
// stop it themselves.
class TstSeoService : public QObject {
  Q_OBJECT

 private:
  // Holds every SQLite file the tests create. All of them are deleted with the directory when the
  // test object goes away.
  QTemporaryDir dir_;
  Service main_;

  // Called after disruptive requests to show the shared service still gives the full answer.
  QByteArray goodAnswer() {
    return probe::exchange(main_.port, probe::post(kPath, kGoodForm)).body;
  }

 private slots:
  void initTestCase() {
    QVERIFY2(!serviceBinary().isEmpty() && QFile::exists(serviceBinary()),
             "SEO_SERVICE_BIN not set");
    QVERIFY(dir_.isValid());
    // --seed fills the demo accounts and configuration that later slots read from main.sqlite.
    main_ = startService({QStringLiteral("--db"), dir_.filePath(QStringLiteral("main.sqlite")),
                          QStringLiteral("--seed")});
    // Stops here if no port was printed, so later slots never try to connect to port 0.
    QVERIFY2(main_.port != 0, qPrintable(main_.error));
  }

  void cleanupTestCase() { stopService(main_); }

  void bootstrapAnswerDecodes() {
    const auto a = probe::exchange(main_.port, probe::post(kPath, kGoodForm));
    QCOMPARE(a.status, 200);
    const QStringList parts = decodeAnswer(a.body);
    // Exactly three parts. The first is the fixed label.
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts[0], QStringLiteral("service"));
    // The first line carries the markers, the second not; both name the same database.
    QVERIFY(parts[1].contains(QLatin1String("57_region")));
    QVERIFY(parts[1].contains(QLatin1String("8region3")));
    QCOMPARE(cleanLine(parts[1]), parts[2]);
    for (int line = 1; line <= 2; ++line) {
      QString why;
      const auto target = connectionTargetFor(cleanLine(parts[line]), &why);
      QVERIFY2(target, qPrintable(why));
      QCOMPARE(target->dialect, Dialect::Sqlite);
      QVERIFY(QFile::exists(target->databaseName));
    }
    // The demo account is there with the digest of its password.
    QString error;
    {
      QSqlDatabase db = openAdo(QStringLiteral("answer"), parts[2], &error);
      QVERIFY2(error.isEmpty(), qPrintable(error));
      QSqlQuery q(db);
      QVERIFY(q.exec(QStringLiteral(
          "select lpass, lcode_disc_from from luser_domain where lusername='demo1234'")));
      QVERIFY(q.next());
      QCOMPARE(q.value(0).toString(), digest(QStringLiteral("demo1234")));
      // The demo account's lcode_disc_from is the promoter code that schemaAndSeed sees printed by
      // --init-only.
      QCOMPARE(q.value(1).toString(), QStringLiteral("s0800001"));
      q.finish();
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("answer"));
  }

  // Each row differs from kGoodForm in one way: a field value, the field order, a missing field, a
  // wrong case, or no form at all.
  void wrongFormPairGetsNoData_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("wrong user") << QByteArray("usernamewith=someone&passwith=kaw#@q");
    QTest::newRow("wrong password") << QByteArray("usernamewith=olednbmk&passwith=kaw");
    QTest::newRow("swapped") << QByteArray("usernamewith=kaw#@q&passwith=olednbmk");
    QTest::newRow("user only") << QByteArray("usernamewith=olednbmk");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("other fields") << QByteArray("a=b&c=d");
    QTest::newRow("case differs") << QByteArray("usernamewith=OLEDNBMK&passwith=kaw#@q");
  }
  void wrongFormPairGetsNoData() {
    QFETCH(QByteArray, body);
    const auto a = probe::exchange(main_.port, probe::post(kPath, body));
    QCOMPARE(a.status, 200);
    // On failure the body itself is printed as the message, to show what leaked.
    QVERIFY2(a.body.size() <= 10, a.body.constData());
    QVERIFY(decodeAnswer(a.body).isEmpty());
  }

  void encodedFormIsAccepted() {
    // The same pair percent-encoded, as a form encoder would send it.
    const auto a = probe::exchange(main_.port,
                                   probe::post(kPath, "usernamewith=olednbmk&passwith=kaw%23%40q"));
    QCOMPARE(decodeAnswer(a.body).size(), 3);
  }

  void badRequestsAreRefused_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");  // 0: closed without an answer
    // The bootstrap path accepts only POST. GET, PUT and DELETE all get 405 whether or not a body
    // follows.
    QTest::newRow("GET bootstrap") << probe::get(kPath) << 405;
    QTest::newRow("PUT bootstrap")
        << QByteArray("PUT " + kPath +
                      " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 0\r\n\r\n")
        << 405;
    QTest::newRow("DELETE bootstrap")
        << QByteArray("DELETE " + kPath + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        << 405;
    // Any other path gets 404, even with the right form. A path made of "../" parts is treated as
    // just another unknown path.
    QTest::newRow("POST other path") << probe::post("/geturl/other.php", kGoodForm) << 404;
    QTest::newRow("POST traversal") << probe::post("/../../etc/passwd", kGoodForm) << 404;
    QTest::newRow("GET unknown") << probe::get("/nothing/here") << 404;
    // A request line that cannot be parsed gets 400 before any headers are read.
    QTest::newRow("garbage line") << QByteArray("HELLO\r\n\r\n") << 400;
    // 100 000 000 bytes is refused from the header alone with 413, while no body has been sent.
    QTest::newRow("huge declared body")
        << QByteArray("POST " + kPath + " HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n")
        << 413;
    // Content-Length must appear once as a non-negative number. -5, "abc" and a repeated header
    // all get 400, even when the repeated values agree.
    QTest::newRow("negative length")
        << QByteArray("POST " + kPath + " HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n")
        << 400;
    QTest::newRow("length not a number")
        << QByteArray("POST " + kPath + " HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n" +
                      kGoodForm)
        << 400;
    QTest::newRow("duplicate length")
        << QByteArray("POST " + kPath + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                      QByteArray::number(kGoodForm.size()) + "\r\nContent-Length: " +
                      QByteArray::number(kGoodForm.size()) + "\r\n\r\n" + kGoodForm)
        << 400;
    // The chunk size is written in hex. kGoodForm is 37 bytes, so the chunk line reads "25".
    // Chunked bodies get 501 no matter what they contain.
    QTest::newRow("chunked body")
        << QByteArray(
               "POST " + kPath + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
               QByteArray::number(kGoodForm.size(), 16) + "\r\n" + kGoodForm + "\r\n0\r\n\r\n")
        << 501;
    // A POST without Content-Length gets 411. It is not treated as an empty body.
    QTest::newRow("no length") << QByteArray("POST " + kPath + " HTTP/1.1\r\nHost: x\r\n\r\n")
                               << 411;
    // A 2 MiB body with a correct length still gets 413, so the body limit lies below that size.
    QTest::newRow("huge sent body") << probe::post(kPath, QByteArray(2 * 1024 * 1024, 'a')) << 413;
    // A header line of 200 KiB with no line end gets 431, so the header limit lies below that
    // size.
    QTest::newRow("endless header")
        << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(200 * 1024, 'x')) << 431;
  }
  void badRequestsAreRefused() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    // The 10 s timeout covers requests that the service refuses only after reading up to a limit.
    const auto a = probe::exchange(main_.port, request, 10000);
    // The connection itself must always be accepted. Only the request is refused.
    QVERIFY(a.connected);
    // A status of 0 here means the service closed the connection without sending a status line.
    if (status == 0) {
      QCOMPARE(a.status, 0);
    } else {
      QCOMPARE(a.status, status);
      QVERIFY(decodeAnswer(a.body).isEmpty());
    }
    // The service goes on answering.
    QCOMPARE(main_.process->state(), QProcess::Running);
    QCOMPARE(decodeAnswer(goodAnswer()).size(), 3);
  }

  void keepsAnsweringAfterManyConnections() {
    // Bounded: 40 connections opened and dropped without a request, 40 half requests.
    QList<QTcpSocket*> sockets;
    for (int i = 0; i < 40; ++i) {
      // The sockets have no parent. qDeleteAll below is what frees them.
      auto* s = new QTcpSocket;
      s->connectToHost(QStringLiteral("127.0.0.1"), main_.port);
      s->waitForConnected(2000);
      // Odd-numbered sockets declare 50 body bytes but send 3, leaving 20 requests stuck mid-body.
      // The other 20 connect and send nothing.
      if (i % 2) s->write("POST " + kPath + " HTTP/1.1\r\nContent-Length: 50\r\n\r\nabc");
      s->waitForBytesWritten(1000);
      sockets << s;
    }
    // Deleting the sockets drops all 40 connections at once, including those cut off mid-request.
    qDeleteAll(sockets);
    QCOMPARE(decodeAnswer(goodAnswer()).size(), 3);
    QCOMPARE(main_.process->state(), QProcess::Running);
  }

  void bareLineEndsAreServed() {
    // Only '\n' ends each line here, and no "\r\n". The request must still parse and get the full
    // answer.
    const QByteArray request = "POST " + kPath + " HTTP/1.1\nHost: x\nConnection: close\n" +
                               "Content-Length: " + QByteArray::number(kGoodForm.size()) + "\n\n" +
                               kGoodForm;
    const auto a = probe::exchange(main_.port, request, 10000);
    QCOMPARE(a.status, 200);
    QCOMPARE(decodeAnswer(a.body).size(), 3);
  }

  // Held answers, connections that never finish a request, slow answers: the simulated sites
  // are flooded and the bootstrap still answers every time.
  void bootstrapAnswersDuringFlood() {
    // The vector keeps all 300 sockets open until clear() below. Destroying them closes the
    // connections.
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    auto open = [&](const QByteArray& bytes) {
      flood.push_back(std::make_unique<QTcpSocket>());
      flood.back()->connectToHost(QStringLiteral("127.0.0.1"), main_.port);
      // A socket that fails to connect within 5 s stays in the vector unused, and nothing is
      // written to it.
      if (flood.back()->waitForConnected(5000) && !bytes.isEmpty()) {
        flood.back()->write(bytes);
        flood.back()->waitForBytesWritten(2000);
      }
    };
    for (int i = 0; i < 150; ++i) open(probe::get("/link/silent"));
    // 600 000 ms is ten minutes, far longer than any timeout in the test.
    for (int i = 0; i < 20; ++i) open(probe::get("/link/slow?ms=600000"));
    // No blank line ends these headers, so each of the 130 requests stays unfinished.
    for (int i = 0; i < 130; ++i) open("GET /seo/known HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    for (int i = 0; i < 10; ++i) {
      // Ten bootstrap exchanges, each with 15 s, must all succeed while the 300 flood connections
      // stay open.
      const auto a = probe::exchange(main_.port, probe::post(kPath, kGoodForm), 15000);
      QCOMPARE(a.status, 200);
      QCOMPARE(decodeAnswer(a.body).size(), 3);
    }
    QCOMPARE(main_.process->state(), QProcess::Running);
    flood.clear();
    // The held workers end with their peers: the sites answer again.
    QCOMPARE(probe::exchange(main_.port, probe::get("/link/ok"), 15000).status, 200);
  }

  // Numbers in a query are capped: a huge page count or page number neither aborts nor wraps.
  void oversizedQueriesAreCapped_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("expected");
    // n=20000000 must stop short of a link with i=5000, while the link with i=4999 must appear.
    // The slot checks the i=5000 absence for every row.
    QTest::newRow("many links") << QByteArray("127.0.0.1") << QByteArray("/seo/many?n=20000000")
                                << QByteArray("/link/ok?i=4999\"");
    // 2147483647 is the largest 32-bit int, so adding even one page to it in an int would
    // overflow.
    QTest::newRow("sogou last int page")
        << QByteArray("www.sogou.localhost") << QByteArray("/web?query=x&page=2147483647")
        << QByteArray("sogou.com");
    // This 20-digit offset is larger than the 64-bit unsigned maximum of 18446744073709551615.
    QTest::newRow("baidu huge offset")
        << QByteArray("www.baidu.localhost") << QByteArray("/s?wd=x&pn=99999999999999999999")
        << QByteArray("Baidu");
    // 2147483600 is 47 below the 32-bit int maximum, so adding 48 or more to it in an int
    // overflows.
    QTest::newRow("google near-int offset")
        << QByteArray("www.google.localhost") << QByteArray("/search?q=x&start=2147483600")
        << QByteArray("Google");
  }
  void oversizedQueriesAreCapped() {
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, expected);
    // The second argument to probe::get gives the host, which selects the site named in the row.
    // The 30 s timeout allows for large capped pages.
    const auto a = probe::exchange(main_.port, probe::get(target, host), 30000);
    QCOMPARE(a.status, 200);
    QVERIFY(a.body.contains(expected));
    QVERIFY(!a.body.contains("/link/ok?i=5000\""));
    QCOMPARE(main_.process->state(), QProcess::Running);
  }

  void homePageIsServed() {
    const auto a = probe::exchange(main_.port, probe::get("/", "www.demo.localhost"));
    QCOMPARE(a.status, 200);
    QVERIFY(a.body.contains("<html"));
  }

  // What the link buttons and the help panel open, as seeded, is a page the demo serves.
  void seededLinkAddressesAnswer_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("suffix");
    // Each row names a column of the single lconfig_all row. The suffix is appended as plain text,
    // so the help row works only if the seeded lweburl_seo ends in '/'.
    QTest::newRow("lweburl_seo") << "lweburl_seo"
                                 << "";
    QTest::newRow("help page") << "lweburl_seo"
                               << "download/help.asp";
    QTest::newRow("ldownurl_seo") << "ldownurl_seo"
                                  << "";
    QTest::newRow("lmailurl") << "lmailurl"
                              << "";
    QTest::newRow("lqqurl") << "lqqurl"
                            << "";
    QTest::newRow("ltaobaourl") << "ltaobaourl"
                                << "";
    QTest::newRow("lhomeurl") << "lhomeurl"
                              << "";
    QTest::newRow("lbuyurl") << "lbuyurl"
                             << "";
    QTest::newRow("lregtransurl") << "lregtransurl"
                                  << "";
  }
  void seededLinkAddressesAnswer() {
    QFETCH(QString, column);
    QFETCH(QString, suffix);
    QString error, address;
    {
      // Reads main.sqlite directly while main_ is running on it.
      QSqlDatabase db = openAdo(QStringLiteral("links"),
                                QStringLiteral("Provider=SQLite;Data Source=") +
                                    dir_.filePath(QStringLiteral("main.sqlite")),
                                &error);
      QVERIFY2(error.isEmpty(), qPrintable(error));
      // The column name is put into the SQL by arg(). It only ever comes from the rows above.
      address =
          scalar(db, QStringLiteral("select %1 from lconfig_all").arg(column)).toString() + suffix;
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("links"));
    // The address must point at 127.0.0.1. Only its path is sent, and always to main_.port, so the
    // URL's own port is never checked.
    const QUrl url(address);
    QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
    const auto a = probe::exchange(main_.port, probe::get(url.path().toUtf8()));
    QVERIFY2(a.status == 200, qPrintable(address));
  }

  void schemaAndSeed_data() {
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
  }
  // Runs the same checks against SQLite and, when a server is configured, PostgreSQL. Each backend
  // uses its own new database, not main.sqlite.
  void schemaAndSeed() {
    QFETCH(QString, backend);
    QStringList args{QStringLiteral("--seed")};
    QString ado;
    if (backend == QLatin1String("sqlite")) {
      const QString file = dir_.filePath(QStringLiteral("seed.sqlite"));
      args << QStringLiteral("--db") << file;
      ado = QStringLiteral("Provider=SQLite;Data Source=") + file;
    } else {
      QString why, database;
      // The macro here declares pg only inside this else block. Without a server it ends the
      // postgres row before anything runs.
      REQUIRE_POSTGRES(pg, why, database);
      args << *pg;
      ado = adminAdo(database);
    }
    QByteArray out;
    // The first run must create the schema, seed it, and print the promoter code.
    QCOMPARE(initOnly(args, &out), 0);
    QVERIFY(out.contains("promoter_code=s0800001"));
    // The exact counts below (1, 2 and 3) show that the second run also added no duplicate rows.
    QCOMPARE(initOnly(args), 0);  // a second run changes nothing

    const QString name = QStringLiteral("seed_") + backend;
    QString error;
    {
      QSqlDatabase db = openAdo(name, ado, &error);
      QVERIFY2(error.isEmpty(), qPrintable(error));
      QCOMPARE(scalar(db, QStringLiteral("select count(*) from lconfig_all")).toInt(), 1);
      QCOMPARE(scalar(db, QStringLiteral("select count(*) from luser_domain")).toInt(), 2);
      QCOMPARE(scalar(db, QStringLiteral("select count(*) from ldlset where lgrade>0")).toInt(), 3);
      QVERIFY(scalar(db, QStringLiteral("select count(*) from lad where lkind=1")).toInt() >= 1);
      // Both accounts have activated keywords with chances, so that either one's optimisation
      // run visits the other's.
      for (const char* code : {"s0800001", "s0900002"})
        QVERIFY2(
            scalar(db, QStringLiteral("select count(*) from lkeyrecordsql where lstate='激活' and "
                                      "lup=0 and lnumremain>0 and lcode_disc='%1'")
                           .arg(QLatin1String(code)))
                    .toInt() >= 1,
            code);

      // Every column of the configuration row holds a value.
      {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT * FROM lconfig_all")));
        QVERIFY(q.next());
        const QSqlRecord r = q.record();
        // The row must have exactly as many columns as the schema module defines for the table.
        // Then every one of them must be non-null.
        QCOMPARE(r.count(), database::schema::columnNames(QStringLiteral("lconfig_all")).size());
        for (int i = 0; i < r.count(); ++i) QVERIFY2(!r.isNull(i), qPrintable(r.fieldName(i)));
        // lip must point at a local http address. The port after the colon varies from run to run.
        QVERIFY(q.value(QStringLiteral("lip"))
                    .toString()
                    .startsWith(QLatin1String("http://127.0.0.1:")));
      }

      // The promoter and the demo account, with the password digest.
      QCOMPARE(
          scalar(db, QStringLiteral("select lpass from luser_domain where lcode_disc='s0800001'"))
              .toString(),
          digest(QStringLiteral("promoter123")));
      QCOMPARE(
          scalar(db, QStringLiteral("select lpass from luser_domain where lusername='demo1234'"))
              .toString(),
          digest(QStringLiteral("demo1234")));

      // Insertion defaults of the keyword and the account insert.
      QSqlQuery q(db);
      // Only six columns are given. Every other value checked below comes from the schema's column
      // defaults.
      QVERIFY2(
          q.exec(QStringLiteral(
              "insert into lkeyrecordsql(lcode_disc,lkeyword,ltarget,lkind,lsearchurl,lnowpage) "
              "values "
              "('s0900002','关键词','www.example.test','百度','http://www.baidu.localhost',1)")),
          qPrintable(q.lastError().text()));
      QVERIFY(q.exec(QStringLiteral("select * from lkeyrecordsql where lkeyword='关键词'")));
      QVERIFY(q.next());
      // A new keyword starts in a state other than the activated one the seed check looks for, so
      // it does not take part until activated.
      QCOMPARE(q.value(QStringLiteral("lstate")).toString(), QStringLiteral("失活"));
      QCOMPARE(q.value(QStringLiteral("lup")).toInt(), 0);
      QCOMPARE(q.value(QStringLiteral("lnumall")).toInt(), 0);
      QCOMPARE(q.value(QStringLiteral("lnumremain")).toInt(), 0);
      QVERIFY(q.value(QStringLiteral("lid")).toLongLong() > 0);
      QVERIFY(!q.value(QStringLiteral("ltime")).isNull());
      QVERIFY(!q.value(QStringLiteral("luptime")).isNull());
      const QDateTime end = q.value(QStringLiteral("lmemtimeend")).toDateTime();
      const QString endText = q.value(QStringLiteral("lmemtimeend")).toString();
      // The default lmemtimeend is fixed. Its text must begin with this day, and the parsed value
      // must lie in the past.
      QVERIFY2(endText.startsWith(QLatin1String("2000-01-01")), qPrintable(endText));
      QVERIFY(end.isValid() && end < QDateTime::currentDateTime());
      // Cuts the value to 19 characters and turns 'T' into a space. An ISO form like
      // yyyy-MM-ddTHH:mm:ss.zzz and a space-separated form then both parse with one pattern.
      QVERIFY(QDateTime::fromString(q.value(QStringLiteral("ltime"))
                                        .toString()
                                        .left(19)
                                        .replace(QLatin1Char('T'), QLatin1Char(' ')),
                                    QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                  .isValid());
      // finish() releases the open result before q runs the next statement.
      q.finish();

      QVERIFY(q.exec(QStringLiteral(
          "insert into luser_domain(lcode_disc,lusername,lpass,lemail,lcode_disc_from) "
          "values ('S1200003','newuser','12345678','new@demo.test','s0800001')")));
      QVERIFY(q.exec(QStringLiteral("select * from luser_domain where lcode_disc='S1200003'")));
      QVERIFY(q.next());
      // All four money columns must default to 0, not NULL, on an insert that leaves them out.
      for (const char* money : {"lmoneynow", "lmoneyall", "lmoneyfrom", "lmoneyfromall"}) {
        QVERIFY2(!q.value(QLatin1String(money)).isNull(), money);
        QCOMPARE(q.value(QLatin1String(money)).toDouble(), 0.0);
      }
      QCOMPARE(q.value(QStringLiteral("lusenum_seo")).toInt(), 0);
      q.finish();

      // lcode_disc is unique; row identifiers are 64-bit.
      QVERIFY(!q.exec(QStringLiteral(
          "insert into luser_domain(lcode_disc,lusername) values ('S1200003','dup')")));
      // 5000000000 is larger than 2^32 (4294967296), so the insert and read-back succeed only with
      // a 64-bit lid.
      QVERIFY2(q.exec(QStringLiteral(
                   "insert into lad(lid,lkind,ltext,laddress) values (5000000000,3,'big','x')")),
               qPrintable(q.lastError().text()));
      QCOMPARE(scalar(db, QStringLiteral("select lid from lad where lid=5000000000")).toLongLong(),
               5000000000LL);

      // The lookup indexes.
      const QString indexQuery = backend == QLatin1String("sqlite")
                                     ? QStringLiteral(
                                           "select count(*) from sqlite_master where type='index' "
                                           "and (name like 'ix%' or name like 'ux%')")
                                     : QStringLiteral(
                                           "select count(*) from pg_indexes where indexname like "
                                           "'ix_%' or indexname like 'ux_%'");
      // Counts indexes named with an ix or ux prefix, read from each backend's own catalog. At
      // least 10 must exist.
      QVERIFY(scalar(db, indexQuery).toInt() >= 10);
      db.close();
    }
    QSqlDatabase::removeDatabase(name);
  }

  void upgradeAddsMissingColumns() {
    const QString file = dir_.filePath(QStringLiteral("old.sqlite"));
    {
      // Builds a luser_domain table with only four columns and one row, the way an older database
      // would look.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
      db.setDatabaseName(file);
      QVERIFY(db.open());
      QSqlQuery q(db);
      QVERIFY(
          q.exec(QStringLiteral("create table luser_domain (lid INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "lcode_disc TEXT NOT NULL, lusername TEXT, lpass TEXT)")));
      QVERIFY(q.exec(QStringLiteral(
          "insert into luser_domain(lcode_disc,lusername,lpass) values ('S1','old','x')")));
      db.close();
    }
    // The connection is removed before seo-service opens the same file.
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    QByteArray err;
    // Runs without --seed. Only the upgrade step runs, and stderr must log the column it added.
    QCOMPARE(initOnly({QStringLiteral("--db"), file}, nullptr, &err), 0);
    QVERIFY2(err.contains("added column luser_domain.lusenum_seo"), err.constData());
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
      db.setDatabaseName(file);
      QVERIFY(db.open());
      // The existing row must get 0 in both added columns, not NULL, which toInt() would also read
      // as 0.
      QCOMPARE(
          scalar(db, QStringLiteral("select lusenum_seo from luser_domain where lcode_disc='S1'"))
              .toInt(),
          0);
      QCOMPARE(
          scalar(db, QStringLiteral("select lmoneynow from luser_domain where lcode_disc='S1'"))
              .toInt(),
          0);
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
  }

  // Starts a seeded PostgreSQL service. It then checks that the bootstrap line names the
  // seo_client role on this test's database, and that this role can change rows but not schema.
  void limitedRoleHasNoDdl() {
    QString why, database;
    REQUIRE_POSTGRES(pg, why, database);
    Service s = startService(*pg + QStringList{QStringLiteral("--seed")});
    QVERIFY2(s.port != 0, qPrintable(s.error));
    const QStringList parts =
        decodeAnswer(probe::exchange(s.port, probe::post(kPath, kGoodForm)).body);
    // The service is stopped before connecting, so the role and database must outlive the process
    // that made them.
    stopService(s);
    QCOMPARE(parts.size(), 3);
    const QString line = cleanLine(parts[1]);
    QString error;
    const auto target = connectionTargetFor(line, &error);
    QVERIFY2(target, qPrintable(error));
    QCOMPARE(target->dialect, Dialect::PostgreSql);
    QCOMPARE(target->user, QStringLiteral("seo_client"));
    QCOMPARE(target->databaseName, database);
    {
      QSqlDatabase db = openAdo(QStringLiteral("role"), line, &error);
      QVERIFY2(error.isEmpty(), qPrintable(error));
      QSqlQuery q(db);
      // What the client does: read, insert (with the sequence), update, delete.
      QVERIFY2(q.exec(QStringLiteral("select count(*) from luser_domain")),
               qPrintable(q.lastError().text()));
      // The insert gives no lid, so it works only if the role may use the id sequence.
      QVERIFY2(q.exec(QStringLiteral(
                   "insert into lkeyrecordsql(lcode_disc,lkeyword) values ('s0900002','k')")),
               qPrintable(q.lastError().text()));
      QVERIFY(q.exec(QStringLiteral("update lkeyrecordsql set lup=1 where lkeyword='k'")));
      QVERIFY(q.exec(QStringLiteral("delete from lkeyrecordsql where lkeyword='k'")));
      QVERIFY(q.exec(QStringLiteral(
          "insert into lseoactlist(lip,lcode_disc) values ('127.0.0.1','s0900002')")));
      // No DDL.
      QVERIFY(!q.exec(QStringLiteral("create table lsneaky (a int)")));
      QVERIFY(!q.exec(QStringLiteral("create temporary table lsneaky (a int)")));
      QVERIFY(!q.exec(QStringLiteral("drop table lad")));
      QVERIFY(!q.exec(QStringLiteral("alter table luser_domain add column lx int")));
      QVERIFY(!q.exec(QStringLiteral("create index ix_sneaky on lad (ltext)")));
      QVERIFY(!q.exec(QStringLiteral("truncate lrecord")));
      QVERIFY(!q.exec(QStringLiteral("create schema sneaky")));
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("role"));
  }

  // The guarded deployment as a client receives it: the bootstrap names the mode, the handed-out
  // role reads no table, and the client's own statements run as function calls after a
  // sign-in (straight to PostgreSQL, and through the stand-in's PgBouncer).
  void guardedServiceHandsOutFunctionsOnly_data() {
    QTest::addColumn<bool>("pooled");
    QTest::newRow("direct") << false;
    QTest::newRow("pooled") << true;
  }
  // Runs the same guarded checks with and without "--pooler 1". Only the connection path differs.
  void guardedServiceHandsOutFunctionsOnly() {
    QFETCH(bool, pooled);
    QString why, database;
    REQUIRE_POSTGRES(pg, why, database);
    QStringList args = *pg + QStringList{QStringLiteral("--seed"), QStringLiteral("--guarded")};
    if (pooled) args << QStringLiteral("--pooler") << QStringLiteral("1");
    Service s = startService(args);
    QVERIFY2(s.port != 0, qPrintable(s.error));
    const QStringList parts =
        decodeAnswer(probe::exchange(s.port, probe::post(kPath, kGoodForm)).body);
    QCOMPARE(parts.size(), 3);
    const QString line = cleanLine(parts[1]);
    QString error;
    const auto target = connectionTargetFor(line, &error);
    QVERIFY2(target, qPrintable(error));
    QVERIFY(target->guarded);
    {
      QSqlDatabase db = openAdo(QStringLiteral("guarded"), line, &error);
      QVERIFY2(error.isEmpty(), qPrintable(error));
      QSqlQuery q(db);
      // The guarded role may not read tables directly. The error text must say "permission
      // denied", and the config table is refused as well.
      QVERIFY(!q.exec(QStringLiteral("select lpass from luser_domain")));
      QVERIFY(q.lastError().text().contains(QLatin1String("permission denied")));
      QVERIFY(!q.exec(QStringLiteral("select lbakpass from lconfig_all")));
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("guarded"));
    StopFlag stop;
    // Runs the client's own ServiceDatabase on the same connection line the bootstrap handed out.
    ServiceDatabase client(stop);
    client.open(line);
    QVERIFY(client.guarded());
    // The first call signs in with the demo name and password digest through the function named in
    // calls(). It must return one record and leave a session open.
    client.query(
        client.rslist,
        Statement(
            QStringLiteral("select * from luser_domain where lusername=:name and lpass=:digest"))
            .bind(QStringLiteral("name"), QStringLiteral("demo1234"))
            .bind(QStringLiteral("digest"), digest(QStringLiteral("demo1234")))
            .calls(QStringLiteral("sign_in_by_name")),
        false);
    QCOMPARE(client.rslist.recordCount(), 1);
    QVERIFY(client.hasSession());
    client.query(client.rslist,
                 Statement(QStringLiteral("select * from lkeyrecordsql where lcode_disc=:code"))
                     .bind(QStringLiteral("code"), QStringLiteral("s0900002"))
                     .calls(QStringLiteral("keyword_list")),
                 false);
    QVERIFY(client.rslist.recordCount() > 0);
    // The configuration comes back through its function, but with lbakpass empty.
    client.query(client.rslist,
                 Statement(QStringLiteral("SELECT * FROM lconfig_all"))
                     .calls(QStringLiteral("service_config")),
                 false);
    client.rslist.moveFirst();
    QCOMPARE(client.rslist.text(QStringLiteral("lbakpass")), QString());
    // The session is ended before the connection closes. The service stops only after that.
    client.endSession();
    client.close();
    stopService(s);
  }

  // A second instance asked for main_.port must exit nonzero and write "cannot listen". The shared
  // service must keep answering.
  void refusesTakenPort() {
    QProcess p;
    p.start(serviceBinary(),
            {QStringLiteral("--db"), dir_.filePath(QStringLiteral("second.sqlite")),
             QStringLiteral("--port"), QString::number(main_.port)});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(p.readAllStandardError().contains("cannot listen"));
    QCOMPARE(decodeAnswer(goodAnswer()).size(), 3);
  }

  void stopsCleanlyOnSigterm() {
    Service s =
        startService({QStringLiteral("--db"), dir_.filePath(QStringLiteral("stop.sqlite"))});
    QVERIFY2(s.port != 0, qPrintable(s.error));
    // A connection held open does not keep it from stopping.
    QTcpSocket idle;
    idle.connectToHost(QStringLiteral("127.0.0.1"), s.port);
    QVERIFY(idle.waitForConnected(2000));
    // SIGTERM must end the process within 10 s with exit code 0, even with an idle connection
    // still open.
    s.process->terminate();
    QVERIFY(s.process->waitForFinished(10000));
    QCOMPARE(s.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(s.process->exitCode(), 0);
    // After exit the port must refuse new connections within 1 s.
    QVERIFY(!probe::exchange(s.port, probe::get("/"), 1000).connected);
  }

  void rejectsUnknownBackend() {
    // "oracle" must give a nonzero result. That includes -1 from a crash or a timeout.
    QCOMPARE(initOnly({QStringLiteral("--backend"), QStringLiteral("oracle"),
                       QStringLiteral("--db"), dir_.filePath(QStringLiteral("x.sqlite"))}) == 0,
             false);
  }
};

// Runs the private slots in the order they are declared under a QCoreApplication. Slots that reuse
// main_ depend on initTestCase having run first.
QTEST_GUILESS_MAIN(TstSeoService)
#include "tst_seoservice.moc"
