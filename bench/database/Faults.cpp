#include "bench/database/Faults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <vector>

#include "account/KeptPurchases.h"
#include "bench/database/ScaleDatabase.h"
#include "database/ServiceDatabase.h"
#include "mainwindow/KeywordStatements.h"
#include "tests/support/CommitCutProxy.h"

namespace scalebench {
namespace {

constexpr int kFaultAt = 5;  // seconds after the clients start

// scripts/pg-cluster.sh beside the benchmark's source (SEO_SOURCE_DIR) or the current folder.
void cluster(const QString& command) {
  const QString root = qEnvironmentVariable("SEO_SOURCE_DIR", QStringLiteral("."));
  QProcess::execute(QStringLiteral("bash"), {root + QStringLiteral("/scripts/pg-cluster.sh"),
                                             command, qEnvironmentVariable("SEO_PG_DIR")});
}

// A shell line run as the cluster's owner (or as root), with PG_BIN set to the server's programs.
int asOwner(const QString& line) {
  const QString script = QStringLiteral(
      "PG_BIN=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}; "
      "run() { if [ \"$(id -u)\" -eq 0 ]; then runuser -u \"$1\" -- \"${@:2}\"; "
      "else sudo -u \"$1\" -- \"${@:2}\"; fi; }; ");
  return QProcess::execute(QStringLiteral("bash"), {QStringLiteral("-c"), script + line});
}

// PostgreSQL ended at once, as in a crash (no checkpoint, no goodbye to the sessions), and
// started again: it recovers from its log before it takes connections.
class ImmediateRestart : public Fault {
 public:
  void at(int second) override {
    // A running server checkpoints every few minutes; here the last one falls just before the
    // clients' first seconds, not before the database's setup, whose log would all be replayed.
    if (second == 0) cluster(QStringLiteral("checkpoint"));
    if (second != kFaultAt) return;
    QElapsedTimer clock;
    clock.start();
    asOwner(
        QStringLiteral("run postgres \"$PG_BIN/pg_ctl\" -D \"$SEO_PG_DIR/data\" -m immediate "
                       "-w -t 120 -l \"$SEO_PG_DIR/log\" restart >/dev/null"));
    tookMs_ = clock.elapsed();
  }
  QString note() const override {
    return QStringLiteral("the restart command (crash, recovery, start) returned after %1 ms")
        .arg(tookMs_);
  }

 private:
  qint64 tookMs_ = 0;
};

// The first pooler stops answering (SIGSTOP: its port still takes connections, nothing is
// answered) for 40 s, then goes on. The clients are handed both poolers, each account its own.
class HungPooler : public Fault {
 public:
  static constexpr int kHungSeconds = 40;
  ~HungPooler() override { signal(QStringLiteral("CONT")); }
  void at(int second) override {
    if (second == kFaultAt) signal(QStringLiteral("STOP"));
    if (second == kFaultAt + kHungSeconds) signal(QStringLiteral("CONT"));
  }
  QList<int> poolerPorts(int poolerPort) const override {
    QList<int> ports;
    for (const QString& p : qEnvironmentVariable("SEO_PG_POOLER_PORTS").split(QLatin1Char(',')))
      if (p.toInt() > 0) ports << p.toInt();
    return ports.size() > 1 ? ports : QList<int>{poolerPort};
  }
  int minimumSeconds() const override { return kFaultAt + kHungSeconds + 10; }
  QString note() const override {
    return QStringLiteral("pooler 1 of %1 stopped from second %2 to %3")
        .arg(poolerPorts(0).size())
        .arg(kFaultAt)
        .arg(kFaultAt + kHungSeconds);
  }

 private:
  static void signal(const QString& name) {
    asOwner(QStringLiteral("run root kill -%1 \"$(cat \"$SEO_PG_DIR/pooler/pgbouncer.pid\")\"")
                .arg(name));
  }
};

class Restart : public Fault {
 public:
  explicit Restart(QString command) : command_(std::move(command)) {}
  void at(int second) override {
    if (second != kFaultAt) return;
    // The checkpoint of a planned restart comes before it: the time the clients are without a
    // server is the stop and the start.
    if (command_ == QLatin1String("restart-server")) cluster(QStringLiteral("checkpoint"));
    QElapsedTimer clock;
    clock.start();
    cluster(command_);
    tookMs_ = clock.elapsed();
  }
  QString note() const override {
    return QStringLiteral("down for the restart command's %1 ms").arg(tookMs_);
  }

 private:
  QString command_;
  qint64 tookMs_ = 0;
};

// A connection of its own, as the client role sees the database (straight to the server).
struct Session {
  StopFlag stop;
  ServiceDatabase db{stop};
};

// Promoter p0's row, held by a transaction that then sits idle: the server's idle limit ends it.
class HeldRow : public Fault {
 public:
  explicit HeldRow(QString ado) : ado_(std::move(ado)) {}
  void at(int second) override {
    if (second != kFaultAt) return;
    try {
      holder_.db.open(ado_);
      holder_.db.beginTransaction();
      holder_.db.execute(
          Statement(QStringLiteral(
              "update luser_domain set lmoneyfrom=lmoneyfrom where lcode_disc='p0'")),
          false);
    } catch (const DbError&) {
    }
  }

 private:
  QString ado_;
  Session holder_;
};

// As many transactions left idle on the pooler as it has server connections.
class IdleTransactions : public Fault {
 public:
  explicit IdleTransactions(QString ado) : ado_(std::move(ado)) {}
  void at(int second) override {
    if (second != kFaultAt) return;
    for (int i = 0; i < 20; ++i) {
      sessions_.push_back(std::make_unique<Session>());
      try {
        sessions_.back()->db.open(ado_);
        // A read is enough to hold a server connection; the client role may not write here.
        sessions_.back()->db.beginTransaction();
        sessions_.back()->db.query(sessions_.back()->db.rslist,
                                   Statement(QStringLiteral("select lqq from lconfig_all")), false);
      } catch (const DbError&) {
      }
    }
  }

 private:
  QString ado_;
  std::vector<std::unique_ptr<Session>> sessions_;
};

// From the fault's second on, every next COMMIT through the relay is cut (one a second, 10 in
// all): its answer lost once it has come, or the connection dropped the moment it has gone out
// while the commit, slowed on the server, still runs. Every tenth client goes through the relay:
// it is one thread of this program, and with thousands of clients behind it the relay, not the
// cut commits, would be what the table measures.
class CutCommits : public Fault {
 public:
  CutCommits(int poolerPort, testsupport::CommitCutProxy::Cut how)
      : relay_(quint16(poolerPort)), how_(how) {}
  int clientPort(int poolerPort, int index) override {
    return index % 10 == 0 ? relay_.port() : poolerPort;
  }
  void at(int second) override {
    if (second >= kFaultAt && relay_.cuts() < 10) relay_.cutNextCommit(how_);
  }
  QString note() const override { return QStringLiteral("%1 commits cut").arg(relay_.cuts()); }

 private:
  testsupport::CommitCutProxy relay_;
  testsupport::CommitCutProxy::Cut how_;
};

// The slow commit of the cut-while-running row: every purchase's COMMIT takes this much longer.
constexpr int kSlowCommitMs = 200;

// A client process killed (SIGKILL) in the middle of its purchases, once a second, 12 in all;
// then started again as the user would, its kept purchases looked up and told (as the client's
// sign-in does).
class KilledClients : public Fault {
 public:
  static constexpr int kKills = 12;
  KilledClients(QString ado, QString program, int accounts)
      : ado_(std::move(ado)), program_(std::move(program)), accounts_(accounts) {}
  void at(int second) override {
    if (second < kFaultAt || kills_ >= kKills) return;
    const QString code = QStringLiteral("c%1").arg((kills_ * 37 + 1) % accounts_);
    const QString kept = folder_.filePath(QStringLiteral("kept%1").arg(kills_));
    ++kills_;
    QProcess child;
    child.start(program_, {QStringLiteral("--purchase-child"), ado_, code, kept});
    // Killed a moment after it began buying, mid-purchase as often as not.
    if (!child.waitForReadyRead(20000)) return;
    QThread::msleep(50 + QRandomGenerator::global()->bounded(400));
    child.kill();
    child.waitForFinished(5000);
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
      const QList<QByteArray> parts = line.split(' ');
      if (parts.size() != 3 || parts[0] != "told") continue;
      const Told what = parts[2] == "bought"    ? Told::Bought
                        : parts[2] == "unknown" ? Told::Unknown
                                                : Told::Failed;
      told_.insert(QString::fromLatin1(parts[1]), what);
    }
    restart(kept);
  }
  Tellings told() const override { return told_; }
  // A kill takes a second or two of the fault's schedule (the child's start, the restart).
  int minimumSeconds() const override { return kFaultAt + 2 * kKills + 1; }
  QString note() const override {
    return QStringLiteral(
               "%1 clients killed; %2 purchases kept by them found out at their restart "
               "(%3 stored, %4 not)")
        .arg(kills_)
        .arg(found_)
        .arg(foundStored_)
        .arg(found_ - foundStored_);
  }

 private:
  // The client started again: each kept purchase is looked up before anything else.
  void restart(const QString& keptFile) {
    KeptPurchases kept(keptFile);
    QList<account::purchase::Order> orders;
    QString why;
    if (!kept.load(&orders, &why)) return;
    StopFlag stop;
    ServiceDatabase db(stop);
    db.setConnector([&] {
      try {
        db.open(ado_);
      } catch (const DbError&) {
        stop.set();
      }
    });
    for (const auto& order : orders) {
      account::purchase::Result r;
      for (int attempt = 0; attempt < 20; ++attempt) {
        stop.clear();
        try {
          r = account::purchase::settle(db, order);
        } catch (const DbError&) {
          r.outcome = account::purchase::Outcome::Unknown;
        }
        if (r.outcome != account::purchase::Outcome::Unknown) break;
        QThread::msleep(250);
      }
      if (r.outcome == account::purchase::Outcome::Unknown) continue;
      ++found_;
      const bool stored = r.outcome == account::purchase::Outcome::Bought;
      foundStored_ += stored ? 1 : 0;
      told_.insert(order.transactionId, stored ? Told::FoundBought : Told::FoundNotStored);
      kept.drop(order.transactionId, &why);
    }
  }

  QString ado_;
  QString program_;
  int accounts_;
  int kills_ = 0;
  int found_ = 0;
  int foundStored_ = 0;
  QTemporaryDir folder_;
  Tellings told_;
};

}  // namespace

QStringList faultNames() {
  return {QStringLiteral("restart"),          QStringLiteral("pooler restart"),
          QStringLiteral("held row"),         QStringLiteral("idle transactions"),
          QStringLiteral("lost commit"),      QStringLiteral("cut while running"),
          QStringLiteral("killed client"),    QStringLiteral("hung pooler"),
          QStringLiteral("immediate restart")};
}

std::unique_ptr<Fault> makeFault(const QString& name, const ScaleDatabase& database, int poolerPort,
                                 const QString& program) {
  if (name == QLatin1String("restart"))
    return std::make_unique<Restart>(QStringLiteral("restart-server"));
  if (name == QLatin1String("pooler restart"))
    return std::make_unique<Restart>(QStringLiteral("restart-pooler"));
  if (name == QLatin1String("held row"))
    return std::make_unique<HeldRow>(
        database.clientAdo({qEnvironmentVariableIntValue("SEO_PG_PORT")}));
  if (name == QLatin1String("idle transactions"))
    return std::make_unique<IdleTransactions>(database.clientAdo({poolerPort}));
  if (name == QLatin1String("lost commit"))
    return std::make_unique<CutCommits>(poolerPort, testsupport::CommitCutProxy::Cut::Answer);
  if (name == QLatin1String("cut while running")) {
    const QString error =
        testsupport::slowCommits(database.adminAdo(), QStringLiteral("lrecord"), kSlowCommitMs);
    if (!error.isEmpty()) std::fprintf(stderr, "slow commits: %s\n", qPrintable(error));
    return std::make_unique<CutCommits>(poolerPort, testsupport::CommitCutProxy::Cut::Running);
  }
  if (name == QLatin1String("killed client"))
    return std::make_unique<KilledClients>(database.clientAdo({poolerPort}), program,
                                           database.accounts());
  if (name == QLatin1String("hung pooler")) return std::make_unique<HungPooler>();
  if (name == QLatin1String("immediate restart")) return std::make_unique<ImmediateRestart>();
  return nullptr;
}

int runPurchaseChild(const QString& ado, const QString& code, const QString& keptFile) {
  StopFlag stop;
  ServiceDatabase db(stop);
  db.setAccount(code);
  db.setConnector([&] {
    try {
      db.open(ado);
    } catch (const DbError&) {
      stop.set();
    }
  });
  std::vector<qint64> keywords;
  try {
    db.open(ado);
    db.query(db.rslist, keywordsql::listKeywords(code), false);
    for (db.rslist.moveFirst(); !db.rslist.eof(); db.rslist.moveNext())
      keywords.push_back(db.rslist.value(QStringLiteral("lid")).toLongLong());
  } catch (const DbError& e) {
    std::fprintf(stderr, "purchase child: %s\n", qPrintable(e.description()));
    return 1;
  }
  if (keywords.empty()) return 1;
  KeptPurchases kept(keptFile);
  const auto keep = [&](const account::purchase::Order& order, QString* why) {
    return kept.keep(order, why);
  };
  std::printf("ready\n");
  std::fflush(stdout);
  for (int i = 0;; ++i) {
    const account::purchase::Order order{code,
                                         keywords[size_t(i) % keywords.size()],
                                         1,
                                         kPrice,
                                         QDate::currentDate(),
                                         account::purchase::newTransactionId()};
    QString why;
    if (!kept.keep(order, &why)) return 1;
    const char* told = "failed";
    stop.clear();
    try {
      const auto r = account::purchase::buy(db, order, keep);
      if (r.outcome == account::purchase::Outcome::Bought) told = "bought";
      if (r.outcome == account::purchase::Outcome::Unknown) told = "unknown";
    } catch (const DbError&) {
    }
    std::printf("told %s %s\n", qPrintable(order.transactionId), told);
    std::fflush(stdout);
    if (qstrcmp(told, "unknown") != 0) kept.drop(order.transactionId, &why);
  }
}

}  // namespace scalebench
