#pragma once

#include <QDate>
#include <QString>
#include <vector>

// N simulated clients, each a thread with its own connection through the client's database layer,
// each offering one operation a second for a bounded time: the rank list, a rank update, the
// keyword list, and in one case of ten a keyword purchase (one transaction).
namespace scalebench {

struct RunFigures {
  int clients = 0;
  int connected = 0;
  double seconds = 0;
  qint64 offered = 0;
  qint64 served = 0;
  qint64 errors = 0;
  qint64 purchases = 0;
  std::vector<float> latencyMs;
  double peakServerMiB = 0;
  QString firstError;
};

RunFigures runClients(const QString& ado, int clients, int seconds, const QDate& today);

}  // namespace scalebench
