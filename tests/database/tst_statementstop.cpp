#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <atomic>
#include <memory>

#include "account/KeywordPurchase.h"
#include "database/HostLookup.h"
#include "database/PostgresExecution.h"
#include "database/ServiceDatabase.h"
#include "database/Timeouts.h"
#include "tests/account/AccountFixture.h"
#include "tests/support/TestDatabases.h"

using namespace accountfixture;

namespace {

// The longest a wait of the window may go on once the stop button has been pressed.
constexpr qint64 kStopMs = 100;

// A window that counts how often it was painted, asked to repaint every 10 ms.
class PaintCounter : public QWidget {
 public:
  PaintCounter() {
    resize(120, 80);
    QObject::connect(&repaint_, &QTimer::timeout, this, [this] { update(); });
    repaint_.start(10);
  }
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }

 private:
  QTimer repaint_;
};

// Presses the stop button after ms, and times what follows.
struct StopPress {
  StopFlag& stop;
  QElapsedTimer sinceStop;
  int paintsBeforeStop = -1;

  StopPress(StopFlag& flag, int ms, const PaintCounter* window) : stop(flag) {
    QTimer::singleShot(ms, [this, window] {
      if (window) paintsBeforeStop = window->paints;
      sinceStop.start();
      stop.set();
    });
  }
  qint64 afterStop() const { return sinceStop.isValid() ? sinceStop.elapsed() : -1; }
};

// A TCP listener on loopback that takes connections (the kernel does) and never answers: a
// hung pooler, or one whose backlog is full of clients it does not serve.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), size) == 0 && ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A resolver whose server does not answer: every lookup waits until the resolver is destroyed
// (the lookup's thread then ends), as a name lookup does while its DNS server is gone.
class StalledResolver {
 public:
  ~StalledResolver() { state_->released = true; }
  database::hostlookup::Resolver resolver() {
    return [state = state_](const QString&) {
      ++state->asked;
      while (!state->released) QThread::msleep(5);
      return QStringList{QStringLiteral("127.0.0.1")};
    };
  }
  int asked() const { return state_->asked; }

 private:
  struct State {
    std::atomic<bool> released{false};
    std::atomic<int> asked{0};
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

// Every wait of the window on the service database ends within 100 ms of the stop button, and the
// window paints meanwhile: a statement waiting for a row another connection holds (PostgreSQL
// direct, through the pooler, guarded), SQLite locked by another connection, and the opening of a
// connection to a server that does not answer.
class StatementStopTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

 private slots:
  void stopEndsWait_data() {
    addBackends();
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
  }
  // A purchase whose buyer row (SQLite: whose database) another connection holds: stopped at
  // 300 ms, it ends as cancelled within the bound, nothing of it stays, and the connection (or a
  // new one) serves the next purchase.
  void stopEndsWait() {
    QFETCH(QString, backend);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    seed(ado, 100, QStringLiteral("20"), QDate::currentDate().addDays(-1));
    StopFlag holdStop, stop;
    ServiceDatabase holder(holdStop), db(stop);
    holder.open(testsupport::administratorOf(ado));
    openAs(db, ado, kBuyer);
    db.setConnector([&] { openAs(db, ado, kBuyer); });
    holder.beginTransaction();
    holder.execute(Statement(QStringLiteral(
                       "update luser_domain set lmoneynow=lmoneynow where lcode_disc='b200'")),
                   false);

    PaintCounter window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    stop.set();  // a stop left over from an earlier operation does not end the wait by itself
    const int paintsAtStart = window.paints;
    StopPress press(stop, 300, &window);
    const account::purchase::Order order{
        kBuyer, keywordId(ado), 1, 20, QDate::currentDate(), account::purchase::newTransactionId(),
        {}};
    QString error;
    try {
      account::purchase::buy(db, order);
    } catch (const DbError& e) {
      error = e.description();
    }
    const qint64 afterStop = press.afterStop();
    holder.rollback();
    QCOMPARE(error, database::pgexec::stoppedText());
    QVERIFY2(afterStop >= 0 && afterStop <= kStopMs,
             qPrintable(QStringLiteral("%1 ms after the stop").arg(afterStop)));
    QVERIFY2(press.paintsBeforeStop > paintsAtStart, "the window did not paint while it waited");
    qInfo() << backend << "wait ended" << afterStop << "ms after the stop";
    QCOMPARE(number(ado, QStringLiteral("select count(*) from lrecord")), 0.0);
    QCOMPARE(
        number(ado, QStringLiteral("select lmoneynow from luser_domain where lcode_disc='b200'")),
        100.0);

    stop.clear();
    QCOMPARE(account::purchase::buy(db, order).outcome, account::purchase::Outcome::Bought);
    QCOMPARE(
        number(ado, QStringLiteral("select lmoneynow from luser_domain where lcode_disc='b200'")),
        80.0);
  }

  // Opening a PostgreSQL connection to a server that takes the connection and never answers:
  // the stop button ends the login within the bound while the window paints; left alone, the
  // login is given up after its own bound, not after the system's long TCP and login time-outs.
  // The same while the server's name is being looked up and the lookup does not answer (a
  // resolver whose server is gone): the lookup never holds the window either.
  void stopWhileOpening_data() {
    QTest::addColumn<int>("stopAtMs");  // < 0: no stop
    QTest::addColumn<bool>("lookupStalls");
    QTest::newRow("stop pressed") << 300 << false;
    QTest::newRow("left to its bound") << -1 << false;
    QTest::newRow("stop pressed while the name is looked up") << 300 << true;
    QTest::newRow("name lookup left to its bound") << -1 << true;
  }
  void stopWhileOpening() {
    QFETCH(int, stopAtMs);
    QFETCH(bool, lookupStalls);
    SilentListener silent;
    QVERIFY(silent.port() > 0);
    const QString ado =
        QStringLiteral(
            "Provider=PostgreSQL;Server=%2;Port=%1;Database=seo;"
            "User ID=seo_client;Password=x")
            .arg(silent.port())
            .arg(lookupStalls ? QStringLiteral("stalled.test") : QStringLiteral("127.0.0.1"));
    StopFlag stop;
    ServiceDatabase db(stop);
    StalledResolver stalled;
    db.setHostResolver(stalled.resolver());
    PaintCounter window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int paintsAtStart = window.paints;
    std::unique_ptr<StopPress> press;
    if (stopAtMs >= 0) press = std::make_unique<StopPress>(stop, stopAtMs, &window);
    QElapsedTimer clock;
    clock.start();
    QString error;
    try {
      db.open(ado);
    } catch (const DbError& e) {
      error = e.description();
    }
    const qint64 took = clock.elapsed();
    QVERIFY(!db.isOpen());
    QVERIFY2(window.paints > paintsAtStart, "the window did not paint while it opened");
    qInfo() << "opening ended after" << took << "ms";
    QCOMPARE(stalled.asked(), lookupStalls ? 1 : 0);
    if (press) {
      QCOMPARE(error, database::pgexec::stoppedText());
      QVERIFY2(press->afterStop() >= 0 && press->afterStop() <= kStopMs,
               qPrintable(QStringLiteral("%1 ms after the stop").arg(press->afterStop())));
    } else {
      QCOMPARE(error, database::pgexec::timedOutText());
      const qint64 bound = database::timeouts::kConnectSeconds * 1000;
      QVERIFY2(took >= bound - 50 && took <= bound + 1000, qPrintable(QString::number(took)));
    }
  }

  // A server named by a host name is looked up before the login, and every address of a list is
  // tried in turn: a name without an address is passed over for the next, also when the string
  // asks for the server that takes writes (a primary and its standby). localhost goes through
  // the system's own resolver.
  void namedServers_data() {
    QTest::addColumn<QString>("servers");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QStringList>("lookedUp");
    const QString name = QStringLiteral("db.test");
    const QString gone = QStringLiteral("gone.test");
    QTest::newRow("a name") << "db.test"
                            << "" << QStringList{name};
    QTest::newRow("the system's resolver") << "localhost"
                                           << "" << QStringList{QStringLiteral("localhost")};
    QTest::newRow("a name without address, then one") << "gone.test,db.test"
                                                      << "" << QStringList{gone, name};
    QTest::newRow("the server that takes writes")
        << "gone.test,db.test"
        << ";Target Session Attrs=read-write" << QStringList{gone, name};
    // An address is not looked up; the name after it is needed only when it fails.
    QTest::newRow("an address, then a name") << "127.0.0.1,db.test"
                                             << ";Target Session Attrs=any" << QStringList{};
  }
  void namedServers() {
    QFETCH(QString, servers);
    QFETCH(QString, extra);
    QFETCH(QStringList, lookedUp);
    QString why;
    const auto created = testsupport::createPostgresDatabase(&why);
    if (!created) {
      if (testsupport::serversRequired()) QFAIL(qPrintable(why));
      QSKIP(qPrintable(why));
    }
    const auto target = connectionTargetFor(*created, nullptr);
    QVERIFY(target);
    QCOMPARE(target->host, QStringLiteral("127.0.0.1"));
    QString ado = *created;
    ado.replace(QStringLiteral("Server=127.0.0.1"), QStringLiteral("Server=") + servers);
    ado += extra;
    StopFlag stop;
    ServiceDatabase db(stop);
    QStringList asked;
    db.setHostResolver([&asked](const QString& host) {
      asked << host;
      if (host == QLatin1String("db.test")) return QStringList{QStringLiteral("127.0.0.1")};
      if (host == QLatin1String("gone.test")) return QStringList{};
      return database::hostlookup::systemResolver(host);
    });
    db.open(ado);
    QVERIFY(db.isOpen());
    QCOMPARE(db.connectedPort(), target->port);
    QCOMPARE(db.execute(Statement(QStringLiteral("select 1")), false), 1);
    QCOMPARE(asked, lookedUp);
  }

  // A handler that starts while a statement waits finds the connection busy: a clear error, and
  // the waiting statement is not disturbed.
  void secondStatementWhileOneWaits() {
    QString why;
    const auto created = testsupport::createPostgresDatabase(&why);
    if (!created) {
      if (testsupport::serversRequired()) QFAIL(qPrintable(why));
      QSKIP(qPrintable(why));
    }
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
