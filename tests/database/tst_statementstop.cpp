#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include "database/PostgresExecution.h"
#include "database/ServiceDatabase.h"
#include "database/Timeouts.h"
#include "tests/support/TestDatabases.h"

namespace {

// A window that counts how often it was painted.
class PaintCounter : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

double balanceOf(const QString& ado, const QString& code) {
  return testsupport::scalar(
             ado,
             QStringLiteral("select lmoneynow from luser_domain where lcode_disc='%1'").arg(code))
      .toDouble();
}

}  // namespace

// A statement on PostgreSQL waits on the event loop: the window paints meanwhile, and the stop
// button cancels it on the server at once instead of leaving it to its time-outs.
class StatementStopTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!qEnvironmentVariableIsEmpty("SEO_PG_HOST")) return;
    if (testsupport::serversRequired()) QFAIL("no PostgreSQL server: SEO_PG_HOST not set");
    QSKIP("no PostgreSQL server: SEO_PG_HOST not set");
  }

  // The stop button while a statement waits for a row another connection holds: the statement
  // ends as cancelled (not with the lock time-out), the window painted while it waited, and the
  // transaction it ran in is rolled back whole (its first write is gone too).
  void stopDuringHeldLock() {
    QString ado, why;
    const auto created = testsupport::createPostgresDatabase(&why);
    if (!created) QFAIL(qPrintable(why));
    ado = *created;
    QCOMPARE(testsupport::exec(ado, QStringLiteral("insert into luser_domain(lcode_disc,lmoneynow) "
                                                   "values ('H1',100),('H2',100)")),
             QString());
    StopFlag holdStop, stop;
    ServiceDatabase holder(holdStop), db(stop);
    holder.open(ado);
    db.open(ado);
    holder.beginTransaction();
    holder.execute(Statement(QStringLiteral(
                       "update luser_domain set lmoneynow=lmoneynow-1 where lcode_disc='H1'")),
                   false);

    PaintCounter window;
    window.resize(120, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &window, [&] { window.update(); });
    repaint.start(10);

    // A stop left over from an earlier operation does not end the statement by itself.
    stop.set();
    db.beginTransaction();
    QCOMPARE(db.execute(Statement(QStringLiteral(
                            "update luser_domain set lmoneynow=lmoneynow-5 where lcode_disc='H2'")),
                        false),
             1);
    int paintsAtStop = -1;
    int paintsAtStart = window.paints;
    QTimer::singleShot(300, &window, [&] {
      paintsAtStop = window.paints;
      stop.set();
    });
    QElapsedTimer clock;
    clock.start();
    QString error;
    try {
      db.execute(Statement(QStringLiteral(
                     "update luser_domain set lmoneynow=lmoneynow-10 where lcode_disc='H1'")),
                 false);
    } catch (const DbError& e) {
      error = e.description();
    }
    const qint64 elapsed = clock.elapsed();
    repaint.stop();
    QCOMPARE(error, database::pgexec::stoppedText());
    QVERIFY2(paintsAtStop > paintsAtStart, "the window did not paint while the statement waited");
    // Cancelled, not timed out: the lock time-out would have taken its full seconds.
    QVERIFY2(elapsed < database::timeouts::kLockSeconds * 1000,
             qPrintable(QString::number(elapsed)));
    QVERIFY_THROWS_EXCEPTION(DbError, db.commit());
    holder.rollback();
    QCOMPARE(balanceOf(ado, QStringLiteral("H1")), 100.0);
    QCOMPARE(balanceOf(ado, QStringLiteral("H2")), 100.0);
    // The connection serves the next statement.
    QCOMPARE(
        db.execute(Statement(QStringLiteral(
                       "update luser_domain set lmoneynow=lmoneynow-10 where lcode_disc='H1'")),
                   false),
        1);
    QCOMPARE(balanceOf(ado, QStringLiteral("H1")), 90.0);
  }

  // A handler that starts while a statement waits finds the connection busy: a clear error, and
  // the waiting statement is not disturbed.
  void secondStatementWhileOneWaits() {
    QString why;
    const auto created = testsupport::createPostgresDatabase(&why);
    if (!created) QFAIL(qPrintable(why));
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(*created);
    QString inner;
    QTimer::singleShot(100, [&] {
      try {
        db.execute(Statement(QStringLiteral("select 1")), false);
      } catch (const DbError& e) {
        inner = e.description();
      }
    });
    QCOMPARE(db.execute(Statement(QStringLiteral("select pg_sleep(0.5)")), false), 1);
    QVERIFY2(!inner.isEmpty(), "the second statement ran on a busy connection");
  }
};

QTEST_MAIN(StatementStopTest)
#include "tst_statementstop.moc"
