#pragma once

#include <QString>

#include "database/Dialect.h"

// The statements that bound a transaction's waits on each backend: run right after it begins,
// and (where the setting outlives the transaction) the one that undoes them after it ends. Empty:
// nothing to run.
namespace txbounds {

// lockMilliseconds: the wait for a row another transaction holds; 0 the usual bound.
// PostgreSQL: SET LOCAL, both bounds (they end with the transaction, so nothing stays on a pooled
// server connection). SQL Server: SET LOCK_TIMEOUT for a transaction with a bound of its own (the
// others keep the ODBC query time-out, which bounds a lock wait too). SQLite: its busy time-out.
QString atBegin(Dialect dialect, int lockMilliseconds);

// SQL Server keeps SET LOCK_TIMEOUT for the session: back to the server's default (wait, bounded by
// the query time-out) once a transaction that set it has ended.
QString atEnd(Dialect dialect, int lockMilliseconds);

}  // namespace txbounds
