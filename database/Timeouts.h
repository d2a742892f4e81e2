#pragma once

// How long one statement may run and how long it may wait for a row another connection holds.
// PostgreSQL gets them as the client role's settings (and SET LOCAL inside a transaction), ODBC as
// the statement's query time-out, SQLite as its busy time-out.
namespace dbtimeouts {

inline constexpr int kStatementSeconds = 30;
inline constexpr int kLockSeconds = 5;

}  // namespace dbtimeouts
