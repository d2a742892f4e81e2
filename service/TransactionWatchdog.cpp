/*
 * Runs a background thread that, about once a second, ends the sessions of the client role and the
 * poolers' role in the service database whose transaction is older than its bound or has sat idle
 * in a transaction too long. start hands a copy of the options to run on a new thread. stop sets
 * stopping_ under the mutex, wakes the wait and joins. run counts the sessions it ends in ended_,
 * which any thread may read.
 */
#include "service/TransactionWatchdog.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <chrono>
#include <cstdio>

#include "database/Timeouts.h"

namespace service {

QString overdueTransactionsStatement() {
  // The FILTER counts only the pids that pg_terminate_backend actually ended, so one statement
  // both ends them and reports how many; excluding pg_backend_pid() keeps the watchdog from ending
  // its own session.
  return QStringLiteral(
             "SELECT count(*) FILTER (WHERE pg_terminate_backend(pid)) FROM pg_stat_activity "
             "WHERE usename IN ($1, $2) AND datname = $3 AND pid <> pg_backend_pid() AND "
             "(now() - xact_start > interval '%1 seconds' OR "
             "(state LIKE 'idle in transaction%' AND now() - state_change > interval '%2 "
             "seconds'))")
      .arg(database::timeouts::kTransactionSeconds)
      .arg(database::timeouts::kIdleInTransactionSeconds);
}

TransactionWatchdog::~TransactionWatchdog() {
  stop();
}

void TransactionWatchdog::start(const SetupOptions& options) {
  // Joining any earlier thread first matters because assigning to a joinable std::thread calls
  // std::terminate.
  stop();
  stopping_ = false;
  thread_ = std::thread([this, options] { run(options); });
}

void TransactionWatchdog::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TransactionWatchdog::run(SetupOptions o) {
  const QString name = QStringLiteral("seo-service-watchdog");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    // With --ha on whichever node is primary: a standby runs no transactions of clients.
    pointAtServer(db, o, QStringLiteral("connect_timeout=5"));
    db.setUserName(o.pgUser);
    db.setPassword(o.pgPassword);
    db.setDatabaseName(o.pgDatabase);
    // QSqlQuery binds positionally through addBindValue, so each $n becomes ? and the values must
    // be added in order: client role, poolers' role, database.
    const QString sql = overdueTransactionsStatement()
                            .replace(QStringLiteral("$1"), QStringLiteral("?"))
                            .replace(QStringLiteral("$2"), QStringLiteral("?"))
                            .replace(QStringLiteral("$3"), QStringLiteral("?"));
    // An error is printed once per run of failures and again only after a round has succeeded.
    bool complained = false;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      // The mutex is not held during the query, so stop() can set the flag meanwhile.
      lock.unlock();
      if (!db.isOpen()) db.open();
      QSqlQuery q(db);
      if (db.isOpen() && q.prepare(sql)) {
        q.addBindValue(o.clientRole);
        q.addBindValue(poolerRoleOf(o.clientRole));
        q.addBindValue(o.pgDatabase);
        if (q.exec() && q.next()) {
          ended_ += q.value(0).toInt();
          complained = false;
        } else {
          // Closing after a failed statement makes the next round open the connection again.
          db.close();
        }
      }
      if (!db.isOpen() && !complained) {
        std::fprintf(stderr, "seo-service: transaction watchdog: %s\n",
                     db.lastError().text().toLocal8Bit().constData());
        complained = true;
      }
      q.clear();
      lock.lock();
      // Sleeps up to one second but returns at once when stop() sets the flag.
      wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
    }
    lock.unlock();
    db.close();
  }
  // removeDatabase runs only after db has gone out of scope in the block above, so no handle to
  // the connection remains.
  QSqlDatabase::removeDatabase(name);
}

}  // namespace service
