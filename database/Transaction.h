#pragma once

#include "database/ServiceDatabase.h"

// A transaction on the service database for steps that must stand or fall together: begun on
// construction, rolled back when it leaves scope without commit() (an early return or a throw).
class Transaction {
 public:
  explicit Transaction(ServiceDatabase& db) : db_(db) { db_.beginTransaction(); }
  // With its own bound on waiting for a row another transaction holds (PostgreSQL).
  Transaction(ServiceDatabase& db, int lockMilliseconds) : db_(db) {
    db_.beginTransaction(lockMilliseconds);
  }
  ~Transaction() {
    if (!committed_) db_.rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Throws DbError; the destructor then rolls back.
  void commit() {
    db_.commit();
    committed_ = true;
  }

 private:
  ServiceDatabase& db_;
  bool committed_ = false;
};
