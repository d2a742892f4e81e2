#include "bench/database/Faults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <vector>

#include "database/ServiceDatabase.h"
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

// From the fault's second on, the answer of every next COMMIT through the relay is lost (one a
// second, 10 in all). Every tenth client goes through the relay: it is one thread of this
// program, and with thousands of clients behind it the relay, not the lost answers, would be
// what the table measures.
class LostCommits : public Fault {
 public:
  explicit LostCommits(int poolerPort) : relay_(quint16(poolerPort)) {}
  int clientPort(int poolerPort, int index) override {
    return index % 10 == 0 ? relay_.port() : poolerPort;
  }
  void at(int second) override {
    if (second >= kFaultAt && relay_.cuts() < 10)
      relay_.cutNextCommit(testsupport::CommitCutProxy::Cut::Answer);
  }

 private:
  testsupport::CommitCutProxy relay_;
};

}  // namespace

QStringList faultNames() {
  return {QStringLiteral("restart"), QStringLiteral("pooler restart"), QStringLiteral("held row"),
          QStringLiteral("idle transactions"), QStringLiteral("lost commit")};
}

std::unique_ptr<Fault> makeFault(const QString& name, const ScaleDatabase& database,
                                 int poolerPort) {
  if (name == QLatin1String("restart"))
    return std::make_unique<Restart>(QStringLiteral("restart-server"));
  if (name == QLatin1String("pooler restart"))
    return std::make_unique<Restart>(QStringLiteral("restart-pooler"));
  if (name == QLatin1String("held row"))
    return std::make_unique<HeldRow>(
        database.clientAdo({qEnvironmentVariableIntValue("SEO_PG_PORT")}));
  if (name == QLatin1String("idle transactions"))
    return std::make_unique<IdleTransactions>(database.clientAdo({poolerPort}));
  if (name == QLatin1String("lost commit")) return std::make_unique<LostCommits>(poolerPort);
  return nullptr;
}

}  // namespace scalebench
