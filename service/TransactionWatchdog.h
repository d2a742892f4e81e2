#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "service/ServiceSetup.h"

// Ends, once a second, every session of the client role (direct, or pooled under the poolers'
// role) whose transaction is older than
// database::timeouts::kTransactionSeconds or idle in a transaction for longer than
// kIdleInTransactionSeconds. Role and session settings only set defaults a client may lift
// (SET statement_timeout = 0): this runs as the administrator, outside any client's reach, and
// bounds what one transaction can hold (row locks, a pooled server connection) whatever the
// client has set.
namespace service {

// The statement the watchdog runs (as a superuser); the client role, the poolers' role and the
// database are bound as the first, second and third parameter.
QString overdueTransactionsStatement();

class TransactionWatchdog {
 public:
  TransactionWatchdog() = default;
  ~TransactionWatchdog();
  TransactionWatchdog(const TransactionWatchdog&) = delete;
  TransactionWatchdog& operator=(const TransactionWatchdog&) = delete;

  // Starts watching the client role's sessions in the database options name, connecting as
  // their administrator; a lost connection is made again on the next round.
  void start(const SetupOptions& options);
  void stop();
  // Sessions ended so far.
  int ended() const { return ended_; }

 private:
  void run(SetupOptions options);

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::atomic<int> ended_{0};
};

}  // namespace service
