#include "database/ServiceDatabase.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sql.h>
#include <sqlext.h>

#include "common/Logging.h"
#include "database/PostgresExecution.h"
#include "database/Timeouts.h"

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
                 reinterpret_cast<SQLPOINTER>(SQLULEN(dbtimeouts::kStatementSeconds)), 0);
}

// The libpq connection options Qt's driver builds from the same target.
QString libpqOptions(const ConnectionTarget& t) {
  auto quoted = [](QString v) {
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
  const auto target = connectionTargetFor(adoConnectionString, &error);
  if (!target) throw DbError(error);
  close();
  QSqlDatabase::removeDatabase(connectionName_);
  QSqlDatabase db = QSqlDatabase::addDatabase(target->driver, connectionName_);
  if (!db.isValid()) throw DbError(QStringLiteral("未找到数据库驱动 %1").arg(target->driver));
  db.setDatabaseName(target->databaseName);
  if (!target->host.isEmpty()) db.setHostName(target->host);
  if (target->port > 0) db.setPort(target->port);
  if (!target->user.isEmpty()) db.setUserName(target->user);
  if (!target->password.isEmpty()) db.setPassword(target->password);
  db.setConnectOptions(target->connectOptions);
  if (target->dialect == Dialect::PostgreSql) {
    // A pooler that cannot serve (server down, every server connection busy) says why on the first
    // statement; inside Qt's open that answer is lost. Ask once with a plain login first.
    const QString reason = pgexec::probe(libpqOptions(*target));
    if (!reason.isEmpty()) throw DbError(reason);
  }
  if (!db.open()) throw DbError(describe(db.lastError()));
  dialect_ = target->dialect;
  if (dialect_ == Dialect::PostgreSql) {
    // A pooler accepts a login before it has a server connection to give; a full or cut-off one
    // only shows on first use (Qt's driver may already have met it with its own settings and
    // closed the connection without a word). Use it once here so that reads as a failed open,
    // with the pooler's or the server's reason.
    try {
      void* conn = pgexec::connectionOf(db);
      if (!conn) throw DbError(pgexec::lostReason(db));
      pgexec::run(conn, QStringLiteral("select 1"), {});
    } catch (const DbError&) {
      db.close();
      throw;
    }
  }
}

void ServiceDatabase::close() {
  if (connectionName_.isEmpty() || !QSqlDatabase::contains(connectionName_)) return;
  QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
  if (db.isOpen()) db.close();
}

bool ServiceDatabase::isOpen() const {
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
  currentQuery = statement;
  if (connectFirst && !isOpen()) {
    EnsureConnected();
    if (stop_.isSet()) return false;
  }
  if (rs.isOpen()) rs.close();
  openRecordset(rs, statement, nullptr);
  return true;
}

int ServiceDatabase::execute(const Statement& statement, bool connectFirst) {
  currentQuery = statement;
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

void ServiceDatabase::RunStatement() {
  if (currentQuery.sql().size() <= 5) {
    if (rsmain.isOpen()) rsmain.close();
    return;
  }
  if (!isOpen()) EnsureConnected();
  if (stop_.isSet()) return;
  execute(Statement(currentQuery), false);
}

void ServiceDatabase::openRecordset(Recordset& rs, const Statement& statement, int* affected) {
  try {
    if (!isOpen()) throw DbError(QStringLiteral("对象关闭时，不允许操作。"));
    if (dialect_ == Dialect::PostgreSql) {
      openPostgres(rs, statement, affected);
      return;
    }
    QSqlQuery q(QSqlDatabase::database(connectionName_, false));
    q.setForwardOnly(true);
    if (!q.prepare(statement.render(dialect_))) throw DbError(describe(q.lastError()));
    if (dialect_ == Dialect::SqlServer) setOdbcQueryTimeout(q);
    for (const auto& v : statement.values()) q.bindValue(QLatin1Char(':') + v.first, v.second);
    if (!q.exec()) throw DbError(describe(q.lastError()));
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
  void* conn = pgexec::connectionOf(QSqlDatabase::database(connectionName_, false));
  if (!conn) throw DbError(QStringLiteral("对象关闭时，不允许操作。"));
  QVariantList parameters;
  const QString sql = statement.renderNumbered(dialect_, &parameters);
  pgexec::Outcome outcome;
  try {
    outcome = pgexec::run(conn, sql, parameters);
  } catch (const DbError&) {
    // A connection the server or the pooler has dropped is closed here, so the next query
    // reconnects through the bootstrap instead of failing for ever.
    if (pgexec::isBroken(conn)) close();
    throw;
  }
  if (affected) *affected = outcome.affected;
  if (outcome.returnsRows) rs.fill(std::move(outcome.columns), std::move(outcome.rows));
}

void ServiceDatabase::beginTransaction(int lockMilliseconds) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
  if (!db.transaction()) throw DbError(describe(db.lastError()));
  if (dialect_ != Dialect::PostgreSql) return;
  if (lockMilliseconds <= 0) lockMilliseconds = dbtimeouts::kLockSeconds * 1000;
  // The bounds hold for this transaction only: behind a pooler a session SET would stay on the
  // server connection and reach other clients.
  try {
    pgexec::command(
        pgexec::connectionOf(db),
        QStringLiteral("SET LOCAL statement_timeout = '%1s'; SET LOCAL lock_timeout = '%2ms'")
            .arg(dbtimeouts::kStatementSeconds)
            .arg(lockMilliseconds));
  } catch (const DbError&) {
    db.rollback();
    throw;
  }
}

void ServiceDatabase::commit() {
  QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
  if (db.commit()) return;
  const DbError error(describe(db.lastError()));
  if (dialect_ == Dialect::PostgreSql && pgexec::isBroken(pgexec::connectionOf(db))) close();
  throw error;
}

void ServiceDatabase::rollback() {
  QSqlDatabase::database(connectionName_, false).rollback();
}
