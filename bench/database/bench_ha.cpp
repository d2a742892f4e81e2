// The fault table of the high-availability pair (scripts/bench-ha.sh starts it with
// scripts/pg-ha.sh and runs this): N simulated clients (ScaleRun.h: one operation a second each,
// a purchase in ten) go straight to both nodes with read-write targeting, as seo-service --ha hands
// them out, and the primary is lost under them: its postmaster killed (SIGKILL), its whole node
// stopped (keeper and server killed), or a planned switchover. Per fault: the clients' outage (p50
// and max of the longest time each went unserved beyond its second), the operations that failed,
// the purchases the clients were told of against the money stored (the money check), and how long
// the lost node took to rejoin as secondary.
//   build-bench/bench/database/bench_ha CLIENTS [--seconds S] [--only NAME]
// Needs SEO_PG_DIR, SEO_PG_HA_PORTS, SEO_PG_USER and SEO_SOURCE_DIR (scripts/bench-ha.sh).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "bench/database/Faults.h"
#include "bench/database/ScaleChecks.h"
#include "bench/database/ScaleDatabase.h"
#include "bench/database/ScaleRun.h"

using namespace scalebench;

namespace {

constexpr int kFaultAt = 5;  // seconds after the clients start

// scripts/pg-ha.sh on the pair; its standard output.
QString pair(const QStringList& arguments, int* exitCode = nullptr) {
  QProcess script;
  script.start(QStringLiteral("bash"),
               QStringList{qEnvironmentVariable("SEO_SOURCE_DIR", QStringLiteral(".")) +
                           QStringLiteral("/scripts/pg-ha.sh")} +
                   arguments + QStringList{qEnvironmentVariable("SEO_PG_DIR")});
  script.waitForFinished(240000);
  if (exitCode) *exitCode = script.exitCode();
  return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
}

// The node (1 or 2) that is primary now, by its port's place in SEO_PG_HA_PORTS.
QString primaryNode() {
  const QStringList ports = qEnvironmentVariable("SEO_PG_HA_PORTS").split(QLatin1Char(','));
  return QString::number(ports.indexOf(pair({QStringLiteral("primary")})) + 1);
}

// The fault of that name, started kFaultAt seconds in without holding up the clients' clock.
class LostPrimary : public Fault {
 public:
  explicit LostPrimary(QStringList command) : command_(std::move(command)) {}
  void at(int second) override {
    if (second != kFaultAt) return;
    script_.start(QStringLiteral("bash"),
                  QStringList{qEnvironmentVariable("SEO_SOURCE_DIR", QStringLiteral(".")) +
                              QStringLiteral("/scripts/pg-ha.sh")} +
                      command_ + QStringList{qEnvironmentVariable("SEO_PG_DIR")});
  }
  ~LostPrimary() override { script_.waitForFinished(240000); }

 private:
  QStringList command_;
  QProcess script_;
};

struct FaultRow {
  const char* name;
  QStringList command;  // its pg-ha.sh command; NODE stands for the primary's node
  bool nodeStopped;     // the node must be started again to rejoin
};

bool runFault(const FaultRow& row, int clients, int seconds) {
  const QString lost = primaryNode();
  // The benchmark's database is made on the primary (its administrator's string names it).
  const QStringList ports = qEnvironmentVariable("SEO_PG_HA_PORTS").split(QLatin1Char(','));
  qputenv("SEO_PG_PORT", ports.value(lost.toInt() - 1).toUtf8());
  ScaleDatabase database;
  QString why;
  if (!database.create(clients, &why)) {
    std::printf("| %s | not measured: %s |\n", row.name, qPrintable(why));
    return false;
  }
  QList<int> nodes;
  for (const QString& p : ports) nodes << p.toInt();
  const QString ado =
      database.clientAdo(nodes) + QStringLiteral(";Target Session Attrs=read-write");
  const QDate today = QDate::currentDate();
  const MoneyAndDays before = database.read(today);
  QStringList command = row.command;
  command.replaceInStrings(QStringLiteral("NODE"), lost);
  RunFigures f;
  {
    LostPrimary fault(command);
    f = runClients([&](int) { return ado; }, clients, seconds, today,
                   postmasterOf(database.adminAdo()), &fault);
  }
  // The lost node back as secondary; the money is then read on the node the database was made
  // on, which is that node again (a standby, caught up: the replication is synchronous).
  QElapsedTimer rejoin;
  rejoin.start();
  if (row.nodeStopped) pair({QStringLiteral("start-node"), lost});
  int healthy = 1;
  pair({QStringLiteral("wait-healthy")}, &healthy);
  const double rejoinS = rejoin.elapsed() / 1000.0;
  QThread::msleep(2000);
  const MoneyAndDays after = database.read(today);
  const QString check = moneyCheck(before, after, f.purchases);
  std::printf(
      "| %-28s | %5d | %7.1f s | %7.1f s | %6lld | %5lld | %6lld | %s | %s |\n", row.name, clients,
      percentile(f.outageMs, 0.5) / 1000, percentile(f.outageMs, 1.0) / 1000,
      static_cast<long long>(f.failed), static_cast<long long>(f.errors),
      static_cast<long long>(f.purchases),
      healthy == 0 ? qPrintable(QStringLiteral("%1 s").arg(rejoinS, 0, 'f', 1)) : "did not rejoin",
      qPrintable(check));
  if (!f.firstError.isEmpty())
    std::printf("|   first error: %s\n", qPrintable(f.firstError.simplified().left(200)));
  std::fflush(stdout);
  return healthy == 0 && check.endsWith(QLatin1String("balanced"));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int clients = 300;
  int seconds = 40;
  QString only;
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a == QLatin1String("--seconds") && i + 1 < argc)
      seconds = std::clamp(atoi(argv[++i]), 20, 300);
    else if (a == QLatin1String("--only") && i + 1 < argc)
      only = QString::fromLocal8Bit(argv[++i]);
    else
      clients = std::clamp(atoi(argv[i]), 1, 5000);
  }
  if (qEnvironmentVariableIsEmpty("SEO_PG_DIR") || qEnvironmentVariableIsEmpty("SEO_PG_HA_PORTS")) {
    std::fprintf(stderr,
                 "bench_ha: run it from scripts/bench-ha.sh (SEO_PG_DIR, SEO_PG_HA_PORTS)\n");
    return 2;
  }
  qputenv("SEO_PG_HOST", "127.0.0.1");
  const FaultRow rows[] = {
      {"primary's postmaster SIGKILL", {QStringLiteral("kill-primary")}, false},
      {"primary's node stopped", {QStringLiteral("stop-node"), QStringLiteral("NODE")}, true},
      {"planned switchover", {QStringLiteral("failover")}, false},
  };
  std::printf(
      "Faults put to %d clients straight to both nodes (read-write targeting), %d s after they "
      "start, %d s each\n\n",
      clients, kFaultAt, seconds);
  std::printf(
      "| fault | clients | outage p50 | outage max | failed operations | client errors | "
      "purchases told | rejoin | money check |\n|---|---|---|---|---|---|---|---|---|\n");
  bool ok = true;
  for (const FaultRow& row : rows)
    if (only.isEmpty() || QString::fromLatin1(row.name).contains(only))
      ok &= runFault(row, clients, seconds);
  return ok ? 0 : 1;
}
