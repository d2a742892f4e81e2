#pragma once

// How long one statement may run and how long it may wait for a row another connection holds.
// PostgreSQL gets them as the client role's settings (and SET LOCAL inside a transaction), ODBC as
// the statement's query time-out, SQLite as its busy time-out.
namespace database::timeouts {

inline constexpr int kStatementSeconds = 30;
inline constexpr int kLockSeconds = 5;
// How long opening a PostgreSQL connection may take to log in, per address: a pooler that has not
// taken the login by then (hung, or not answering) is left for the next one in the list.
inline constexpr int kConnectSeconds = 5;
// A money transaction waits this long for a row another holds, then fails with the server's
// reason: a row held for long (a promoter's) fails its own purchases quickly instead of holding a
// pooled server connection for the full lock bound each. Ordinary purchases queue on a promoter's
// row for milliseconds, but at 3,000 clients on two cores the longest waits reached 0.86 s
// (bench-scale.sh prints them), so 1 s failed an ordinary purchase now and then.
inline constexpr int kMoneyLockMilliseconds = 2000;
// A transaction left idle this long is ended by the server (the client role's setting, and the
// server's configuration) and by the pooler (its idle_transaction_timeout, which a client cannot
// lift): it would hold a pooled server connection and its row locks from everyone else.
inline constexpr int kIdleInTransactionSeconds = 10;
// The oldest a client role's transaction may grow, busy or not: a watchdog on the server's side
// ends it (the deployment's, not the client's, so no SET lifts it). PostgreSQL 15 has no
// transaction time-out of its own.
inline constexpr int kTransactionSeconds = 15;

}  // namespace database::timeouts
