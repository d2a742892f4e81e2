// Purchases whose connection is cut the moment their COMMIT has gone out, the commit slowed on the
// server by a deferred trigger that sleeps (0 to 500 ms): for each delay, how many were stored,
// what the client said (done, failed, unknown), how long it took to say it, and whether every
// user was told the truth (no purchase stored and told failed, none told done and not stored) and
// the money balances (each stored purchase charged once). The relay sits in this process on its
// own thread, in front of the server or pooler the database string names. Run:
//   build/bench/account/bench_cutcommit [purchases per delay]
// on the server named by SEO_PG_HOST/SEO_PG_PORT/SEO_PG_USER (scripts/pg-cluster.sh); with
// SEO_PG_THROUGH_POOLER=1 through the test command's PgBouncer.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

#include "account/KeywordPurchase.h"
#include "bench/account/PurchaseDatabase.h"
#include "database/ConnectionString.h"
#include "database/DbError.h"
#include "database/ServiceDatabase.h"
#include "tests/support/CommitCutProxy.h"
#include "tests/support/TestDatabases.h"

namespace {

constexpr double kPrice = 20;

QVariant scalar(const QString& ado, const QString& sql) {
  return testsupport::scalar(ado, sql);
}

bool runDelay(int delayMs, int purchases) {
  purchasebench::PurchaseDatabase database;
  QString why;
  const QDate today = QDate::currentDate();
  if (!database.create({1, kPrice * purchases, kPrice, today}, &why)) {
    std::printf("  %4d ms  not measured: %s\n", delayMs, qPrintable(why));
    return false;
  }
  const QString ado = database.ado();
  const QString error = testsupport::slowCommits(ado, QStringLiteral("lrecord"), delayMs);
  if (!error.isEmpty()) {
    std::printf("  %4d ms  not measured: %s\n", delayMs, qPrintable(error));
    return false;
  }
  const auto target = connectionTargetFor(ado, nullptr);
  testsupport::CommitCutProxy proxy(quint16(target->port));
  const QString proxied = proxy.through(ado);
  StopFlag stop;
  ServiceDatabase db(stop);
  db.setConnector([&] {
    try {
      db.open(proxied);
    } catch (const DbError&) {
      stop.set();
    }
  });
  int stored = 0, toldDone = 0, toldFailed = 0, unknown = 0, lies = 0;
  double slowestMs = 0, totalMs = 0;
  for (int i = 0; i < purchases; ++i) {
    stop.clear();
    account::purchase::Order order{QStringLiteral("b0"),
                                   database.keywordId(0),
                                   1,
                                   kPrice,
                                   today,
                                   account::purchase::newTransactionId(),
                                   {}};
    proxy.cutNextCommit(testsupport::CommitCutProxy::Cut::Running);
    enum { Done, Failed, Unknown } told = Failed;
    QElapsedTimer clock;
    clock.start();
    try {
      const auto r = account::purchase::buy(db, order);
      told = r.outcome == account::purchase::Outcome::Bought    ? Done
             : r.outcome == account::purchase::Outcome::Unknown ? Unknown
                                                                : Failed;
    } catch (const DbError&) {
      told = Failed;
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    slowestMs = std::max(slowestMs, ms);
    totalMs += ms;
    const bool isStored =
        scalar(ado, QStringLiteral("select count(*) from lrecord where ltxid='%1'")
                        .arg(order.transactionId))
            .toInt() == 1;
    stored += isStored;
    toldDone += told == Done;
    toldFailed += told == Failed;
    unknown += told == Unknown;
    if ((told == Done && !isStored) || (told == Failed && isStored)) ++lies;
  }
  db.close();
  const double balance =
      scalar(ado, QStringLiteral("select lmoneynow from luser_domain where lcode_disc='b0'"))
          .toDouble();
  const int records = scalar(ado, QStringLiteral("select count(*) from lrecord")).toInt();
  const bool balanced = balance == kPrice * (purchases - records) && records == stored;
  std::printf(
      "  %4d ms  %4d cut  %4d stored  told: %4d done %4d failed %3d unknown  untrue %d  "
      "answer mean %6.1f ms, slowest %6.1f ms  money %s\n",
      delayMs, proxy.cuts(), stored, toldDone, toldFailed, unknown, lies, totalMs / purchases,
      slowestMs, balanced ? "balanced" : "NOT BALANCED");
  return lies == 0 && balanced;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int purchases = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  std::printf("Commits cut while they run (%s), %d purchases per delay:\n",
              testsupport::throughPooler() ? "through the pooler" : "direct", purchases);
  bool ok = true;
  for (const int delay : {0, 100, 200, 300, 500}) ok = runDelay(delay, purchases) && ok;
  return ok ? 0 : 1;
}
