#include "bench/account/PurchaseRun.h"

#include <QElapsedTimer>
#include <QMutex>
#include <latch>
#include <thread>

#include "account/KeywordPurchase.h"
#include "common/StopFlag.h"
#include "database/ServiceDatabase.h"

namespace purchasebench {

RunFigures runPurchases(const QString& ado, int connections, int attemptsEach,
                        const std::vector<Target>& targets, double total, const QDate& today) {
  RunFigures figures;
  QMutex lock;
  std::latch ready(connections + 1);
  std::latch done(connections);

  auto worker = [&](int index) {
    const Target& t = targets[index % targets.size()];
    RunFigures mine;
    StopFlag stop;
    ServiceDatabase db(stop);
    try {
      db.open(ado);
    } catch (const DbError& e) {
      mine.failed = attemptsEach;
      mine.firstError = e.description();
    }
    ready.arrive_and_wait();
    for (int i = 0; i < attemptsEach && mine.firstError.isEmpty(); ++i) {
      QElapsedTimer clock;
      clock.start();
      try {
        const auto r = account::purchase::buy(db, {t.buyerCode, t.keywordId, 1, total, today});
        if (r.outcome == account::purchase::Outcome::Bought) {
          ++mine.bought;
          mine.boughtMs.push_back(clock.nsecsElapsed() / 1e6);
        } else if (r.outcome == account::purchase::Outcome::BalanceShort) {
          ++mine.refused;
        } else {
          ++mine.failed;
        }
      } catch (const DbError& e) {
        ++mine.failed;
        if (mine.firstError.isEmpty()) mine.firstError = e.description();
      }
    }
    done.count_down();
    QMutexLocker guard(&lock);
    figures.bought += mine.bought;
    figures.refused += mine.refused;
    figures.failed += mine.failed;
    figures.boughtMs.insert(figures.boughtMs.end(), mine.boughtMs.begin(), mine.boughtMs.end());
    if (figures.firstError.isEmpty()) figures.firstError = mine.firstError;
  };

  std::vector<std::thread> threads;
  for (int i = 0; i < connections; ++i) threads.emplace_back(worker, i);
  // The clock runs from the release of the open connections to the last purchase, so the
  // connection set-up is not counted.
  ready.arrive_and_wait();
  QElapsedTimer clock;
  clock.start();
  done.wait();
  figures.seconds = clock.nsecsElapsed() / 1e9;
  for (auto& t : threads) t.join();
  return figures;
}

}  // namespace purchasebench
