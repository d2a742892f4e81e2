#pragma once

#include <QString>
#include <functional>

#include "common/StopFlag.h"
#include "database/ConnectionString.h"
#include "database/DbError.h"
#include "database/HostLookup.h"
#include "database/PostgresExecution.h"
#include "database/Recordset.h"
#include "database/Statement.h"
#include "database/Timeouts.h"

// The shared database objects of the client: the one connection (conn), the four recordsets and
// the stop flag.
//
// The query pattern a handler runs, with its own try/catch around it:
//   if (!db.query(db.rslist, Statement("select ... where lid=:id").bind("id", id))) return;
//   // false: the connection attempt failed and has reported; leave without a message.
//   // A database error throws DbError; the handler shows its prefix + e.description().
class ServiceDatabase {
 public:
  explicit ServiceDatabase(StopFlag& stop);
  ~ServiceDatabase();
  ServiceDatabase(const ServiceDatabase&) = delete;
  ServiceDatabase& operator=(const ServiceDatabase&) = delete;

  // Creates the connection object and the recordsets; opens nothing.
  void InitDatabaseObjects();

  // The bootstrap that opens the connection when a query finds it closed (lconnrun).
  void setConnector(std::function<void()> connector) { connector_ = std::move(connector); }
  // How a server's host name is looked up (database/HostLookup.h); the system's resolver unless
  // set.
  void setHostResolver(database::hostlookup::Resolver resolver) {
    hostResolver_ = std::move(resolver);
  }

  // Opens conn with the ADO-style connection string the bootstrap chose. Throws DbError with
  // the driver's description when the provider is unknown or the open fails.
  void open(const QString& adoConnectionString);
  void close();
  bool isOpen() const;
  // The port of the open connection (the pooler's, where several are listed); -1 when closed.
  int connectedPort() const;
  // The account signing in (its login name). When the connection string lists several poolers
  // (database/PoolerChoice.h) the connection goes to this account's own, so a user keeps his
  // pooler; a connection open on another is closed, and the next query connects again.
  void setAccount(const QString& account);
  Dialect dialect() const { return dialect_; }
  // The guarded deployment: each statement runs as its function call with the session token
  // that the sign-in gave (database/GuardedApi.h).
  bool guarded() const { return guarded_; }
  bool hasSession() const { return !sessionToken_.isEmpty(); }
  // Ends the guarded session on the server (重新登录, the program's end); nothing otherwise.
  void endSession();

  // Runs the bootstrap when conn is closed; callers look at the stop flag.
  void EnsureConnected();

  // One way to read, one way to write. query() reads: when connectFirst and conn is closed,
  // connects; returns false when the stop flag is then set; closes the recordset if open and opens
  // it on the statement. A debug build refuses a write (Statement::isWrite) with DbError, so that
  // no write takes this path.
  bool query(Recordset& rs, const Statement& statement, bool connectFirst = true);

  // execute() writes: the same pattern on rsmain (closed afterwards); returns the number of rows
  // the statement changed, 0 when the stop flag is set by the connection attempt. Throws DbError.
  int execute(const Statement& statement, bool connectFirst = true);

  // Transactions on conn (for steps that must stand or fall together). lockMilliseconds bounds
  // each wait for a row another transaction holds (PostgreSQL and SQL Server; 0: the usual
  // bound; database/TransactionBounds.h). On PostgreSQL
  // a statement that fails inside one (a stop, a time-out) fails the whole transaction: commit()
  // then rolls back and throws. A commit whose answer did not come leaves the outcome unknown; a
  // connection that was lost on the way is closed, so the next query reconnects.
  void beginTransaction(int lockMilliseconds = 0);
  void commit();
  void rollback();

  // PostgreSQL: the open transaction's id (txid_current()) with the server's timeline
  // ("id@timeline"), asked just before its COMMIT, so that a commit whose answer is lost can be
  // looked up by it, also after a failover. Empty on the other backends.
  QString transactionId();
  // The fate of a transaction by its id, asked on the server (txid_status), reconnecting first
  // when the connection is closed. Unreachable: no connection or no answer; Forgotten: the server
  // keeps no status for an id that old, or a promotion since has made the id another's.
  enum class TransactionState { Committed, Aborted, InProgress, Unreachable, Forgotten };
  TransactionState transactionState(const QString& transactionId);

  StopFlag& stopFlag() { return stop_; }
  QString connectionName() const { return connectionName_; }

  Recordset rsmain;
  Recordset rslist;
  Recordset rsad;
  Recordset rswork;

 private:
  void openPostgresConnection(ConnectionTarget target);
  // The addresses of a server's name, waited for as watch says (its stop flag and bound); none
  // with reason set (watch.ended set when the wait ended first).
  QStringList lookUpHost(const QString& host, database::pgexec::Watch& watch, QString* reason);
  void openRecordset(Recordset& rs, const Statement& statement, int* affected);
  void openPostgres(Recordset& rs, const Statement& statement, int* affected);
  void openGuarded(Recordset& rs, const Statement& statement, int* affected);
  // One statement on the PostgreSQL connection, waited for on the event loop; stoppable: the stop
  // button cancels it. Throws DbError.
  // simple: fixed text without parameters or rows (BEGIN, SET LOCAL …, COMMIT), sent as a plain
  // query.
  database::pgexec::Outcome runPostgres(const QString& sql, const QVariantList& parameters,
                                        bool stoppable, bool simple = false);

  // Runs what a transaction's bounds leave on the session once it has ended (SQL Server).
  void undoTransactionBounds();

  // How long the client waits for one statement: the server's own bound, then a margin.
  static constexpr int kWaitBoundMs = (database::timeouts::kStatementSeconds + 5) * 1000;

  StopFlag& stop_;
  std::function<void()> connector_;
  database::hostlookup::Resolver hostResolver_;
  QString connectionName_;
  Dialect dialect_ = Dialect::SqlServer;
  bool initialised_ = false;
  bool guarded_ = false;
  QString sessionToken_;
  QString account_;
  QString undoAtEnd_;      // txbounds::atEnd of the open transaction
  int addressCount_ = 0;   // addresses the open connection string lists
  int addressIndex_ = 0;   // the one it went to
  int avoidAddress_ = -1;  // the one that failed an operation: tried last until it serves again
  void* pg_ = nullptr;     // the PostgreSQL connection (libpq's), opened by the client itself
  bool running_ = false;
  bool inTransaction_ = false;
  bool transactionFailed_ = false;
};
