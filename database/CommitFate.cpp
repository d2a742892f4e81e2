#include "database/CommitFate.h"

#include <QElapsedTimer>

#include "common/Wait.h"
#include "database/ServiceDatabase.h"

namespace database::commitfate {

Fate ask(ServiceDatabase& db, const QString& serverTransaction,
         const std::function<Fate()>& byContent) {
  if (serverTransaction.isEmpty()) return byContent();
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    switch (db.transactionState(serverTransaction)) {
      case ServiceDatabase::TransactionState::Committed:
        return Fate::Stored;
      case ServiceDatabase::TransactionState::Aborted:
        return Fate::NotStored;
      case ServiceDatabase::TransactionState::Unreachable:
        return Fate::Unknown;
      case ServiceDatabase::TransactionState::Forgotten:
        return byContent();
      case ServiceDatabase::TransactionState::InProgress:
        if (clock.elapsed() >= kRunningBoundMs) return Fate::Unknown;
        if (common::wait::pause(kAskEveryMs, db.stopFlag()) != common::wait::Result::Done)
          return Fate::Unknown;
        break;
    }
  }
}

Fate byRow(ServiceDatabase& db, const Statement& lookup) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (!db.query(db.rsmain, lookup)) return Fate::Unknown;
      const bool found = db.rsmain.recordCount() > 0;
      db.rsmain.close();
      return found ? Fate::Stored : Fate::NotStored;
    } catch (const DbError&) {
      if (db.rsmain.isOpen()) db.rsmain.close();
      db.close();
    }
  }
  return Fate::Unknown;
}

}  // namespace database::commitfate
