// Keyword purchases from several PostgreSQL connections at once through account::purchase::buy (one
// transaction per purchase, the debit relative to the stored balance): purchases per second and
// latency, for all connections buying from one balance (every purchase waits for the one before
// on the buyer's row) and for each connection buying from its own balance. Before and after each
// run the sums of balances and commissions are printed with the check that the money debited is
// the commission credited plus what the service keeps. Each buyer's balance covers 90% of the
// attempts made on it plus a remainder below one purchase, so the last ones are refused and the
// balance must end at that remainder, never below. Run:
//   build/bench/account/bench_purchase [attempts per run] [most connections]
// on the server named by SEO_PG_HOST/SEO_PG_PORT/SEO_PG_USER (scripts/pg-cluster.sh).
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "account/KeywordPurchase.h"
#include "account/MoneyText.h"
#include "bench/account/MoneySums.h"
#include "bench/account/PurchaseDatabase.h"
#include "bench/account/PurchaseRun.h"
#include "database/DbError.h"

using namespace purchasebench;

namespace {

constexpr double kPrice = 25;     // commission 2.5, rounded half to even: 2
constexpr double kRemainder = 7;  // left on each balance: below one purchase

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

void printSums(const char* when, const MoneySums& s) {
  std::printf(
      "    %-6s balances %.2f (buyers %.2f to %.2f, lowest of all %.2f); commission open "
      "%.2f, earned %.2f; money records %lld totalling %.2f\n",
      when, s.balances, s.lowestBuyer, s.highestBuyer, s.lowestBalance, s.open, s.earned,
      static_cast<long long>(s.records), s.recorded);
}

// One run on a fresh database; false when the money does not balance or the server fails.
bool runOnce(const char* mode, bool shared, int connections, int attempts, const QDate& today) {
  const int accounts = shared ? 1 : connections;
  const int attemptsEach = attempts / connections;
  const int attemptsPerAccount = attemptsEach * (connections / accounts);
  const int affordable = attemptsPerAccount - attemptsPerAccount / 10;
  const double commission = *account::moneytext::commission(kPrice);

  PurchaseDatabase database;
  QString why;
  if (!database.create({accounts, kPrice * affordable + kRemainder, kPrice, today}, &why)) {
    std::printf("  %-12s %3d  not measured: %s\n", mode, connections, qPrintable(why));
    return false;
  }
  std::vector<Target> targets;
  for (int i = 0; i < accounts; ++i)
    targets.push_back({QStringLiteral("b%1").arg(i), database.keywordId(i)});

  try {
    const MoneySums before = readSums(database.ado(), today);
    const RunFigures f =
        runPurchases(database.ado(), connections, attemptsEach, targets, kPrice, today);
    const MoneySums after = readSums(database.ado(), today);
    const MoneyCheck c =
        checkSums(before, after, f.bought, kPrice, commission, account::purchase::kDaysPerMonth);
    QStringList failures = c.failures;
    if (f.bought != accounts * affordable)
      failures
          << QStringLiteral("%1 bought, %2 affordable").arg(f.bought).arg(accounts * affordable);
    if (std::abs(after.lowestBuyer - kRemainder) > 0.005 ||
        std::abs(after.highestBuyer - kRemainder) > 0.005)
      failures << QStringLiteral("buyers ended between %1 and %2, not at %3")
                      .arg(after.lowestBuyer)
                      .arg(after.highestBuyer)
                      .arg(kRemainder);
    if (f.failed > 0) failures << QStringLiteral("%1 failed: %2").arg(f.failed).arg(f.firstError);

    std::printf("  %-12s %3d %8d %7d %7d %6d %8.2f %10.1f %8.2f %8.2f\n", mode, connections,
                attemptsEach * connections, f.bought, f.refused, f.failed, f.seconds,
                f.bought / f.seconds, percentile(f.boughtMs, 0.5), percentile(f.boughtMs, 0.95));
    printSums("before", before);
    printSums("after", after);
    std::printf(
        "    check  debited %.2f = commission %.2f + kept by the service %.2f "
        "(%d × %.0f = %d × %.0f + %d × %.0f): %s\n",
        c.debited, c.credited, c.kept, f.bought, kPrice, f.bought, commission, f.bought,
        kPrice - commission,
        failures.isEmpty()
            ? "balanced"
            : qPrintable(QStringLiteral("NOT BALANCED: ") + failures.join(QStringLiteral("; "))));
    return failures.isEmpty();
  } catch (const DbError& e) {
    std::printf("  %-12s %3d  failed: %s\n", mode, connections, qPrintable(e.description()));
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int attempts = argc > 1 ? std::max(1, atoi(argv[1])) : 1600;
  const int most = argc > 2 ? std::max(1, atoi(argv[2])) : 8;
  const QDate today = QDate::currentDate();

  std::printf(
      "Keyword purchases on PostgreSQL %s:%s, price %.0f × 1 month each, %d attempts a "
      "run, one thread and connection each\n",
      qPrintable(qEnvironmentVariable("SEO_PG_HOST")),
      qPrintable(qEnvironmentVariable("SEO_PG_PORT")), kPrice, attempts);
  std::printf("  %-12s %3s %8s %7s %7s %6s %8s %10s %8s %8s\n", "balances", "conn", "attempts",
              "bought", "refused", "failed", "seconds", "bought/s", "med ms", "p95 ms");
  bool balanced = true;
  for (const bool shared : {true, false}) {
    for (int connections = 1; connections <= most; connections *= 2)
      balanced &= runOnce(shared ? "one shared" : "one each", shared, connections, attempts, today);
  }
  std::printf("%s\n", balanced ? "All runs balanced." : "Some run did not balance.");
  return balanced ? 0 : 1;
}
