#pragma once

#include <QSqlDatabase>

// A transaction on a plain Qt SQL connection (the local history file, the stand-in's seed): begun
// on construction, rolled back when it leaves scope without a successful commit(). The service
// database's own transactions go through Transaction (database/Transaction.h).
class SqlTransaction {
 public:
  explicit SqlTransaction(const QSqlDatabase& db) : db_(db), begun_(db_.transaction()) {}
  ~SqlTransaction() {
    if (begun_ && !committed_) db_.rollback();
  }
  SqlTransaction(const SqlTransaction&) = delete;
  SqlTransaction& operator=(const SqlTransaction&) = delete;

  bool begun() const { return begun_; }
  // False when the commit fails; the destructor then rolls back.
  bool commit() {
    committed_ = begun_ && db_.commit();
    return committed_;
  }

 private:
  QSqlDatabase db_;
  bool begun_ = false;
  bool committed_ = false;
};
