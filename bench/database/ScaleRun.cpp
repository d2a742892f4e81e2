#include "bench/database/ScaleRun.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "account/KeywordPurchase.h"
#include "bench/database/BootstrapEndpoint.h"
#include "bench/database/Faults.h"
#include "bench/database/ScaleDatabase.h"
#include "database/ServiceDatabase.h"
#include "mainwindow/KeywordStatements.h"
#include "startup/LoginStatements.h"

namespace scalebench {
namespace {

struct Shared {
  std::function<QString(int)> adoOf;  // where client number i connects
  std::function<QString(int)> bootstrapOf;
  QDate today;
  std::atomic<int> ready{0};
  std::atomic<int> connected{0};
  bool go = false;  // under goLock
  QMutex goLock;
  QWaitCondition started;
  // Clients sign in a few at a time, as they would over a morning, not in one burst.
  QSemaphore signingIn{50};
  qint64 startMs = 0;
  qint64 endMs = 0;
  QElapsedTimer clock;
  std::atomic<qint64> offered{0}, served{0}, failed{0}, errors{0}, purchases{0};
  QMutex lock;
  std::vector<float> latency;
  std::vector<float> outage;
  QString firstError;
  Tellings told;
};

void tell(Shared& s, const QString& transactionId, Told what) {
  QMutexLocker l(&s.lock);
  s.told.insert(transactionId, what);
}

void noteError(Shared& s, const QString& text) {
  ++s.errors;
  QMutexLocker l(&s.lock);
  if (s.firstError.isEmpty()) s.firstError = text;
}

// Looks an unknown purchase up; true once it is settled (counted when it was stored).
bool settle(Shared& s, ServiceDatabase& db, std::optional<account::purchase::Order>& unsettled) {
  const auto r = account::purchase::settle(db, *unsettled);
  if (r.outcome == account::purchase::Outcome::Unknown) return false;
  const bool bought = r.outcome == account::purchase::Outcome::Bought;
  if (bought) ++s.purchases;
  tell(s, unsettled->transactionId, bought ? Told::FoundBought : Told::FoundNotStored);
  unsettled.reset();
  return true;
}

void client(Shared& s, int index) {
  const QString code = QStringLiteral("c%1").arg(index);
  const QString ado = s.adoOf(index);
  const QString bootstrap = s.bootstrapOf ? s.bootstrapOf(index) : QString();
  StopFlag stop;
  ServiceDatabase db(stop);
  db.setAccount(code);
  const auto connect = [&] {
    if (bootstrap.isEmpty())
      db.open(ado);
    else
      openThroughBootstrap(db, bootstrap);
  };
  // A lost connection is opened again on the next operation, as the client's bootstrap does.
  db.setConnector([&] {
    try {
      connect();
    } catch (const DbError& e) {
      noteError(s, QStringLiteral("open: ") + e.description());
      stop.set();
    }
  });
  std::vector<float> mine;
  std::optional<account::purchase::Order> unsettled;
  qint64 lastServed = 0;
  qint64 longestGap = 0;
  bool open = false;
  s.signingIn.acquire();
  try {
    connect();
    // The guarded deployment serves a session only: the sign-in by identification code, as the
    // login window's third mode runs it, gives its token, which every later call carries.
    if (db.guarded()) {
      db.query(db.rslist, loginsql::findAccount(2, code, QLatin1String(kDigest)), false);
      const bool in = db.rslist.recordCount() == 1 && db.hasSession();
      db.rslist.close();
      if (!in) throw DbError(QStringLiteral("sign-in gave no session"));
    }
    open = true;
    ++s.connected;
  } catch (const DbError& e) {
    noteError(s, QStringLiteral("open: ") + e.description());
  }
  s.signingIn.release();
  ++s.ready;
  {
    QMutexLocker l(&s.goLock);
    while (!s.go) s.started.wait(&s.goLock);
  }
  if (!open) return;
  // Keyword ids of this client: read once, as the keyword list would.
  std::vector<qint64> keywords;
  try {
    db.query(db.rslist, keywordsql::listKeywords(code), false);
    for (db.rslist.moveFirst(); !db.rslist.eof(); db.rslist.moveNext())
      keywords.push_back(db.rslist.value(QStringLiteral("lid")).toLongLong());
  } catch (const DbError& e) {
    noteError(s, e.description());
  }
  if (keywords.empty()) return;
  QRandomGenerator random(quint32(index) * 7919u + 1);
  const QString date = s.today.toString(Qt::ISODate);
  // One operation a second, each client at its own moment within the second.
  qint64 due = s.startMs + random.bounded(1000);
  lastServed = due;
  while (due < s.endMs) {
    const qint64 now = s.clock.elapsed();
    if (now < due) {
      QThread::msleep(quint32(due - now));
      continue;
    }
    ++s.offered;
    if (now > due + 1000) {  // a second behind: this one is not served
      due += 1000;
      continue;
    }
    const qint64 keyword = keywords[random.bounded(int(keywords.size()))];
    const int kind = random.bounded(10);
    QElapsedTimer took;
    took.start();
    stop.clear();
    bool served = true;
    QString buying;  // the identifier of the purchase under way
    try {
      if (kind < 3) {
        served = db.query(db.rswork, keywordsql::rankKeywords(code));
      } else if (kind < 6) {
        db.execute(keywordsql::rankSamePage(date, keyword));
        served = !stop.isSet();
      } else if (kind < 9) {
        served = db.query(db.rslist, keywordsql::listKeywords(code));
      } else if (unsettled) {
        // As the purchase button does: an earlier purchase of unknown outcome is looked up first.
        served = settle(s, db, unsettled);
      } else {
        const account::purchase::Order order{
            code, keyword, 1, kPrice, s.today, account::purchase::newTransactionId()};
        buying = order.transactionId;
        const auto r = account::purchase::buy(db, order);
        if (r.outcome == account::purchase::Outcome::Bought) {
          ++s.purchases;
          tell(s, buying, Told::Bought);
        } else {
          served = false;
          tell(s, buying,
               r.outcome == account::purchase::Outcome::Unknown ? Told::Unknown : Told::Failed);
          if (r.outcome == account::purchase::Outcome::Unknown) unsettled = order;
          if (r.outcome != account::purchase::Outcome::Stopped &&
              r.outcome != account::purchase::Outcome::Unknown)
            noteError(s, QStringLiteral("purchase outcome %1").arg(int(r.outcome)));
        }
      }
    } catch (const DbError& e) {
      served = false;
      // buy() throws only once the purchase is known not to be stored: the user is told so.
      if (!buying.isEmpty()) tell(s, buying, Told::Failed);
      noteError(s, e.description());
    }
    if (served) {
      ++s.served;
      mine.push_back(float(took.nsecsElapsed() / 1e6));
      longestGap = std::max(longestGap, s.clock.elapsed() - lastServed);
      lastServed = s.clock.elapsed();
    } else {
      ++s.failed;
    }
    due += 1000;
  }
  longestGap = std::max(longestGap, s.endMs - lastServed);
  // A purchase still unknown at the end is looked up (bounded) before the money is counted.
  for (int attempt = 0; unsettled && attempt < 20; ++attempt) {
    stop.clear();
    try {
      if (!settle(s, db, unsettled)) QThread::msleep(500);
    } catch (const DbError& e) {
      noteError(s, e.description());
      QThread::msleep(500);
    }
  }
  if (unsettled) noteError(s, QStringLiteral("a purchase's outcome stayed unknown"));
  // As the client's end does: the session ends on the server (bounded; it expires otherwise).
  stop.clear();
  db.endSession();
  QMutexLocker l(&s.lock);
  s.latency.insert(s.latency.end(), mine.begin(), mine.end());
  // One operation a second: a gap beyond that second is time the client was not served.
  s.outage.push_back(float(std::max<qint64>(0, longestGap - 1000)));
}

}  // namespace

RunFigures runClients(const std::function<QString(int)>& adoOf, int clients, int seconds,
                      const QDate& today, int postmaster, Fault* fault,
                      const std::function<QString(int)>& bootstrapOf) {
  Shared s;
  s.adoOf = adoOf;
  s.bootstrapOf = bootstrapOf;
  s.today = today;
  s.clock.start();
  std::vector<std::unique_ptr<QThread>> threads;
  threads.reserve(clients);
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back(QThread::create([&s, i] { client(s, i); }));
    threads.back()->setStackSize(512 * 1024);
    threads.back()->start();
  }
  // Every client connects first (bounded), then all start together.
  QElapsedTimer connecting;
  connecting.start();
  while (s.ready.load() < clients && connecting.elapsed() < 300000) QThread::msleep(50);
  s.startMs = s.clock.elapsed() + 500;
  s.endMs = s.startMs + qint64(seconds) * 1000;
  {
    QMutexLocker l(&s.goLock);
    s.go = true;
    s.started.wakeAll();
  }
  RunFigures f;
  int second = 0;
  while (s.clock.elapsed() < s.endMs) {
    f.peakServerMiB = std::max(f.peakServerMiB, serverMemoryMiB(postmaster));
    if (fault && s.clock.elapsed() >= s.startMs) fault->at(second++);
    QThread::msleep(1000);
  }
  for (auto& t : threads) t->wait(60000);
  f.clients = clients;
  f.connected = s.connected;
  f.seconds = seconds;
  f.offered = s.offered;
  f.served = s.served;
  f.errors = s.errors;
  f.failed = s.failed;
  f.outageMs = std::move(s.outage);
  f.purchases = s.purchases;
  f.latencyMs = std::move(s.latency);
  f.firstError = s.firstError;
  f.told = std::move(s.told);
  return f;
}

}  // namespace scalebench
