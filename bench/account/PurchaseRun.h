#pragma once

#include <QDate>
#include <QString>
#include <vector>

// Purchases from several connections at once: one thread per connection, each with its own
// ServiceDatabase (a QSqlDatabase connection is used only by the thread that opened it), all
// released together once every connection is open, each buying one month at a time through
// account::purchase::buy until its attempts are spent.
namespace purchasebench {

struct Target {
  QString buyerCode;
  qint64 keywordId = 0;
};

struct RunFigures {
  int bought = 0;
  int refused = 0;  // balance short
  int failed = 0;   // DbError or any other outcome
  double seconds = 0;
  std::vector<double> boughtMs;  // latency of each purchase that went through
  QString firstError;
};

// Connection i buys for targets[i % targets.size()].
RunFigures runPurchases(const QString& ado, int connections, int attemptsEach,
                        const std::vector<Target>& targets, double total, const QDate& today);

}  // namespace purchasebench
