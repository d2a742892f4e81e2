#include <QTemporaryDir>
#include <QtTest>

#include "history/RankScheduler.h"

// The daily rank update on a clock the test moves: when it runs, when it is offered, and that it
// never runs twice for one day, also across a restart, a clock set back and a second client.
class RankSchedulerTest : public QObject {
  Q_OBJECT

  // One client: a scheduler on the test's clock over a file of the folder.
  struct Client {
    QDateTime now;
    bool busy = false;
    int runs = 0;
    QList<QDateTime> offers;
    bool answer = true;
    QStringList failures;
    history::RankScheduler scheduler;
    explicit Client(const QString& file) : scheduler(file, [this] { return now; }) {
      scheduler.setSchedule(true, QTime(9, 0));
      scheduler.setBusy([this] { return busy; });
      scheduler.setRunner([this] { ++runs; });
      scheduler.setOffer([this](const QDateTime& missed) {
        offers << missed;
        return answer;
      });
      scheduler.setFailureHandler([this](const QString& m) { failures << m; });
    }
  };

  QTemporaryDir dir_;
  QString file_;
  static QDateTime at(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute));
  }

 private slots:
  void init() {
    file_ = dir_.filePath(QStringLiteral("rank-schedule.txt"));
    QFile::remove(file_);
  }

  // Steps on one client: sign in at a time, then look at the clock at others. Each step: the
  // day and time, whether an operation runs, and the runs and offers counted so far.
  void days_data() {
    QTest::addColumn<QDateTime>("signIn");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QList<QDateTime>>("ticks");
    QTest::addColumn<QList<bool>>("busy");
    QTest::addColumn<QList<int>>("runs");
    QTest::addColumn<int>("offers");
    using L = QList<QDateTime>;
    using B = QList<bool>;
    using I = QList<int>;
    // clang-format off
    QTest::newRow("due at the time while the client runs")
        << at(13, 8) << true << L{at(13, 8, 59), at(13, 9), at(13, 9, 30), at(14, 8), at(14, 9, 1)}
        << B{false, false, false, false, false} << I{0, 1, 1, 1, 2} << 0;
    QTest::newRow("waits for a running operation")
        << at(13, 8) << true << L{at(13, 9), at(13, 9, 20), at(13, 10, 45), at(13, 11)}
        << B{true, true, false, false} << I{0, 0, 1, 1} << 0;
    QTest::newRow("missed: offered at sign-in, yes")
        << at(13, 10) << true << L{at(13, 10), at(13, 12)} << B{false, false} << I{1, 1} << 1;
    QTest::newRow("missed: offered at sign-in, no counts as the day's")
        << at(13, 10) << false << L{at(13, 10), at(13, 12), at(14, 9)} << B{false, false, false}
        << I{0, 0, 1} << 1;
    QTest::newRow("clock set back within the day")
        << at(13, 8) << true << L{at(13, 9), at(13, 8, 30), at(13, 9, 5)} << B{false, false, false}
        << I{1, 1, 1} << 0;
    QTest::newRow("clock set back a day: neither that day nor the day already run")
        << at(13, 8) << true << L{at(13, 9), at(12, 9, 30), at(13, 9, 30), at(14, 9)}
        << B{false, false, false, false} << I{1, 1, 1, 2} << 0;
    // clang-format on
  }
  void days() {
    QFETCH(QDateTime, signIn);
    QFETCH(bool, answer);
    QFETCH(QList<QDateTime>, ticks);
    QFETCH(QList<bool>, busy);
    QFETCH(QList<int>, runs);
    QFETCH(int, offers);
    Client c(file_);
    c.answer = answer;
    c.now = signIn;
    c.scheduler.signIn(QStringLiteral("S0900002"));
    for (int i = 0; i < ticks.size(); ++i) {
      c.now = ticks[i];
      c.busy = busy[i];
      c.scheduler.tick();
      QVERIFY2(c.runs == runs[i],
               qPrintable(QStringLiteral("step %1: %2 runs").arg(i).arg(c.runs)));
    }
    QCOMPARE(c.offers.size(), offers);
    if (offers > 0) QCOMPARE(c.offers[0], QDateTime(signIn.date(), QTime(9, 0)));
    QVERIFY(c.failures.isEmpty());
  }

  // A time set while signed in that has already passed today is asked first, not started.
  void timeSetBehindTheClock() {
    Client c(file_);
    c.now = at(13, 8);
    c.scheduler.signIn(QStringLiteral("A"));
    c.now = at(13, 10);
    c.answer = false;
    c.scheduler.setSchedule(true, QTime(9, 30));
    QVERIFY(!c.scheduler.tick());
    QCOMPARE(c.offers, QList<QDateTime>{at(13, 9, 30)});
    c.now = at(14, 9, 30);
    QVERIFY(c.scheduler.tick());
    QCOMPARE(c.offers.size(), 1);
  }

  // The date is kept per account in the folder: a restarted client does not run the day again,
  // another account on the same folder runs its own.
  void restartAndAccounts() {
    {
      Client first(file_);
      first.now = at(13, 8);
      first.scheduler.signIn(QStringLiteral("A"));
      first.now = at(13, 9);
      QVERIFY(first.scheduler.tick());
    }
    Client again(file_);
    again.now = at(13, 9, 30);
    again.scheduler.signIn(QStringLiteral("A"));
    QVERIFY(!again.scheduler.tick());
    QCOMPARE(again.offers.size(), 0);
    QCOMPARE(again.scheduler.lastRun(QStringLiteral("A")), QDate(2026, 12, 13));
    again.scheduler.signIn(QStringLiteral("B"));
    QVERIFY(again.scheduler.tick());  // B's missed update, offered and taken
    QCOMPARE(again.offers.size(), 1);
    QCOMPARE(again.scheduler.lastRun(QStringLiteral("A")), QDate(2026, 12, 13));
  }

  // Two clients on one working folder, both signed in: while the first runs the update the
  // second cannot take it, and afterwards finds it done.
  void twoClientsOneFolder() {
    Client first(file_);
    Client second(file_);
    for (Client* c : {&first, &second}) {
      c->now = at(13, 8);
      c->scheduler.signIn(QStringLiteral("A"));
      c->now = at(13, 9);
    }
    bool secondRanDuring = true;
    first.scheduler.setRunner([&] {
      ++first.runs;
      secondRanDuring = second.scheduler.tick();
    });
    QVERIFY(first.scheduler.tick());
    QVERIFY(!secondRanDuring);
    QVERIFY(!second.scheduler.tick());
    QCOMPARE(first.runs + second.runs, 1);
  }

  // The status line: when the next update runs, or that it is off.
  void statusLine_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("ranToday");
    QTest::addColumn<QString>("text");
    QTest::newRow("off") << false << at(13, 8) << false << "定时排名更新：未开启";
    QTest::newRow("later today") << true << at(13, 8) << false
                                 << "下次定时排名更新：2026-12-13 09:00";
    QTest::newRow("done today") << true << at(13, 10) << true
                                << "下次定时排名更新：2026-12-14 09:00";
    QTest::newRow("due, waiting") << true << at(13, 10) << false
                                  << "定时排名更新：等待当前操作结束后开始";
  }
  void statusLine() {
    QFETCH(bool, enabled);
    QFETCH(QDateTime, now);
    QFETCH(bool, ranToday);
    QFETCH(QString, text);
    Client c(file_);
    if (ranToday) {
      c.now = at(13, 8);
      c.scheduler.signIn(QStringLiteral("A"));
      c.now = at(13, 9);
      QVERIFY(c.scheduler.tick());
    }
    c.now = now;
    c.busy = true;
    c.scheduler.setSchedule(enabled, QTime(9, 0));
    c.scheduler.signIn(QStringLiteral("A"));
    c.scheduler.tick();
    QCOMPARE(c.scheduler.statusText(), text);
    QCOMPARE(c.runs, ranToday ? 1 : 0);
  }

  // A date that cannot be kept (the file is a folder): the update does not start, the user is
  // told once.
  void dateNotKept() {
    QVERIFY(QDir().mkpath(file_));
    Client c(file_);
    c.now = at(13, 8);
    c.scheduler.signIn(QStringLiteral("A"));
    c.now = at(13, 9);
    QVERIFY(!c.scheduler.tick());
    c.now = at(13, 9, 15);
    QVERIFY(!c.scheduler.tick());
    QCOMPARE(c.runs, 0);
    QCOMPARE(c.failures.size(), 1);
    QVERIFY(c.failures[0].startsWith(QStringLiteral("定时排名更新未能开始")));
    QVERIFY(QDir().rmdir(file_));
  }
};

QTEST_MAIN(RankSchedulerTest)
#include "tst_rank_scheduler.moc"
