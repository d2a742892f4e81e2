// seo-service's database side: with --pooler the bootstrap hands out PgBouncer's address in
// transaction mode, clients work through it with their own statements, and it stops with the
// service; a SQLite database file it creates is its owner's alone.
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <memory>

#include "common/NumberTextCode.h"
#include "database/ConnectionString.h"
#include "database/ServiceDatabase.h"
#include "database/Timeouts.h"
#include "service/Pooler.h"
#include "tests/service/HttpProbe.h"
#include "testsites/DemoSites.h"

namespace {

// The answer's parts; account, when given, goes in the form's optional "account" field.
QStringList bootstrapLines(quint16 port, const QByteArray& account = {}) {
  QByteArray form = "usernamewith=olednbmk&passwith=kaw#@q";
  if (!account.isEmpty()) form += "&account=" + account;
  const auto answer = probe::exchange(port, probe::post("/geturl/dataurl.php", form));
  const auto plain = numbertext::decode(QString::fromUtf8(answer.body));
  if (!plain) return {};
  QStringList parts = plain->split(QStringLiteral("|data|"));
  for (QString& p : parts) p.remove(QStringLiteral("57_region")).remove(QStringLiteral("8region3"));
  return parts;
}

}  // namespace

class StandInDatabaseTest : public QObject {
  Q_OBJECT

  // False (the test skipped, or failed under CI) when no PostgreSQL server is given.
  static bool havePostgres() {
    if (!qEnvironmentVariable("SEO_PG_HOST").isEmpty() &&
        !qEnvironmentVariable("SEO_PG_PORT").isEmpty())
      return true;
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
      QTest::qFail("no PostgreSQL server", __FILE__, __LINE__);
    else
      QTest::qSkip("no PostgreSQL server: SEO_PG_HOST/SEO_PG_PORT not set", __FILE__, __LINE__);
    return false;
  }

  // seo-service on PostgreSQL with `poolers` PgBouncers on a new database; its bootstrap port, 0
  // when it failed.
  static quint16 startWithPoolers(QProcess& service, const QString& host, const QString& pgPort,
                                  int poolers) {
    const QString database =
        QStringLiteral("pool_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    service.start(
        qEnvironmentVariable("SEO_SERVICE_BIN"),
        {QStringLiteral("--backend"), QStringLiteral("postgres"), QStringLiteral("--pg-host"), host,
         QStringLiteral("--pg-port"), pgPort, QStringLiteral("--pg-user"),
         qEnvironmentVariable("SEO_PG_USER", QStringLiteral("postgres")),
         QStringLiteral("--pg-database"), database, QStringLiteral("--seed"),
         QStringLiteral("--pooler"), QString::number(poolers), QStringLiteral("--port"),
         QStringLiteral("0"), QStringLiteral("--print-port")});
    if (!service.waitForStarted(10000)) return 0;
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains('\n') && clock.elapsed() < 60000 && service.state() == QProcess::Running) {
      service.waitForReadyRead(200);
      out += service.readAllStandardOutput();
    }
    return quint16(out.trimmed().toUInt());
  }

 private slots:
  void sqliteFileOwnerOnly() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("service.sqlite"));
    QProcess service;
    service.start(
        qEnvironmentVariable("SEO_SERVICE_BIN"),
        {QStringLiteral("--db"), file, QStringLiteral("--seed"), QStringLiteral("--init-only")});
    QVERIFY(service.waitForFinished(60000));
    QCOMPARE(service.exitCode(), 0);
    QCOMPARE(QFileInfo(file).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
  }

  void configuration() {
    service::PoolerOptions o;
    o.database = QStringLiteral("seo_service");
    o.serverPort = 5433;
    const QString ini = service::poolerConfiguration(o, 6432, QStringLiteral("/tmp/p"));
    for (const char* line :
         {"seo_service = host=127.0.0.1 port=5433 dbname=seo_service", "listen_addr = 127.0.0.1",
          "listen_port = 6432", "pool_mode = transaction", "auth_file = /tmp/p/userlist.txt",
          // Recovery within seconds, and limits the client cannot lift.
          "server_login_retry = 1\n", "server_connect_timeout = 5\n",
          "idle_transaction_timeout = 10\n", "query_timeout = 60\n"})
      QVERIFY2(ini.contains(QLatin1String(line)), line);
  }

  void servesThroughThePooler() {
    const QString host = qEnvironmentVariable("SEO_PG_HOST");
    const QString pgPort = qEnvironmentVariable("SEO_PG_PORT");
    if (!havePostgres()) return;
    QProcess service;
    const quint16 port = startWithPoolers(service, host, pgPort, 1);
    QVERIFY2(port, service.readAllStandardError().constData());

    const QStringList lines = bootstrapLines(port);
    QCOMPARE(lines.size(), 3);
    QString error;
    const auto target = connectionTargetFor(lines[1], &error);
    QVERIFY2(target, qPrintable(error));
    QCOMPARE(target->host, QStringLiteral("127.0.0.1"));
    QVERIFY(target->port != pgPort.toInt());
    QCOMPARE(target->user, QStringLiteral("seo_client"));

    {
      StopFlag stop, stop2;
      ServiceDatabase a(stop), b(stop2);
      a.open(lines[1]);
      b.open(lines[2]);
      a.beginTransaction();
      a.execute(
          Statement(QStringLiteral(
                        "update luser_domain set lusenum_seo=lusenum_seo+1 where lcode_disc=:c"))
              .bind(QStringLiteral("c"), QStringLiteral("s0900002")),
          false);
      b.query(b.rslist, Statement(QStringLiteral("select current_setting('lock_timeout') as l")),
              false);
      b.rslist.moveFirst();
      QCOMPARE(b.rslist.text(QStringLiteral("l")),
               QStringLiteral("%1s").arg(dbtimeouts::kLockSeconds));
      a.commit();
      a.query(a.rslist,
              Statement(QStringLiteral("select lusenum_seo from luser_domain where lcode_disc=:c"))
                  .bind(QStringLiteral("c"), QStringLiteral("s0900002")),
              false);
      a.rslist.moveFirst();
      QCOMPARE(a.rslist.value(QStringLiteral("lusenum_seo")).toInt(), 1);
    }

    service.terminate();
    QVERIFY(service.waitForFinished(20000));
    QCOMPARE(service.exitCode(), 0);
    // The pooler went with it.
    QTRY_VERIFY_WITH_TIMEOUT(!probe::exchange(target->port, "x", 1000).connected, 10000);
  }

  // Two poolers: the bootstrap hands an account the same pooler every time, and the accounts
  // spread over both; each serves.
  void twoPoolersByAccount() {
    const QString host = qEnvironmentVariable("SEO_PG_HOST");
    const QString pgPort = qEnvironmentVariable("SEO_PG_PORT");
    if (!havePostgres()) return;
    QProcess service;
    const quint16 port = startWithPoolers(service, host, pgPort, 2);
    QVERIFY2(port, service.readAllStandardError().constData());
    // One account for each pooler.
    QByteArray accounts[2];
    for (int i = 0; accounts[0].isEmpty() || accounts[1].isEmpty(); ++i) {
      const QByteArray name = "user" + QByteArray::number(i);
      accounts[testsites::poolerFor(QString::fromLatin1(name), 2)] = name;
    }
    QSet<int> ports;
    for (const QByteArray& account : accounts) {
      const QStringList first = bootstrapLines(port, account);
      QCOMPARE(first.size(), 3);
      QCOMPARE(bootstrapLines(port, account), first);  // he keeps his pooler
      const auto target = connectionTargetFor(first[2], nullptr);
      QVERIFY(target);
      ports << target->port;
      StopFlag stop;
      ServiceDatabase db(stop);
      db.open(first[2]);
      db.query(db.rslist, Statement(QStringLiteral("select count(*) as n from luser_domain")),
               false);
      db.rslist.moveFirst();
      QVERIFY(db.rslist.value(QStringLiteral("n")).toInt() > 0);
    }
    QCOMPARE(ports.size(), 2);
    service.terminate();
    QVERIFY(service.waitForFinished(20000));
    QCOMPARE(service.exitCode(), 0);
  }
};

QTEST_GUILESS_MAIN(StandInDatabaseTest)
#include "tst_standin_database.moc"
