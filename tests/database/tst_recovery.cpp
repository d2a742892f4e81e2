#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <vector>

#include "database/PostgresExecution.h"
#include "database/ServiceDatabase.h"
#include "database/Timeouts.h"
#include "tests/support/TestDatabases.h"

namespace {

bool listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(quint16(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A PgBouncer of the test's own in front of the test server (never the shared one), so that the
// test can stop its process (SIGSTOP): it then takes connections and answers nothing, as a hung
// pooler does. Runs as the postgres user, as the test command's poolers do.
class OwnPooler {
 public:
  explicit OwnPooler(int serverPort) {
    if (::geteuid() != 0) {
      why_ = QStringLiteral("starting a pooler as the postgres user needs root");
      return;
    }
    const QString folder = dir_.path();
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres"), folder});
    for (int tries = 0; tries < 5 && pid_ <= 0; ++tries) {
      port_ = 20000 + int(QRandomGenerator::global()->bounded(40000));
      QFile ini(dir_.filePath(QStringLiteral("pgbouncer.ini")));
      QFile users(dir_.filePath(QStringLiteral("userlist.txt")));
      if (!ini.open(QIODevice::WriteOnly) || !users.open(QIODevice::WriteOnly)) return;
      users.write("\"postgres\" \"\"\n\"seo_client\" \"\"\n");
      ini.write(QStringLiteral("[databases]\n* = host=127.0.0.1 port=%1\n[pgbouncer]\n"
                               "listen_addr = 127.0.0.1\nlisten_port = %2\nunix_socket_dir =\n"
                               "auth_type = trust\nauth_file = %3/userlist.txt\n"
                               "pool_mode = transaction\nlogfile = %3/pgbouncer.log\n"
                               "pidfile = %3/pgbouncer.pid\n")
                    .arg(serverPort)
                    .arg(port_)
                    .arg(folder)
                    .toUtf8());
      ini.close();
      users.close();
      QProcess::execute(QStringLiteral("chown"),
                        {QStringLiteral("-R"), QStringLiteral("postgres"), folder});
      process_.setProcessChannelMode(QProcess::ForwardedChannels);
      process_.start(QStringLiteral("runuser"),
                     {QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                      QStringLiteral("/usr/sbin/pgbouncer"), QStringLiteral("-q"), ini.fileName()});
      QElapsedTimer clock;
      clock.start();
      while (clock.elapsed() < 5000 && process_.state() != QProcess::NotRunning) {
        QFile pidFile(dir_.filePath(QStringLiteral("pgbouncer.pid")));
        if (pidFile.open(QIODevice::ReadOnly) && listening(port_)) {
          pid_ = pidFile.readAll().trimmed().toInt();
          break;
        }
        QThread::msleep(100);
      }
      if (pid_ <= 0) {
        process_.kill();
        process_.waitForFinished(3000);
      }
    }
    if (pid_ <= 0) why_ = QStringLiteral("the test's own PgBouncer did not start");
  }
  ~OwnPooler() {
    if (pid_ > 0) {
      ::kill(pid_, SIGCONT);
      ::kill(pid_, SIGTERM);
    }
    if (!process_.waitForFinished(5000)) {
      if (pid_ > 0) ::kill(pid_, SIGKILL);
      process_.kill();
      process_.waitForFinished(3000);
    }
  }
  OwnPooler(const OwnPooler&) = delete;
  OwnPooler& operator=(const OwnPooler&) = delete;

  QString why() const { return why_; }
  int port() const { return port_; }
  void hang() { ::kill(pid_, SIGSTOP); }

 private:
  QTemporaryDir dir_;
  QProcess process_;
  QString why_;
  int port_ = 0;
  int pid_ = -1;
};

}  // namespace

// The deployment's faults as one client meets them, straight to PostgreSQL and (the pooled run)
// through PgBouncer: the server restarted under a working client, transactions left idle, and
// the settings Qt's driver makes when it opens.
class RecoveryTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

  static QVariant firstValue(ServiceDatabase& db, const QString& sql) {
    db.query(db.rslist, Statement(sql), false);
    if (db.rslist.recordCount() < 1) return {};
    db.rslist.moveFirst();
    return db.rslist.value(db.rslist.columns().first());
  }

 private slots:
  // A restart of PostgreSQL while a client keeps working: its statements fail while the server
  // is away, each with the server's or the pooler's reason, and it is served again within a few
  // seconds of the server's return (the pooler retries its server login after 1 s). Generous:
  // the pooler's former 15 s retry fails it.
  void serverRestartRecoversInSeconds() {
    const QString cluster = qEnvironmentVariable("SEO_PG_DIR");
    if (cluster.isEmpty()) {
      if (testsupport::serversRequired()) QFAIL("SEO_PG_DIR not set: cannot restart the server");
      QSKIP("SEO_PG_DIR not set: cannot restart the server");
    }
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    StopFlag stop;
    ServiceDatabase db(stop);
    QStringList reasons;
    db.setConnector([&] {
      try {
        db.open(ado);
      } catch (const DbError& e) {
        reasons << e.description();
        stop.set();  // as the bootstrap does after reporting
      }
    });
    db.open(ado);

    QProcess restart;
    restart.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    restart.start(QStringLiteral("bash"), {qEnvironmentVariable("SEO_SOURCE_DIR") +
                                               QStringLiteral("/scripts/pg-cluster.sh"),
                                           QStringLiteral("restart-server"), cluster});
    QVERIFY(restart.waitForStarted(10000));
    qint64 back = -1;       // when the restart command returned: the server takes logins again
    qint64 lastServed = 0;  // when the latest statement was served
    qint64 longestGap = 0;  // the longest time without a statement served
    // The restart's own length is the machine's (a loaded one checkpoints and starts slowly): it
    // gets pg_ctl's time, and what is checked is the time after it.
    const auto waiting = [&] {
      return back < 0 ? clock.elapsed() < 180000 : clock.elapsed() - back < 30000;
    };
    while (waiting()) {
      // (The process's state only moves when asked: no event loop runs here.)
      if (back < 0 && (restart.state() == QProcess::NotRunning || restart.waitForFinished(0)))
        back = clock.elapsed();
      stop.clear();
      bool served = false;
      try {
        served = db.query(db.rslist, Statement(QStringLiteral("select count(*) from lrecord")));
      } catch (const DbError& e) {
        reasons << e.description();
      }
      if (served) {
        longestGap = std::max(longestGap, clock.elapsed() - lastServed);
        lastServed = clock.elapsed();
        if (back >= 0 && lastServed - back > 2000) break;
      }
      QThread::msleep(50);
    }
    QVERIFY2(back >= 0, "the restart did not finish");
    QCOMPARE(restart.exitCode(), 0);
    QVERIFY2(lastServed > back, "never served again");
    for (const QString& r : reasons) {
      QVERIFY2(!r.contains(QStringLiteral("pointer is NULL")), qPrintable(r));
      QVERIFY2(!r.trimmed().isEmpty(), "a failure without its reason");
    }
    qInfo() << "restart took" << back << "ms; longest time unserved" << longestGap << "ms;"
            << reasons.size() << "failed statements and opens";
    // The outage is the restart itself and a little: never a login retry of many seconds.
    QVERIFY2(longestGap < back + 3000,
             qPrintable(QStringLiteral("unserved %1 ms, restart %2 ms").arg(longestGap).arg(back)));
  }

  // Transactions left idle hold no server connection for long: the server (and the pooler, which
  // a client cannot overrule) ends them, so a client that needs a connection is served instead of
  // failing when the pool's wait runs out, and the idle ones learn why on their next statement.
  void idleTransactionsAreEnded() {
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    const int holders = 20;  // the test pooler's pool size
    std::vector<std::unique_ptr<StopFlag>> stops;
    std::vector<std::unique_ptr<ServiceDatabase>> idle;
    for (int i = 0; i < holders; ++i) {
      stops.push_back(std::make_unique<StopFlag>());
      idle.push_back(std::make_unique<ServiceDatabase>(*stops.back()));
      idle.back()->open(ado);
      idle.back()->beginTransaction();
      idle.back()->execute(Statement(QStringLiteral("update lconfig_all set lqq=lqq")), false);
    }
    QElapsedTimer clock;
    clock.start();
    StopFlag stop;
    ServiceDatabase late(stop);
    try {
      late.open(ado);
      QCOMPARE(firstValue(late, QStringLiteral("select count(*) from lrecord")).toInt(), 0);
    } catch (const DbError& e) {
      QFAIL(qPrintable(QStringLiteral("not served: ") + e.description()));
    }
    // Past the idle bound (and a margin): every idle transaction has been ended.
    const qint64 rest =
        (database::timeouts::kIdleInTransactionSeconds + 2) * 1000 - clock.elapsed();
    if (rest > 0) QTest::qWait(int(rest));
    for (auto& db : idle) {
      try {
        db->execute(Statement(QStringLiteral("update lconfig_all set lqq=lqq")), false);
        QFAIL("an idle transaction lived past its bound");
      } catch (const DbError& e) {
        // The pooler's "idle transaction timeout" or the server's idle-in-transaction one,
        // whichever came first.
        QVERIFY2(!e.description().trimmed().isEmpty(), "ended without a reason");
      }
    }
  }

  // A pooler that stops answering (its process stopped, not closed): the stop button ends a
  // statement waiting on it within 100 ms (the cancel, which would wait for the hung pooler, does
  // not hold the caller), and the next operation goes straight to the next address; a client
  // opening with the hung one first is served by the next once the login bound has passed.
  void hungPoolerIsLeft() {
    const int serverPort = qEnvironmentVariableIntValue("SEO_PG_PORT");
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    if (testsupport::guardedRun()) QSKIP("the open run covers the client's side");
    OwnPooler pooler(serverPort);
    if (!pooler.why().isEmpty()) {
      if (testsupport::serversRequired()) QFAIL(qPrintable(pooler.why()));
      QSKIP(qPrintable(pooler.why()));
    }
    // The test's pooler first, the server itself second.
    ado.replace(QRegularExpression(QStringLiteral("Port=[0-9]+")),
                QStringLiteral("Port=%1,%2").arg(pooler.port()).arg(serverPort));
    StopFlag stop;
    ServiceDatabase db(stop);
    db.setConnector([&] { db.open(ado); });
    db.open(ado);
    QCOMPARE(db.connectedPort(), pooler.port());
    QCOMPARE(firstValue(db, QStringLiteral("select 7")).toInt(), 7);

    pooler.hang();
    QElapsedTimer sinceStop;
    QTimer::singleShot(300, [&] {
      sinceStop.start();
      stop.set();
    });
    QString error;
    try {
      firstValue(db, QStringLiteral("select 8"));
    } catch (const DbError& e) {
      error = e.description();
    }
    const qint64 afterStop = sinceStop.isValid() ? sinceStop.elapsed() : -1;
    QCOMPARE(error, database::pgexec::stoppedText());
    QVERIFY2(afterStop >= 0 && afterStop <= 100, qPrintable(QString::number(afterStop)));

    // One failed operation, then the next address, without waiting for the hung one.
    stop.clear();
    QElapsedTimer clock;
    clock.start();
    db.query(db.rslist, Statement(QStringLiteral("select 9")));
    QVERIFY(!stop.isSet());
    QCOMPARE(db.connectedPort(), serverPort);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

    // A new client tries the hung pooler first and leaves it after the login bound.
    StopFlag otherStop;
    ServiceDatabase other(otherStop);
    clock.restart();
    other.open(ado);
    const qint64 opened = clock.elapsed();
    QCOMPARE(other.connectedPort(), serverPort);
    QVERIFY2(opened >= database::timeouts::kConnectSeconds * 1000 - 50 &&
                 opened < (database::timeouts::kConnectSeconds + 2) * 1000,
             qPrintable(QString::number(opened)));
    qInfo() << "stopped" << afterStop << "ms after the stop; the hung pooler left after" << opened
            << "ms by a new client";
  }

  // Qt's driver sets bytea_output when it opens. Behind a pooler in transaction mode that SET
  // stays on whichever server connection ran it, for the next clients: the value must already be
  // every session's own, so that no session sees a setting another client made.
  void openLeavesNoSetting() {
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    std::vector<std::unique_ptr<StopFlag>> stops;
    std::vector<std::unique_ptr<ServiceDatabase>> clients;
    for (int i = 0; i < 8; ++i) {
      stops.push_back(std::make_unique<StopFlag>());
      clients.push_back(std::make_unique<ServiceDatabase>(*stops.back()));
      clients.back()->open(ado);
      for (auto& c : clients)
        QCOMPARE(firstValue(*c, QStringLiteral("select setting = reset_val from pg_settings "
                                               "where name = 'bytea_output'"))
                     .toBool(),
                 true);
    }
  }
};

QTEST_GUILESS_MAIN(RecoveryTest)
#include "tst_recovery.moc"
