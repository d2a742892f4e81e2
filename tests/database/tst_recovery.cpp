#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>
#include <vector>

#include "database/ServiceDatabase.h"
#include "database/Timeouts.h"
#include "tests/support/TestDatabases.h"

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
