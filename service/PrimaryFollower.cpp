/*
 * Finds which node of the pair accepts a read-write login, and follows that node over time.
 * findPrimary asks each node in the order serverNodes lists them. PrimaryFollower's thread checks
 * the last known primary once a second and scans all nodes only when that node refuses. It calls
 * moved when a different node answers. stop() wakes the thread at once and joins it.
 */
#include "service/PrimaryFollower.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <chrono>

namespace service {
namespace {

// A dead node refuses at once; one that hangs is given up after this long.
constexpr int kLoginSeconds = 2;

// Each probe uses a connection name of its own from an atomic counter, because Qt's connection
// registry is shared by the follower thread and its callers.
bool takesWrites(const SetupOptions& o, const ServerNode& node) {
  static QAtomicInt counter;
  const QString name = QStringLiteral("seo-service-primary-%1").arg(counter.fetchAndAddRelaxed(1));
  bool writable = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(node.host);
    db.setPort(node.port);
    db.setUserName(o.pgUser);
    db.setPassword(o.pgPassword);
    db.setDatabaseName(QStringLiteral("postgres"));
    // target_session_attrs=read-write makes libpq refuse a standby, so open() succeeds only on the
    // node that takes writes.
    db.setConnectOptions(
        QStringLiteral("connect_timeout=%1;target_session_attrs=read-write").arg(kLoginSeconds));
    writable = db.open();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return writable;
}

}  // namespace

std::optional<ServerNode> findPrimary(const SetupOptions& options) {
  for (const ServerNode& node : serverNodes(options))
    if (takesWrites(options, node)) return node;
  return std::nullopt;
}

PrimaryFollower::~PrimaryFollower() {
  stop();
}

void PrimaryFollower::start(const SetupOptions& options, const ServerNode& current,
                            std::function<void(const ServerNode&)> moved) {
  // Joins any earlier thread first; with no thread left running, stopping_ can be reset without
  // the lock.
  stop();
  stopping_ = false;
  thread_ = std::thread([this, options, current, moved = std::move(moved)] {
    ServerNode primary = current;
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate makes the wait return true, ending the loop, as soon as stopping_ is set; a
    // one-second timeout returns false and runs one check.
    while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) {
      // Unlocked during the logins, each up to kLoginSeconds, so stop() never waits on the mutex
      // behind them.
      lock.unlock();
      // The primary as before costs one login; only when it refuses are the others asked.
      if (!takesWrites(options, primary)) {
        const std::optional<ServerNode> now = findPrimary(options);
        // No answer (a failover under way) keeps the old primary, so the next round starts with
        // that node again.
        if (now && !(*now == primary)) {
          primary = *now;
          moved(primary);
        }
      }
      lock.lock();
    }
  });
}

void PrimaryFollower::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace service
