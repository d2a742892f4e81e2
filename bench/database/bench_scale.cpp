// Many clients on one PostgreSQL server: each simulated client is a thread with its own
// connection through the client's database layer, offering one operation a second (the rank list,
// a rank update, the keyword list, and one time in ten a keyword purchase) for a bounded time;
// straight to the server and through the test command's PgBouncer in transaction mode. Prints
// clients, served and offered operations a second, latency percentiles, errors, purchases, the
// server's memory and the money check (debits = commissions + kept; paid days = months × 35).
// Loopback only. Run:
//   build-bench/bench/database/bench_scale [clients ...] [--seconds S]   (default 50, 15 s)
//   build-bench/bench/database/bench_scale --guarded [clients ...] [--seconds S]
//   build-bench/bench/database/bench_scale --faults CLIENTS [--seconds S]
// --guarded sets the database up as the guarded deployment (`seo-service --guarded`): each client
// signs in through the sign-in function for its session and every operation is its function
// call; the money check reads as the administrator.
// The second form prints the fault table instead: each fault (Faults.h) put to clients working
// through the pooler, with the clients' outage (the longest time each went unserved beyond its
// second), the operations that failed and the money check.
// on the server of SEO_PG_HOST/SEO_PG_PORT/SEO_PG_USER and the pooler of SEO_PG_POOLER_PORT
// (scripts/pg-cluster.sh; scripts/bench-scale.sh sets up a server for thousands of clients).
#include <sys/resource.h>

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "account/KeywordPurchase.h"
#include "account/MoneyText.h"
#include "bench/database/BootstrapEndpoint.h"
#include "bench/database/Faults.h"
#include "bench/database/ScaleChecks.h"
#include "bench/database/ScaleDatabase.h"
#include "bench/database/ScaleRun.h"
#include "tests/support/TestDatabases.h"

using namespace scalebench;

namespace {

constexpr int kMostClients = 5000;
constexpr int kMostSeconds = 120;

void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

bool runOne(ScaleDatabase& database, const char* setup, const QList<int>& ports, int clients,
            int seconds) {
  const QDate today = QDate::currentDate();
  const MoneyAndDays before = database.read(today);
  const QString ado = database.clientAdo(ports);
  RunFigures f = runClients([ado](int) { return ado; }, clients, seconds, today,
                            postmasterOf(database.adminAdo()));
  const MoneyAndDays after = database.read(today);
  const QString check = moneyCheck(before, after, f.purchases);
  std::printf(
      "| %-22s | %5d | %5d | %8.0f (%5.0f) | %7.1f | %7.1f | %7.1f | %6lld | %5lld | %7.0f MiB | "
      "%s |\n",
      setup, clients, f.connected, f.served / f.seconds, f.offered / f.seconds,
      percentile(f.latencyMs, 0.5), percentile(f.latencyMs, 0.95), percentile(f.latencyMs, 0.99),
      static_cast<long long>(f.errors), static_cast<long long>(f.purchases), f.peakServerMiB,
      qPrintable(check));
  if (!f.firstError.isEmpty())
    std::printf("|   first error: %s\n", qPrintable(f.firstError.left(200)));
  std::fflush(stdout);
  return f.errors == 0 && check.endsWith(QLatin1String("balanced"));
}

// One fault put to clients working through the pooler; one row of the fault table.
bool runFault(const QString& name, int clients, int seconds, int poolerPort) {
  ScaleDatabase database;
  QString why;
  if (!database.create(clients, &why)) {
    std::printf("| %s | not measured: %s |\n", qPrintable(name), qPrintable(why));
    return false;
  }
  auto fault = makeFault(name, database, poolerPort, QCoreApplication::applicationFilePath());
  seconds = std::max(seconds, fault->minimumSeconds());
  const QDate today = QDate::currentDate();
  const MoneyAndDays before = database.read(today);
  const QList<int> poolers = fault->poolerPorts(poolerPort);
  const QString pooled = database.clientAdo(poolers);
  const int relayPort = fault->clientPort(poolerPort, 0);
  const QString relayed = database.clientAdo({relayPort});
  // Every client asks the bootstrap for its string whenever it connects, as the client does.
  const BootstrapEndpoint pooledBootstrap(pooled);
  const BootstrapEndpoint relayedBootstrap(relayed);
  Fault* const f0 = fault.get();
  const auto relays = [=](int index) {
    return relayPort != poolerPort && f0->clientPort(poolerPort, index) == relayPort;
  };
  const auto adoOf = [=](int index) { return relays(index) ? relayed : pooled; };
  const QString pooledUrl = pooledBootstrap.url();
  const QString relayedUrl = relayedBootstrap.url();
  const auto bootstrapOf = [=](int index) { return relays(index) ? relayedUrl : pooledUrl; };
  RunFigures f = runClients(adoOf, clients, seconds, today, postmasterOf(database.adminAdo()),
                            fault.get(), bootstrapOf);
  const QString note = fault->note();
  Tellings told = f.told;
  const Tellings faultTold = fault->told();
  qint64 purchases = f.purchases;
  for (auto it = faultTold.cbegin(); it != faultTold.cend(); ++it) {
    told.insert(it.key(), it.value());
    if (it.value() == Told::Bought || it.value() == Told::FoundBought) ++purchases;
  }
  fault.reset();  // ends what the fault still holds before the money is counted
  const MoneyAndDays after = database.read(today);
  const QString check = moneyCheck(before, after, purchases);
  const Truth truth = judge(told, storedPurchases(database.adminAdo()));
  std::vector<float> outage = f.outageMs;
  std::printf("| %-17s | %5d | %8.0f | %8.0f | %6lld | %5lld | %s | %s |\n", qPrintable(name),
              clients, percentile(outage, 0.5), percentile(outage, 1.0),
              static_cast<long long>(f.failed), static_cast<long long>(purchases),
              qPrintable(check), qPrintable(truth.text()));
  const auto longOut =
      std::count_if(outage.begin(), outage.end(), [](float ms) { return ms > 5000; });
  std::printf("|   %d s; clients unserved over 5 s: %d; bootstrap requests %d", seconds,
              int(longOut), pooledBootstrap.requests() + relayedBootstrap.requests());
  if (!note.isEmpty()) std::printf("; %s", qPrintable(note));
  std::printf("\n");
  if (!f.firstError.isEmpty())
    std::printf("|   first error: %s\n", qPrintable(f.firstError.simplified().left(200)));
  std::fflush(stdout);
  return check.endsWith(QLatin1String("balanced")) && truth.untrue() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  raiseDescriptorLimit();
  std::vector<int> counts;
  int seconds = 15;
  int faultClients = 0;
  bool guarded = false;
  if (argc == 5 && qstrcmp(argv[1], "--purchase-child") == 0)
    return runPurchaseChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]));
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a == QLatin1String("--guarded"))
      guarded = true;
    else if (a == QLatin1String("--seconds") && i + 1 < argc)
      seconds = std::clamp(atoi(argv[++i]), 1, kMostSeconds);
    else if (a == QLatin1String("--faults") && i + 1 < argc)
      faultClients = std::clamp(atoi(argv[++i]), 1, kMostClients);
    else
      counts.push_back(std::clamp(a.toInt(), 1, kMostClients));
  }
  if (faultClients > 0) {
    // The faults' own fixtures (a held row, idle reads) act as the open deployment's client role.
    if (guarded) {
      std::fprintf(stderr, "bench_scale: the fault table runs in the open deployment only\n");
      return 2;
    }
    const int poolerPort = qEnvironmentVariableIntValue("SEO_PG_POOLER_PORT");
    std::printf(
        "Faults put to %d clients working through the pooler (port %d), 5 s after they start, "
        "one operation a second each for %d s\n",
        faultClients, poolerPort, seconds);
    std::printf(
        "| fault | clients | outage p50 ms | outage max ms | failed operations | purchases | "
        "money check | what the users were told |\n|---|---|---|---|---|---|---|---|\n");
    bool balanced = true;
    // SEO_FAULTS: a comma list of the faults to put (default: every one).
    const QStringList only =
        qEnvironmentVariable("SEO_FAULTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& name : faultNames())
      if (only.isEmpty() || only.contains(name))
        balanced &= runFault(name, faultClients, seconds, poolerPort);
    return balanced ? 0 : 1;
  }
  if (counts.empty()) counts.push_back(50);  // within the default server's 100 connections
  const int pgPort = qEnvironmentVariableIntValue("SEO_PG_PORT");
  const int poolerPort = qEnvironmentVariableIntValue("SEO_PG_POOLER_PORT");
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  std::printf(
      "Clients on PostgreSQL 127.0.0.1:%d (pooler %d), %s deployment, one operation a second each "
      "for %d s; descriptors %llu\n",
      pgPort, poolerPort, guarded ? "guarded (sign-in, then functions only)" : "open", seconds,
      static_cast<unsigned long long>(files.rlim_cur));
  std::printf(
      "| setup | clients | connected | served/s (offered/s) | p50 ms | p95 ms | p99 ms | errors | "
      "purchases | PostgreSQL memory (peak PSS) | money check |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  bool ok = true;
  for (const int clients : counts) {
    ScaleDatabase database;
    QString why;
    if (!database.create(clients, &why, guarded)) {
      std::printf("not measured (%d clients): %s\n", clients, qPrintable(why));
      return 1;
    }
    const int maxConnections =
        testsupport::scalar(database.adminAdo(),
                            QStringLiteral("select current_setting('max_connections')"))
            .toInt();
    if (clients + 10 <= maxConnections)
      ok &= runOne(database, guarded ? "guarded, direct" : "direct", {pgPort}, clients, seconds);
    else
      std::printf("| direct | %5d | not measured: max_connections %d |\n", clients, maxConnections);
    if (poolerPort > 0)
      ok &= runOne(database, guarded ? "guarded, PgBouncer" : "PgBouncer transaction", {poolerPort},
                   clients, seconds);
    // Several poolers side by side (pg-cluster.sh with SEO_PG_POOLERS), each account on one.
    QList<int> poolers;
    for (const QString& p : qEnvironmentVariable("SEO_PG_POOLER_PORTS").split(QLatin1Char(',')))
      if (p.toInt() > 0) poolers << p.toInt();
    if (poolers.size() > 1) {
      const QByteArray setup = (guarded ? QByteArray("guarded, ") : QByteArray()) +
                               QByteArray::number(poolers.size()) + " PgBouncers by account";
      ok &= runOne(database, setup.constData(), poolers, clients, seconds);
    }
  }
  return ok ? 0 : 1;
}
