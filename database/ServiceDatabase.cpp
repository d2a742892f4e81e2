#include "database/ServiceDatabase.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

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
  if (!db.open()) throw DbError(describe(db.lastError()));
  dialect_ = target->dialect;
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
  if (rsmain.isOpen()) rsmain.close();
  openRecordset(rsmain, currentQuery, nullptr);
  if (rsmain.isOpen()) rsmain.close();
}

void ServiceDatabase::openRecordset(Recordset& rs, const Statement& statement, int* affected) {
  if (!isOpen()) throw DbError(QStringLiteral("对象关闭时，不允许操作。"));
  QSqlQuery q(QSqlDatabase::database(connectionName_, false));
  q.setForwardOnly(true);
  if (!q.prepare(statement.render(dialect_))) throw DbError(describe(q.lastError()));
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
}

void ServiceDatabase::beginTransaction() {
  if (!QSqlDatabase::database(connectionName_, false).transaction())
    throw DbError(describe(QSqlDatabase::database(connectionName_, false).lastError()));
}

void ServiceDatabase::commit() {
  if (!QSqlDatabase::database(connectionName_, false).commit())
    throw DbError(describe(QSqlDatabase::database(connectionName_, false).lastError()));
}

void ServiceDatabase::rollback() {
  QSqlDatabase::database(connectionName_, false).rollback();
}
