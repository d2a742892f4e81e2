#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

#include "bench/database/Truth.h"

// N simulated clients, each a thread with its own connection through the client's database layer,
// each offering one operation a second for a bounded time: the rank list, a rank update, the
// keyword list, and in one case of ten a keyword purchase (one transaction).
namespace scalebench {

struct RunFigures {
  int clients = 0;
  int connected = 0;  // opened (and in the guarded deployment signed in)
  double seconds = 0;
  qint64 offered = 0;
  qint64 served = 0;
  qint64 errors = 0;
  qint64 failed = 0;            // operations offered on time and not served
  std::vector<float> outageMs;  // per client: the longest time unserved beyond its one second
  qint64 purchases = 0;
  std::vector<float> latencyMs;
  double peakServerMiB = 0;
  QString firstError;
  Tellings told;  // what each purchase's user was told last
};

class Fault;

// Client i (account ci) connects with adoOf(i); when it lists several poolers, to the account's
// own, as the client does at sign-in. When the string names the guarded deployment, each client
// signs in first (ScaleDatabase's digest) and signs out at its end. postmaster: the server process
// whose cluster's memory is measured. fault, when given, is put to the running clients (Faults.h).
// bootstrapOf, when given, names the bootstrap endpoint client i asks for its connection string
// (BootstrapEndpoint.h) whenever it connects, the first time and after a lost connection, as the
// client does.
RunFigures runClients(const std::function<QString(int)>& adoOf, int clients, int seconds,
                      const QDate& today, int postmaster, Fault* fault = nullptr,
                      const std::function<QString(int)>& bootstrapOf = {});

}  // namespace scalebench
