// seo-service's database side: with --pooler the bootstrap hands out PgBouncer's address in
// transaction mode, clients work through it with their own statements, and it stops with the
// service; no flood of logins stops the pooler; a client's transaction ends within the
// deployment's bounds whatever it has SET; direct client logins are bounded while the poolers,
// under a role of their own, keep their room; the demo's cluster asks every TCP login for its
// password; a SQLite database file it creates is its owner's alone.
#include <QFileInfo>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <memory>

#include "common/NumberTextCode.h"
#include "database/ConnectionString.h"
#include "database/PoolerChoice.h"
#include "database/ServiceDatabase.h"
#include "database/Timeouts.h"
#include "service/Pooler.h"
#include "tests/service/HttpProbe.h"
#include "tests/support/HostileSession.h"

namespace {

// The answer's parts, asked with the client's form.
QStringList bootstrapLines(quint16 port) {
  const QByteArray form = "usernamewith=olednbmk&passwith=kaw#@q";
  const auto answer = probe::exchange(port, probe::post("/geturl/dataurl.php", form));
  const auto plain = common::numbertext::decode(QString::fromUtf8(answer.body));
  if (!plain) return {};
  QStringList parts = plain->split(QStringLiteral("|data|"));
  for (QString& p : parts) p.remove(QStringLiteral("57_region")).remove(QStringLiteral("8region3"));
  return parts;
}

// A throwaway cluster of scripts/pg-cluster.sh with the given settings, stopped and removed when
// this goes; its export lines as a map.
class ScriptCluster {
 public:
  explicit ScriptCluster(const QStringList& settings) {
    QProcess start;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& s : settings)
      env.insert(s.section(QLatin1Char('='), 0, 0), s.section(QLatin1Char('='), 1));
    start.setProcessEnvironment(env);
    start.start(QStringLiteral("bash"), {script(), QStringLiteral("start")});
    if (!start.waitForFinished(180000)) return;
    for (const QByteArray& line : start.readAllStandardOutput().split('\n'))
      if (line.startsWith("export "))
        values_.insert(QString::fromUtf8(line.mid(7)).section(QLatin1Char('='), 0, 0),
                       QString::fromUtf8(line.mid(7)).section(QLatin1Char('='), 1));
  }
  ~ScriptCluster() {
    if (!value("SEO_PG_DIR").isEmpty())
      QProcess::execute(QStringLiteral("bash"),
                        {script(), QStringLiteral("stop"), value("SEO_PG_DIR")});
  }
  QString value(const char* name) const { return values_.value(QLatin1String(name)); }

 private:
  static QString script() {
    return qEnvironmentVariable("SEO_SOURCE_DIR") + QStringLiteral("/scripts/pg-cluster.sh");
  }
  QMap<QString, QString> values_;
};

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

  // seo-service on PostgreSQL with `poolers` PgBouncers (0: none) on a new database; its
  // bootstrap port, 0 when it failed.
  static quint16 startWithPoolers(QProcess& service, const QString& host, const QString& pgPort,
                                  int poolers, const QStringList& more = {}) {
    const QString database =
        QStringLiteral("pool_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    service.start(
        qEnvironmentVariable("SEO_SERVICE_BIN"),
        QStringList{QStringLiteral("--backend"), QStringLiteral("postgres"),
                    QStringLiteral("--pg-host"), host, QStringLiteral("--pg-port"), pgPort,
                    QStringLiteral("--pg-user"),
                    qEnvironmentVariable("SEO_PG_USER", QStringLiteral("postgres")),
                    QStringLiteral("--pg-database"), database, QStringLiteral("--seed"),
                    QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--print-port")} +
            (poolers > 0 ? QStringList{QStringLiteral("--pooler"), QString::number(poolers)}
                         : QStringList()) +
            more);
    return printedPort(service);
  }

  // The bootstrap port a started seo-service --print-port prints; 0 when it prints none.
  static quint16 printedPort(QProcess& service) {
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
          "idle_transaction_timeout = 10\n", "query_timeout = 60\n",
          // No client's SET outlives its transaction; the log never goes to a pipe.
          "server_reset_query = RESET ALL\n", "server_reset_query_always = 1\n",
          "logfile = /tmp/p/pgbouncer.log\n", "syslog = 0\n"})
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
               QStringLiteral("%1s").arg(database::timeouts::kLockSeconds));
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

  // PgBouncer's log goes to its own file: 2,000 connections and 500 failed logins (far more log
  // than a pipe holds) later, the pooler still serves.
  void servesAfterAFloodOfLogins() {
    const QString host = qEnvironmentVariable("SEO_PG_HOST");
    const QString pgPort = qEnvironmentVariable("SEO_PG_PORT");
    if (!havePostgres()) return;
    QProcess service;
    const quint16 port = startWithPoolers(service, host, pgPort, 1);
    QVERIFY2(port, service.readAllStandardError().constData());
    const QStringList lines = bootstrapLines(port);
    QCOMPARE(lines.size(), 3);
    const auto target = connectionTargetFor(lines[1], nullptr);
    QVERIFY(target);
    for (int i = 0; i < 2000; ++i) {
      QTcpSocket socket;
      socket.connectToHost(QHostAddress::LocalHost, quint16(target->port));
      QVERIFY(socket.waitForConnected(5000));
      socket.write(QByteArray("x", 1));
      socket.waitForBytesWritten(1000);
      socket.abort();
    }
    for (int i = 0; i < 500; ++i) {
      testsupport::HostileSession wrong;
      QVERIFY(!wrong.open(lines[1], QStringLiteral("wrong password")).isEmpty());
    }
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(lines[1]);
    db.query(db.rslist, Statement(QStringLiteral("select count(*) as n from luser_domain")), false);
    db.rslist.moveFirst();
    QVERIFY(db.rslist.value(QStringLiteral("n")).toInt() > 0);
    service.terminate();
    QVERIFY(service.waitForFinished(20000));
  }

  // The open deployment says what it is for when it starts.
  void openDeploymentSaysWhoItIsFor() {
    QTemporaryDir dir;
    QProcess service;
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(qEnvironmentVariable("SEO_SERVICE_BIN"),
                  {QStringLiteral("--db"), dir.filePath(QStringLiteral("open.sqlite")),
                   QStringLiteral("--port"), QStringLiteral("0")});
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    while (!said.contains("listening") && clock.elapsed() < 30000 &&
           service.state() != QProcess::NotRunning) {
      service.waitForReadyRead(200);
      said += service.readAll();
    }
    QVERIFY2(said.contains("(open deployment: for trusted clients only)"), said.constData());
    service.terminate();
    QVERIFY(service.waitForFinished(20000));
  }

  // The watchdog ends a transaction left idle by a client that lifted the server's idle bound for
  // itself (the role's and the test cluster's).
  void watchdogEndsIdleTransactions() {
    const QString host = qEnvironmentVariable("SEO_PG_HOST");
    const QString pgPort = qEnvironmentVariable("SEO_PG_PORT");
    if (!havePostgres()) return;
    QProcess service;
    // A role of its own: the test cluster's watchdog keeps to seo_client.
    const quint16 port = startWithPoolers(
        service, host, pgPort, 0,
        {QStringLiteral("--pg-client-role"), QStringLiteral("seo_watched_client")});
    QVERIFY2(port, service.readAllStandardError().constData());
    const QStringList lines = bootstrapLines(port);
    QCOMPARE(lines.size(), 3);
    testsupport::HostileSession attacker;
    QCOMPARE(attacker.open(lines[1]), QString());
    QCOMPARE(attacker.run(QStringLiteral("set idle_in_transaction_session_timeout = 0; begin; "
                                         "update luser_domain set lusenum_seo = lusenum_seo")),
             QString());
    QTest::qWait((database::timeouts::kIdleInTransactionSeconds + 3) * 1000);
    QVERIFY(!attacker.run(QStringLiteral("select 1")).isEmpty());
    service.terminate();
    QVERIFY(service.waitForFinished(20000));
  }

  // Direct logins of the client role are bounded by the server, and the bound leaves the poolers
  // their room: they log in as a role of their own, whose long transactions the watchdog still
  // ends while the next pooled client is served.
  void clientLoginsBoundedPoolersServed() {
    const QString host = qEnvironmentVariable("SEO_PG_HOST");
    const QString pgPort = qEnvironmentVariable("SEO_PG_PORT");
    if (!havePostgres()) return;
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A role of its own: the test cluster's watchdog keeps to seo_client.
    const quint16 port =
        startWithPoolers(service, host, pgPort, 1,
                         {QStringLiteral("--pg-client-role"), QStringLiteral("seo_bounded_client"),
                          QStringLiteral("--pool-size"), QStringLiteral("2"),
                          QStringLiteral("--client-connections"), QStringLiteral("3")});
    QVERIFY(port);
    const QStringList lines = bootstrapLines(port);
    QCOMPARE(lines.size(), 3);
    const auto pooled = connectionTargetFor(lines[1], nullptr);
    QVERIFY(pooled);
    const QString direct =
        QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4;Password=%5")
            .arg(host, pgPort, pooled->databaseName, pooled->user, pooled->password);

    std::vector<std::unique_ptr<testsupport::HostileSession>> flood;
    for (int i = 0; i < 3; ++i) {
      flood.push_back(std::make_unique<testsupport::HostileSession>());
      QCOMPARE(flood.back()->open(direct), QString());
    }
    testsupport::HostileSession oneTooMany;
    const QString refused = oneTooMany.open(direct);
    QVERIFY2(refused.contains(QLatin1String("too many connections for role")), qPrintable(refused));

    // Through the pooler: one client keeps a transaction busy past the bound, another is served.
    testsupport::HostileSession holder;
    QCOMPARE(holder.open(lines[1]), QString());
    // Served under the poolers' role (a division by zero otherwise).
    QCOMPARE(holder.run(QStringLiteral("select 1 / count(*)::int from pg_stat_activity "
                                       "where pid = pg_backend_pid() and usename = "
                                       "'seo_bounded_client_pooler'")),
             QString());
    QCOMPARE(holder.run(QStringLiteral("set statement_timeout = 0; begin; "
                                       "update luser_domain set lusenum_seo = lusenum_seo")),
             QString());
    holder.keepBusy();
    testsupport::HostileSession served;
    QCOMPARE(served.open(lines[1]), QString());
    QCOMPARE(served.run(QStringLiteral("select count(*) from lconfig_all")), QString());
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(holder.ended(), (database::timeouts::kTransactionSeconds + 8) * 1000);
    QVERIFY(clock.elapsed() > (database::timeouts::kTransactionSeconds - 3) * 1000);
    qInfo("pooled transaction ended after %.1f s", double(clock.elapsed()) / 1000);
    QCOMPARE(served.run(QStringLiteral("select count(*) from lconfig_all")), QString());
    service.terminate();
    QVERIFY(service.waitForFinished(20000));
  }

  // The demo's guarded deployment as run-demo.sh starts it: a cluster that asks every TCP login
  // for its password (the administrator's generated for the run), seo-service's pooler logging in
  // over the unix socket as the poolers' role. What a client is given reaches neither the
  // superuser nor the poolers' role; through the pooler it is served under the poolers' role.
  void demoClusterAsksEveryLoginForItsPassword() {
    if (!havePostgres()) return;
    const ScriptCluster cluster(
        {QStringLiteral("SEO_PG_AUTH=scram"), QStringLiteral("SEO_PG_NO_POOLER=1")});
    const QString host = cluster.value("SEO_PG_HOST");
    const QString pgPort = cluster.value("SEO_PG_PORT");
    QVERIFY2(!pgPort.isEmpty() && !cluster.value("SEO_PG_PASSWORD").isEmpty(),
             "pg-cluster.sh did not start a scram cluster");
    QProcess service;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), cluster.value("SEO_PG_PASSWORD"));
    service.setProcessEnvironment(env);
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(
        qEnvironmentVariable("SEO_SERVICE_BIN"),
        {QStringLiteral("--backend"), QStringLiteral("postgres"), QStringLiteral("--pg-host"), host,
         QStringLiteral("--pg-port"), pgPort, QStringLiteral("--pg-database"),
         QStringLiteral("seo_demo"), QStringLiteral("--guarded"), QStringLiteral("--pooler"),
         QStringLiteral("1"), QStringLiteral("--pg-socket-dir"), cluster.value("SEO_PG_DIR"),
         QStringLiteral("--seed"), QStringLiteral("--port"), QStringLiteral("0"),
         QStringLiteral("--print-port")});
    const QStringList lines = bootstrapLines(printedPort(service));
    QCOMPARE(lines.size(), 3);
    const auto pooled = connectionTargetFor(lines[1], nullptr);
    QVERIFY(pooled);

    testsupport::HostileSession client;
    QCOMPARE(client.open(lines[1]), QString());
    QCOMPARE(client.run(QStringLiteral("select 1 / count(*)::int from pg_stat_activity where "
                                       "pid = pg_backend_pid() and usename = 'seo_client_pooler'")),
             QString());
    const auto direct = [&](const QString& role) {
      return QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=seo_demo;User ID=%3")
          .arg(host, pgPort, role);
    };
    const QString refusals[] = {
        testsupport::HostileSession().open(direct(QStringLiteral("postgres"))),
        testsupport::HostileSession().open(direct(QStringLiteral("postgres")), pooled->password),
        testsupport::HostileSession().open(direct(QStringLiteral("seo_client_pooler")),
                                           pooled->password),
        testsupport::HostileSession().open(QString(lines[1]).replace(
            QStringLiteral("User ID=seo_client"), QStringLiteral("User ID=postgres"))),
    };
    for (const QString& refused : refusals)
      QVERIFY2(refused.contains(QLatin1String("password")) ||
                   refused.contains(QLatin1String("authentication failed")),
               qPrintable(refused));
    service.terminate();
    QVERIFY(service.waitForFinished(20000));
  }

  // Two poolers: the bootstrap answer lists both addresses in one string, the same for everyone;
  // an account keeps to its own at every open, the accounts spread over both, and each serves.
  void twoPoolersByAccount() {
    const QString host = qEnvironmentVariable("SEO_PG_HOST");
    const QString pgPort = qEnvironmentVariable("SEO_PG_PORT");
    if (!havePostgres()) return;
    QProcess service;
    const quint16 port = startWithPoolers(service, host, pgPort, 2);
    QVERIFY2(port, service.readAllStandardError().constData());
    const QStringList lines = bootstrapLines(port);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[1], lines[2]);
    QCOMPARE(bootstrapLines(port), lines);
    const auto target = connectionTargetFor(lines[2], nullptr);
    QVERIFY(target);
    QCOMPARE(target->addresses.size(), 2);
    QVERIFY(target->addresses[0].port != target->addresses[1].port);
    // One account for each pooler.
    QString accounts[2];
    for (int i = 0; accounts[0].isEmpty() || accounts[1].isEmpty(); ++i) {
      const QString name = QStringLiteral("user%1").arg(i);
      accounts[poolerchoice::addressFor(name, 2)] = name;
    }
    for (int i : {0, 1, 0, 1}) {
      StopFlag stop;
      ServiceDatabase db(stop);
      db.setAccount(accounts[i]);
      db.open(lines[2]);
      QCOMPARE(db.connectedPort(), target->addresses[i].port);
      db.query(db.rslist, Statement(QStringLiteral("select count(*) as n from luser_domain")),
               false);
      db.rslist.moveFirst();
      QVERIFY(db.rslist.value(QStringLiteral("n")).toInt() > 0);
    }
    service.terminate();
    QVERIFY(service.waitForFinished(20000));
    QCOMPARE(service.exitCode(), 0);
  }
};

QTEST_GUILESS_MAIN(StandInDatabaseTest)
#include "tst_standin_database.moc"
