#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "common/Fiber.h"
#include "common/Wait.h"

namespace {

constexpr int kFrameBytes = 4096;

// Uses depth frames of stack, each written through, so no page of them is skipped.
[[gnu::noinline]] int descend(int depth) {
  volatile char frame[kFrameBytes];
  for (int i = 0; i < kFrameBytes; i += 512) frame[i] = static_cast<char>(depth);
  return depth == 0 ? frame[0] : descend(depth - 1) + frame[kFrameBytes - 1];
}

}  // namespace

class TstWait : public QObject {
  Q_OBJECT
 signals:
  void ping();

 private slots:
  void untilPredicate() {
    StopFlag stop;
    QElapsedTimer t;
    t.start();
    bool flag = false;
    QTimer::singleShot(100, this, [&] { flag = true; });
    QCOMPARE(common::wait::until([&] { return flag; }, stop, 5000), common::wait::Result::Done);
    QVERIFY(t.elapsed() >= 90);
    QVERIFY(t.elapsed() < 1000);
  }

  void kinds_data() {
    QTest::addColumn<int>("kind");  // 0 until, 1 forSignal, 2 forMs, 3 Loop
    QTest::newRow("until") << 0;
    QTest::newRow("forSignal") << 1;
    QTest::newRow("forMs") << 2;
    QTest::newRow("loop") << 3;
  }

  // The stop flag (a plain bool) ends every kind of wait within one poll.
  void kinds() {
    QFETCH(int, kind);
    StopFlag stop;
    QTimer::singleShot(100, this, [&] { stop.set(); });
    QElapsedTimer t;
    t.start();
    common::wait::Result r{};
    switch (kind) {
      case 0:
        r = common::wait::until([] { return false; }, stop, 10000);
        break;
      case 1:
        r = common::wait::forSignal(this, &TstWait::ping, stop, 10000);
        break;
      case 2:
        r = common::wait::forMs(10000, stop);
        break;
      case 3: {
        common::wait::Loop loop;
        r = loop.run(&stop, 10000);
        break;
      }
    }
    QCOMPARE(r, common::wait::Result::Stopped);
    QVERIFY2(t.elapsed() < 100 + 2 * common::wait::kPollMs + 30,
             qPrintable(QString::number(t.elapsed())));
  }

  void bound() {
    StopFlag stop;
    QElapsedTimer t;
    t.start();
    QCOMPARE(common::wait::until([] { return false; }, stop, 150), common::wait::Result::TimedOut);
    QVERIFY(t.elapsed() >= 150);
    QVERIFY(t.elapsed() < 400);
    QCOMPARE(common::wait::forSignal(this, &TstWait::ping, stop, 50),
             common::wait::Result::TimedOut);
  }

  void signalEndsAtOnce() {
    StopFlag stop;
    QTimer::singleShot(30, this, [this] { emit ping(); });
    QElapsedTimer t;
    t.start();
    QCOMPARE(common::wait::forSignal(this, &TstWait::ping, stop, 5000), common::wait::Result::Done);
    QVERIFY(t.elapsed() < 500);
  }

  // A wake-up tests the predicate again without waiting for the poll, also when the signal comes
  // while the predicate itself runs; it never ends the wait on its own.
  void wakeTestsPredicate_data() {
    QTest::addColumn<bool>("insidePredicate");
    QTest::newRow("signal between tests") << false;
    QTest::newRow("signal while the predicate runs") << true;
  }
  void wakeTestsPredicate() {
    QFETCH(bool, insidePredicate);
    StopFlag stop;
    int calls = 0;
    bool ready = false;
    QObject context;
    if (!insidePredicate) {
      QTimer::singleShot(30, &context, [this] { emit ping(); });  // not ready yet: it goes on
      QTimer::singleShot(60, &context, [&] {
        ready = true;
        emit ping();
      });
    }
    common::wait::Loop loop;
    loop.wakeOn(this, &TstWait::ping);
    const auto r = loop.run(
        &stop, 10000,
        [&] {
          ++calls;
          if (insidePredicate && calls == 1) {
            ready = true;
            emit ping();
            return false;
          }
          return ready;
        },
        60000);  // the poll never comes within the bound
    QCOMPARE(r, common::wait::Result::Done);
    QCOMPARE(calls, insidePredicate ? 2 : 3);
  }

  void alreadySet() {
    StopFlag stop;
    stop.set();
    QCOMPARE(common::wait::until([] { return true; }, stop), common::wait::Result::Stopped);
    QCOMPARE(common::wait::forMs(1000, stop), common::wait::Result::Stopped);
  }

  void senderDestroyed() {
    StopFlag stop;
    auto* obj = new QTimer;
    QTimer::singleShot(50, obj, [obj] { delete obj; });
    QCOMPARE(common::wait::forSignal(obj, &QTimer::timeout, stop, 5000),
             common::wait::Result::Stopped);
  }

  void finishBeforeRun() {
    common::wait::Loop loop;
    loop.finish();
    QCOMPARE(loop.run(nullptr, 1000), common::wait::Result::Done);
  }

  // Once the application has been asked to quit, nested loops return at once: a wait (with no
  // stop flag set) ends as stopped instead of spinning until its bound, and so does one started
  // afterwards.
  void quittingEndsWaits() {
    StopFlag stop;
    common::wait::Result first{}, second{};
    qint64 took = -1;
    QTimer::singleShot(0, this, [&] {
      QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(0); });
      QElapsedTimer t;
      t.start();
      first = common::wait::until([] { return false; }, stop, 30000);
      second = common::wait::forMs(30000, stop);
      took = t.elapsed();
    });
    QCoreApplication::exec();
    QCOMPARE(first, common::wait::Result::Stopped);
    QCOMPARE(second, common::wait::Result::Stopped);
    QVERIFY2(took >= 0 && took < 15000, qPrintable(QString::number(took)));
    QVERIFY(!stop.isSet());
  }

  // Waits in fibers take turns instead of nesting: a short wait ends when its condition holds, even
  // though a longer one started after it in another fiber; nested, it would end only after it.
  // The stop flag and the bound end a fiber's wait as they end any other.
  void fibersWaitSideBySide_data() {
    QTest::addColumn<int>("stopAtMs");  // < 0: never
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<QStringList>("ends");
    using R = common::wait::Result;
    auto name = [](R r) { return QString::fromLatin1(common::wait::toString(r)); };
    QTest::newRow("short wait first") << -1 << 5000
                                      << QStringList{QStringLiteral("short ") + name(R::Done),
                                                     QStringLiteral("long ") + name(R::Done)};
    QTest::newRow("stop ends both") << 60 << 5000
                                    << QStringList{QStringLiteral("short ") + name(R::Stopped),
                                                   QStringLiteral("long ") + name(R::Stopped)};
    QTest::newRow("bound of the short one")
        << -1 << 30
        << QStringList{QStringLiteral("short ") + name(R::TimedOut),
                       QStringLiteral("long ") + name(R::Done)};
  }
  void fibersWaitSideBySide() {
    QFETCH(int, stopAtMs);
    QFETCH(int, boundMs);
    StopFlag stop;
    bool flag = false;
    QStringList ends;
    common::Fiber shortWait([&] {
      const auto r = common::wait::until([&] { return flag; }, stop, boundMs);
      ends << QStringLiteral("short ") + QString::fromLatin1(common::wait::toString(r));
    });
    common::Fiber longWait([&] {
      const auto r = common::wait::forMs(400, stop);
      ends << QStringLiteral("long ") + QString::fromLatin1(common::wait::toString(r));
    });
    QObject timers;  // no timer outlives its row
    QTimer::singleShot(100, &timers, [&] { flag = true; });
    if (stopAtMs >= 0) QTimer::singleShot(stopAtMs, &timers, [&] { stop.set(); });
    // The long wait starts while the short one waits, as a lane's page answers during another's.
    QTimer::singleShot(10, &timers, [&] { longWait.resume(); });
    shortWait.resume();
    QVERIFY(common::wait::until([&] { return shortWait.done() && longWait.done(); }, 5000) ==
            common::wait::Result::Done);
    QTEST(ends, "ends");
  }

  // A body that outgrows its stack faults at once instead of writing over the memory next to it
  // (here the stack of a fiber made just after it, which the system places right below).
  void outgrownStackFaults() {
    const pid_t child = fork();
    if (child == 0) {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      std::signal(SIGSEGV, SIG_DFL);
      common::Fiber outgrown([] { descend(int(common::Fiber::kStackBytes / kFrameBytes) + 16); });
      common::Fiber neighbour([] {});
      outgrown.resume();
      _exit(0);  // wrote past its stack and lived on
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV, "the overflow went unnoticed");
  }

  void eventsFlowDuringWait() {
    // A timer keeps firing while a wait runs: no busy loop starving the event loop.
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start(10);
    QCOMPARE(common::wait::forMs(200), common::wait::Result::Done);
    QVERIFY(ticks >= 5);
    common::wait::yield();
  }
};

QTEST_MAIN(TstWait)
#include "tst_wait.moc"
