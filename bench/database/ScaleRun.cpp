#include "bench/database/ScaleRun.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <memory>

#include "account/KeywordPurchase.h"
#include "bench/database/ScaleDatabase.h"
#include "database/ServiceDatabase.h"
#include "mainwindow/KeywordStatements.h"

namespace scalebench {
namespace {

struct Shared {
  QString ado;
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
  std::atomic<qint64> offered{0}, served{0}, errors{0}, purchases{0};
  QMutex lock;
  std::vector<float> latency;
  QString firstError;
};

void noteError(Shared& s, const QString& text) {
  ++s.errors;
  QMutexLocker l(&s.lock);
  if (s.firstError.isEmpty()) s.firstError = text;
}

void client(Shared& s, int index) {
  const QString code = QStringLiteral("c%1").arg(index);
  StopFlag stop;
  ServiceDatabase db(stop);
  std::vector<float> mine;
  bool open = false;
  s.signingIn.acquire();
  try {
    db.open(s.ado);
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
    try {
      if (kind < 3) {
        db.query(db.rswork, keywordsql::rankKeywords(code), false);
      } else if (kind < 6) {
        db.execute(keywordsql::rankSamePage(date, keyword), false);
      } else if (kind < 9) {
        db.query(db.rslist, keywordsql::listKeywords(code), false);
      } else {
        const auto r = purchase::buy(db, {code, keyword, 1, kPrice, s.today});
        if (r.outcome == purchase::Outcome::Bought)
          ++s.purchases;
        else
          noteError(s, QStringLiteral("purchase outcome %1").arg(int(r.outcome)));
      }
      ++s.served;
      mine.push_back(float(took.nsecsElapsed() / 1e6));
    } catch (const DbError& e) {
      noteError(s, e.description());
    }
    due += 1000;
  }
  QMutexLocker l(&s.lock);
  s.latency.insert(s.latency.end(), mine.begin(), mine.end());
}

}  // namespace

RunFigures runClients(const QString& ado, int clients, int seconds, const QDate& today) {
  Shared s;
  s.ado = ado;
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
  while (s.clock.elapsed() < s.endMs) {
    f.peakServerMiB = std::max(f.peakServerMiB, serverMemoryMiB());
    QThread::msleep(1000);
  }
  for (auto& t : threads) t->wait(60000);
  f.clients = clients;
  f.connected = s.connected;
  f.seconds = seconds;
  f.offered = s.offered;
  f.served = s.served;
  f.errors = s.errors;
  f.purchases = s.purchases;
  f.latencyMs = std::move(s.latency);
  f.firstError = s.firstError;
  return f;
}

}  // namespace scalebench
