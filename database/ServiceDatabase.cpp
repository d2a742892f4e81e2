#include "database/ServiceDatabase.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QThread>

#include <sql.h>
#include <sqlext.h>

#include "common/Logging.h"
#include "common/Wait.h"
#include "database/GuardedApi.h"
#include "database/PoolerChoice.h"
#include "database/PostgresExecution.h"
#include "database/Timeouts.h"
#include "database/TransactionBounds.h"

namespace {

// The statement's own text (placeholders, never the values) and the reason. The reason is the
// server's and may quote a value back (a rejected number, a duplicate key): every bound value
// long enough to be told apart is masked in it first.
void logFailedStatement(const Statement& statement, const DbError& error) {
  QString reason = error.description();
  for (const auto& value : statement.values()) {
    const QString text = value.second.toString();
    if (text.size() >= 3) reason.replace(text, QStringLiteral("<value>"));
  }
  qCWarning(lcDatabase).noquote() << "statement failed:" << statement.sql().simplified() << "--"
                                  << reason;
}

QString nextConnectionName() {
  static QAtomicInt counter;
  return QStringLiteral("seo_conn_%1").arg(counter.fetchAndAddRelaxed(1));
}

// SQLite's answer while another connection holds the lock it needs (SQLITE_BUSY, SQLITE_LOCKED).
bool isSqliteBusy(const QSqlError& error) {
  const QString code = error.nativeErrorCode();
  return code == QLatin1String("5") || code == QLatin1String("6") ||
         error.databaseText().contains(QLatin1String("database is locked"), Qt::CaseInsensitive);
}

// How often a locked SQLite database is tried again.
constexpr int kSqliteBusyRetryMs = 10;

QString describe(const QSqlError& error) {
  QString text = error.databaseText().trimmed();
  const QString driver = error.driverText().trimmed();
  if (text.isEmpty()) return driver;
  if (!driver.isEmpty() && !text.contains(driver)) text = driver + QLatin1Char(' ') + text;
  return text;
}

// The query time-out on the ODBC driver's statement handle, set between prepare and exec.
void setOdbcQueryTimeout(const QSqlQuery& q) {
  const QVariant handle = q.result() ? q.result()->handle() : QVariant();
  // Qt's ODBC driver hands its SQLHANDLE out as a pointer value.
  if (!handle.isValid() ||
      (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && qstrcmp(handle.typeName(), "void*") != 0))
    return;
  SQLHANDLE statement = *static_cast<const SQLHANDLE*>(handle.constData());
  if (!statement) return;
  SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                 reinterpret_cast<SQLPOINTER>(SQLULEN(database::timeouts::kStatementSeconds)), 0);
}

// The libpq connection options Qt's driver builds from the same target.
QString libpqOptions(const ConnectionTarget& t) {
  auto quoted = [](QString v) -> QString {
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
  };
  QStringList parts;
  if (!t.host.isEmpty()) parts << QStringLiteral("host=") + quoted(t.host);
  if (!t.databaseName.isEmpty()) parts << QStringLiteral("dbname=") + quoted(t.databaseName);
  if (!t.user.isEmpty()) parts << QStringLiteral("user=") + quoted(t.user);
  if (!t.password.isEmpty()) parts << QStringLiteral("password=") + quoted(t.password);
  if (t.port > 0) parts << QStringLiteral("port=%1").arg(t.port);
  if (!t.connectOptions.isEmpty())
    parts << QString(t.connectOptions).replace(QLatin1Char(';'), QLatin1Char(' '));
  return parts.join(QLatin1Char(' '));
}

// libpq connects to the addresses given, in order, and keeps the name for what it checks by name
// (the password file, a certificate): the name stands once for each address.
QString withAddresses(ConnectionTarget t, const QStringList& addresses) {
  QStringList hosts;
  for (qsizetype i = 0; i < addresses.size(); ++i) hosts << t.host;
  t.host = hosts.join(QLatin1Char(','));
  return libpqOptions(t) + QStringLiteral(" hostaddr='%1'").arg(addresses.join(QLatin1Char(',')));
}

// Runs attempt until it does not meet a locked SQLite database, trying again from the wait loop
// (the window paints, the stop flag ends it) for at most the lock bound. Gives the last error
// (none when it worked); a stop gives the stopped text.
QString retryWhileBusy(StopFlag& stop, const std::function<QSqlError()>& attempt) {
  QElapsedTimer clock;
  clock.start();
  const unsigned long long stopsBefore = stop.sets();
  for (;;) {
    const QSqlError error = attempt();
    if (!error.isValid()) return {};
    if (!isSqliteBusy(error) || clock.elapsed() >= database::timeouts::kLockSeconds * 1000)
      return describe(error);
    // The stop button pressed during this wait ends it, not a stop left from an earlier one.
    bool quitting = false;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
      common::wait::Loop loop;
      quitting = loop.run(
                     nullptr, kSqliteBusyRetryMs, [&] { return stop.sets() != stopsBefore; },
                     kSqliteBusyRetryMs) == common::wait::Result::Stopped;
    } else {
      QThread::msleep(kSqliteBusyRetryMs);
    }
    if (quitting || stop.sets() != stopsBefore) return database::pgexec::stoppedText();
  }
}

// The server went away under the statement (shut down, crashed, or now a standby that takes no
// writes): as after a restart, this connection is done with and the next query reconnects, to
// whichever node is primary by then.
bool serverWentAway(const DbError& error) {
  static const QStringList states{QStringLiteral("(57P01)"), QStringLiteral("(57P02)"),
                                  QStringLiteral("(57P03)"), QStringLiteral("(25006)"),
                                  QStringLiteral("(08")};
  for (const QString& state : states)
    if (error.description().contains(state)) return true;
  return false;
}

// The transaction id of a transaction is only its own on the timeline it was given on: a standby
// promoted after the old primary was lost hands out again the ids that never reached it.
const QString kTimelineNow = QStringLiteral("substr(pg_walfile_name(pg_current_wal_lsn()), 1, 8)");

}  // namespace

ServiceDatabase::ServiceDatabase(StopFlag& stop) : stop_(stop) {}

ServiceDatabase::~ServiceDatabase() {
  if (connectionName_.isEmpty()) return;
  close();
  QSqlDatabase::removeDatabase(connectionName_);
}

void ServiceDatabase::InitDatabaseObjects() {
  if (initialised_) return;
  connectionName_ = nextConnectionName();
  rsmain.close();
  rslist.close();
  rsad.close();
  rswork.close();
  initialised_ = true;
}

void ServiceDatabase::open(const QString& adoConnectionString) {
  InitDatabaseObjects();
  QString error;
  auto target = connectionTargetFor(adoConnectionString, &error);
  if (!target) throw DbError(error);
  close();
  QSqlDatabase::removeDatabase(connectionName_);
  if (addressCount_ != int(target->addresses.size())) avoidAddress_ = -1;
  addressCount_ = int(target->addresses.size());
  addressIndex_ = 0;
  if (target->dialect == Dialect::PostgreSql) {
    openPostgresConnection(*target);
    return;
  }
  QSqlDatabase db = QSqlDatabase::addDatabase(target->driver, connectionName_);
  if (!db.isValid()) throw DbError(QStringLiteral("未找到数据库驱动 %1").arg(target->driver));
  db.setDatabaseName(target->databaseName);
  if (!target->host.isEmpty()) db.setHostName(target->host);
  if (target->port > 0) db.setPort(target->port);
  if (!target->user.isEmpty()) db.setUserName(target->user);
  if (!target->password.isEmpty()) db.setPassword(target->password);
  db.setConnectOptions(target->connectOptions);
  if (!db.open()) throw DbError(describe(db.lastError()));
  dialect_ = target->dialect;
  guarded_ = target->guarded;
}

void ServiceDatabase::openPostgresConnection(ConnectionTarget target) {
  // Opened by the client itself, without blocking: the window keeps painting, the stop button ends
  // the login, and a pooler that takes no login within the bound (hung, or full to its backlog) is
  // left for the next. Several poolers: the account's own first, one that failed this client's
  // last operation last. One that took the login speaks for the server behind all of them.
  QList<int> order = poolerchoice::addressOrder(account_, addressCount_);
  if (order.removeOne(avoidAddress_)) order.append(avoidAddress_);
  QString reason;
  for (const int i : order) {
    target.host = target.addresses.at(i).host;
    target.port = target.addresses.at(i).port;
    database::pgexec::Watch watch;
    watch.stop = &stop_;
    watch.boundMs = database::timeouts::kConnectSeconds * 1000;
    addressIndex_ = i;
    QString options = libpqOptions(target);
    // One bound for the name's lookup and the login together.
    QElapsedTimer clock;
    clock.start();
    if (database::hostlookup::needsLookup(target.host)) {
      const QStringList found = lookUpHost(target.host, watch, &reason);
      if (watch.ended == database::pgexec::Watch::Ended::Stopped) throw DbError(reason);
      if (found.isEmpty()) {
        qCWarning(lcDatabase).noquote() << "address" << i + 1 << "of" << addressCount_ << reason;
        continue;
      }
      options = withAddresses(target, found);
      watch.boundMs = int(qMax<qint64>(0, watch.boundMs - clock.elapsed()));
    }
    void* conn = database::pgexec::connect(options + QStringLiteral(" client_encoding=UTF8"), watch,
                                           &reason);
    if (watch.ended == database::pgexec::Watch::Ended::Stopped) throw DbError(reason);
    if (!conn) {
      if (addressCount_ > 1)
        qCWarning(lcDatabase).noquote()
            << "pooler" << i + 1 << "of" << addressCount_ << "did not take the login:" << reason;
      continue;
    }
    pg_ = conn;
    dialect_ = Dialect::PostgreSql;
    guarded_ = target.guarded;
    // A pooler accepts a login before it has a server connection to give; a full or cut-off one
    // only shows on first use. Use it once here so that reads as a failed open, with the pooler's
    // or the server's reason.
    try {
      runPostgres(QStringLiteral("select 1"), {}, true);
      // Dates come back as the client reads them (ISO), whatever the server's default.
      if (!database::pgexec::dateStyleIsIso(pg_))
        runPostgres(QStringLiteral("SET DATESTYLE TO 'ISO'"), {}, true, true);
    } catch (const DbError&) {
      close();
      throw;
    }
    if (avoidAddress_ == i) avoidAddress_ = -1;
    return;
  }
  throw DbError(reason);
}

QStringList ServiceDatabase::lookUpHost(const QString& host, database::pgexec::Watch& watch,
                                        QString* reason) {
  database::hostlookup::Ended ended = database::hostlookup::Ended::Done;
  const QStringList found =
      database::hostlookup::resolve(host, hostResolver_, watch.stop, watch.boundMs, &ended);
  switch (ended) {
    case database::hostlookup::Ended::Stopped:
      watch.ended = database::pgexec::Watch::Ended::Stopped;
      *reason = database::pgexec::stoppedText();
      break;
    case database::hostlookup::Ended::TimedOut:
      watch.ended = database::pgexec::Watch::Ended::TimedOut;
      *reason = database::pgexec::timedOutText();
      break;
    case database::hostlookup::Ended::Done:
      if (found.isEmpty()) *reason = QStringLiteral("无法解析服务器地址 %1").arg(host);
      break;
  }
  return found;
}

void ServiceDatabase::close() {
  inTransaction_ = false;
  transactionFailed_ = false;
  undoAtEnd_.clear();  // a new session starts with the server's defaults
  if (pg_) {
    database::pgexec::finish(pg_);
    pg_ = nullptr;
  }
  if (connectionName_.isEmpty() || !QSqlDatabase::contains(connectionName_)) return;
  QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
  if (db.isOpen()) db.close();
}

void ServiceDatabase::setAccount(const QString& account) {
  account_ = account;
  // A connection that went elsewhere because the account's own pooler failed stays there.
  if (addressCount_ > 1 && avoidAddress_ < 0 && !inTransaction_ && isOpen() &&
      addressIndex_ != poolerchoice::addressFor(account_, addressCount_))
    close();
}

bool ServiceDatabase::isOpen() const {
  if (pg_) return true;
  if (connectionName_.isEmpty() || !QSqlDatabase::contains(connectionName_)) return false;
  return QSqlDatabase::database(connectionName_, false).isOpen();
}

void ServiceDatabase::EnsureConnected() {
  if (isOpen()) return;
  if (connector_) {
    connector_();
  } else {
    stop_.set();
  }
}

bool ServiceDatabase::query(Recordset& rs, const Statement& statement, bool connectFirst) {
#ifndef QT_NO_DEBUG
  if (statement.isWrite()) {
    throw DbError(QStringLiteral("query() reads only; this write goes through execute(): ") +
                  statement.sql());
  }
#endif
  if (connectFirst && !isOpen()) {
    EnsureConnected();
    if (stop_.isSet()) return false;
  }
  if (rs.isOpen()) rs.close();
  openRecordset(rs, statement, nullptr);
  return true;
}

int ServiceDatabase::execute(const Statement& statement, bool connectFirst) {
  if (connectFirst && !isOpen()) {
    EnsureConnected();
    if (stop_.isSet()) return 0;
  }
  if (rsmain.isOpen()) rsmain.close();
  int affected = 0;
  openRecordset(rsmain, statement, &affected);
  rsmain.close();
  return affected;
}

void ServiceDatabase::openRecordset(Recordset& rs, const Statement& statement, int* affected) {
  try {
    if (!isOpen()) throw DbError(QStringLiteral("对象关闭时，不允许操作。"));
    if (dialect_ == Dialect::PostgreSql) {
      if (guarded_)
        openGuarded(rs, statement, affected);
      else
        openPostgres(rs, statement, affected);
      return;
    }
    QSqlQuery q(QSqlDatabase::database(connectionName_, false));
    q.setForwardOnly(true);
    const QString failed = retryWhileBusy(stop_, [&] {
      if (!q.prepare(statement.render(dialect_))) return q.lastError();
      if (dialect_ == Dialect::SqlServer) setOdbcQueryTimeout(q);
      for (const auto& v : statement.values()) q.bindValue(QLatin1Char(':') + v.first, v.second);
      return q.exec() ? QSqlError() : q.lastError();
    });
    if (!failed.isEmpty()) throw DbError(failed);
    if (affected) *affected = q.numRowsAffected();
    if (!q.isSelect()) return;
    const QSqlRecord record = q.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i) columns << record.fieldName(i);
    QList<QVector<QVariant>> rows;
    while (q.next()) {
      QVector<QVariant> row(record.count());
      for (int i = 0; i < record.count(); ++i) row[i] = q.value(i);
      rows.append(std::move(row));
    }
    if (q.lastError().isValid()) throw DbError(describe(q.lastError()));
    rs.fill(std::move(columns), std::move(rows));
  } catch (const DbError& e) {
    logFailedStatement(statement, e);
    throw;
  }
}

void ServiceDatabase::openPostgres(Recordset& rs, const Statement& statement, int* affected) {
  QVariantList parameters;
  const QString sql = statement.renderNumbered(dialect_, &parameters);
  database::pgexec::Outcome outcome = runPostgres(sql, parameters, true);
  if (affected) *affected = outcome.affected;
  if (outcome.returnsRows) rs.fill(std::move(outcome.columns), std::move(outcome.rows));
}

void ServiceDatabase::openGuarded(Recordset& rs, const Statement& statement, int* affected) {
  QVariantList parameters;
  const QString call = statement.renderCall(
      sessionToken_.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(sessionToken_),
      &parameters);
  if (call.isEmpty()) throw DbError(QStringLiteral("此操作在受保护的服务中不可用"));
  database::pgexec::Outcome outcome = runPostgres(call, parameters, true);
  if (!statement.givesRows()) {
    const bool one = outcome.rows.size() == 1 && !outcome.rows.first().isEmpty();
    if (affected) *affected = one ? outcome.rows.first().first().toInt() : 0;
    return;
  }
  // A sign-in gives its session's token beside the account's row; it stays here.
  const qsizetype tokenColumn =
      outcome.columns.indexOf(QLatin1String(database::guarded::kSessionColumn));
  if (tokenColumn >= 0) {
    if (!outcome.rows.isEmpty()) sessionToken_ = outcome.rows.first().at(tokenColumn).toString();
    outcome.columns.removeAt(tokenColumn);
    for (auto& row : outcome.rows) row.removeAt(tokenColumn);
  }
  if (affected) *affected = int(outcome.rows.size());
  rs.fill(std::move(outcome.columns), std::move(outcome.rows));
}

void ServiceDatabase::endSession() {
  if (!guarded_ || sessionToken_.isEmpty()) return;
  const QString token = sessionToken_;
  sessionToken_.clear();
  if (!isOpen()) return;
  try {
    runPostgres(QStringLiteral("select seo_api.sign_out(p_token => $1)"), {token}, false);
  } catch (const DbError&) {
    // The session expires on the server by itself.
  }
}

database::pgexec::Outcome ServiceDatabase::runPostgres(const QString& sql,
                                                       const QVariantList& parameters,
                                                       bool stoppable, bool simple) {
  void* conn = pg_;
  if (!conn) throw DbError(QStringLiteral("对象关闭时，不允许操作。"));
  // The wait serves the window's events: a handler that starts meanwhile finds the connection
  // still answering one statement.
  if (running_) throw DbError(QStringLiteral("上一个数据库操作尚未结束，请稍后重试"));
  running_ = true;
  database::pgexec::Watch watch;
  watch.stop = stoppable ? &stop_ : nullptr;
  watch.boundMs = kWaitBoundMs;
  try {
    database::pgexec::Outcome outcome;
    if (simple)
      database::pgexec::command(conn, sql, watch);
    else
      outcome = database::pgexec::run(conn, sql, parameters, watch);
    running_ = false;
    return outcome;
  } catch (const DbError& e) {
    running_ = false;
    // The server aborts the transaction at the first failed statement: nothing of it can commit.
    if (inTransaction_) transactionFailed_ = true;
    // A connection the server or the pooler has dropped, or one whose cancelled statement never
    // answered, is closed here, so the next query reconnects through the bootstrap instead of
    // failing for ever.
    if (watch.abandoned || database::pgexec::isBroken(conn) || serverWentAway(e)) {
      // One that stopped answering (or went away) is not the first one tried again.
      if (addressCount_ > 1) avoidAddress_ = addressIndex_;
      inTransaction_ = false;
      close();
    }
    throw;
  }
}

void ServiceDatabase::beginTransaction(int lockMilliseconds) {
  if (dialect_ == Dialect::Sqlite) {
    // A deferred transaction that reads first cannot wait for a writer when it comes to write:
    // SQLite answers "database is locked" at once. Taking the write lock at the start makes the
    // second buyer wait (busy time-out) instead of failing.
    QSqlQuery begin(QSqlDatabase::database(connectionName_, false));
    const QString failed = retryWhileBusy(stop_, [&] {
      return begin.exec(QStringLiteral("BEGIN IMMEDIATE")) ? QSqlError() : begin.lastError();
    });
    if (!failed.isEmpty()) throw DbError(failed);
    return;
  }
  if (dialect_ != Dialect::PostgreSql) {
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.transaction()) throw DbError(describe(db.lastError()));
    const QString bound = txbounds::atBegin(dialect_, lockMilliseconds);
    if (!bound.isEmpty()) {
      QSqlQuery q(db);
      if (!q.exec(bound)) {
        const QString why = describe(q.lastError());
        db.rollback();
        throw DbError(why);
      }
      undoAtEnd_ = txbounds::atEnd(dialect_, lockMilliseconds);
    }
    return;
  }
  // The bounds hold for this transaction only: behind a pooler a session SET would stay on the
  // server connection and reach other clients.
  runPostgres(QStringLiteral("BEGIN"), {}, true, true);
  inTransaction_ = true;
  transactionFailed_ = false;
  try {
    runPostgres(txbounds::atBegin(dialect_, lockMilliseconds), {}, true, true);
  } catch (const DbError&) {
    rollback();
    throw;
  }
}

void ServiceDatabase::commit() {
  if (dialect_ != Dialect::PostgreSql) {
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    // SQLite's commit may meet readers still holding the file: tried again, as any statement.
    const QString why =
        retryWhileBusy(stop_, [&] { return db.commit() ? QSqlError() : db.lastError(); });
    const bool committed = why.isEmpty();
    undoTransactionBounds();
    if (!committed) throw DbError(why);
    return;
  }
  if (!inTransaction_) throw DbError(QStringLiteral("没有进行中的事务"));
  if (transactionFailed_) {
    // The server answers COMMIT of a failed transaction with a rollback; say so.
    rollback();
    throw DbError(QStringLiteral("事务中的语句失败，整个事务已回滚"));
  }
  // Not stoppable: a cancelled COMMIT leaves its outcome unknown. Only the bound ends it.
  try {
    runPostgres(QStringLiteral("COMMIT"), {}, false, true);
  } catch (const DbError&) {
    inTransaction_ = false;
    throw;
  }
  inTransaction_ = false;
}

void ServiceDatabase::rollback() {
  if (dialect_ != Dialect::PostgreSql) {
    QSqlDatabase::database(connectionName_, false).rollback();
    undoTransactionBounds();
    return;
  }
  if (!inTransaction_) return;
  inTransaction_ = false;
  transactionFailed_ = false;
  try {
    runPostgres(QStringLiteral("ROLLBACK"), {}, false, true);
  } catch (const DbError&) {
    // A lost connection has rolled the transaction back on the server already.
  }
}

int ServiceDatabase::connectedPort() const {
  if (pg_) return database::pgexec::portOf(pg_);
  if (connectionName_.isEmpty() || !QSqlDatabase::contains(connectionName_)) return -1;
  return QSqlDatabase::database(connectionName_, false).port();
}

QString ServiceDatabase::transactionId() {
  if (dialect_ != Dialect::PostgreSql || !inTransaction_) return {};
  const database::pgexec::Outcome outcome = runPostgres(
      QStringLiteral("select txid_current()::text || '@' || ") + kTimelineNow, {}, true);
  if (outcome.rows.size() != 1 || outcome.rows.first().isEmpty())
    throw DbError(QStringLiteral("无法取得事务编号"));
  return outcome.rows.first().first().toString();
}

ServiceDatabase::TransactionState ServiceDatabase::transactionState(const QString& transactionId) {
  if (dialect_ != Dialect::PostgreSql || transactionId.isEmpty())
    return TransactionState::Forgotten;
  // Twice: a connection that only looked alive fails the first look and is closed by it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!isOpen()) {
      EnsureConnected();
      if (stop_.isSet() || !isOpen()) return TransactionState::Unreachable;
    }
    try {
      // "id@timeline": asked only where the timeline is still the same, an id from before a
      // promotion is forgotten (then the caller looks for what the transaction wrote, which is
      // sound: the lost primary can no longer commit it). A bare id: as it is.
      const QString id = transactionId.section(QLatin1Char('@'), 0, 0);
      const QString timeline = transactionId.section(QLatin1Char('@'), 1, 1);
      const database::pgexec::Outcome outcome =
          timeline.isEmpty()
              ? runPostgres(QStringLiteral("select txid_status($1::bigint)"), {id}, true)
              : runPostgres(QStringLiteral("select case when %1 = $2 then txid_status($1::bigint) "
                                           "else 'other timeline' end")
                                .arg(kTimelineNow),
                            {id, timeline}, true);
      const QString state =
          outcome.rows.isEmpty() ? QString() : outcome.rows.first().value(0).toString();
      if (state == QLatin1String("committed")) return TransactionState::Committed;
      if (state == QLatin1String("aborted")) return TransactionState::Aborted;
      if (state == QLatin1String("in progress")) return TransactionState::InProgress;
      return TransactionState::Forgotten;
    } catch (const DbError& e) {
      qCWarning(lcDatabase).noquote() << "transaction status not read:" << e.description();
      if (isOpen()) return TransactionState::Unreachable;  // it stands, but did not answer
    }
  }
  return TransactionState::Unreachable;
}

void ServiceDatabase::undoTransactionBounds() {
  if (undoAtEnd_.isEmpty()) return;
  QSqlQuery q(QSqlDatabase::database(connectionName_, false));
  if (!q.exec(undoAtEnd_))
    qCWarning(lcDatabase).noquote()
        << "could not undo a transaction's bound:" << describe(q.lastError());
  undoAtEnd_.clear();
}
