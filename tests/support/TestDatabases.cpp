/*
 * Builds and reaches throwaway test databases. Every SQL run goes through applyWith, which opens a
 * uniquely named Qt SQL connection, runs statements in order and removes that connection again.
 * runOn and execAll first turn an ADO string into a target and, on a guarded target, swap in the
 * administrator's credentials. createPostgresDatabase makes a database on the server the
 * environment names, createClientDatabase adds the client role and optionally the guarded objects,
 * and createRunDatabase picks between the two for the current run.
 */
#include "tests/support/TestDatabases.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <functional>

#include "database/ConnectionString.h"
#include "database/GuardedApi.h"
#include "database/Schema.h"
#include "database/ServiceDatabase.h"

namespace testsupport {
namespace {

QString applyWith(const QString& driver, const std::function<void(QSqlDatabase&)>& setup,
                  const QStringList& statements,
                  const std::function<void(QSqlQuery&)>& onLast = {}) {
  // A fresh name per call keeps this connection apart from any other registered in the process,
  // including one opened by a nested call.
  const QString name = QStringLiteral("fixture_") + QUuid::createUuid().toString(QUuid::Id128);
  QString error;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    setup(db);
    if (!db.open()) {
      error = db.lastError().text();
    } else {
      for (const QString& sql : statements) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
          error = q.lastError().text() + QStringLiteral(" in: ") + sql;
          // Stops at the first failing statement: later ones do not run, and the error text names
          // the SQL that failed.
          break;
        }
        // Compared by address, not text, so an equal statement earlier in the list does not
        // trigger onLast. onLast sees the query still holding the last statement's rows, and is
        // skipped when that statement fails.
        if (onLast && &sql == &statements.last()) onLast(q);
      }
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  return error;
}

// Fixture rows and checks of a guarded database go in as the administrator, straight to the
// server: the client's role may touch no table.
void asAdministrator(ConnectionTarget& t) {
  if (!t.guarded) return;
  // Switches to the environment's administrative user, with no password, on the server's direct
  // port. An unset SEO_PG_PORT gives 0, which setupFromAdo then leaves unset.
  t.user = qEnvironmentVariable("SEO_PG_USER", QStringLiteral("postgres"));
  t.password.clear();
  t.port = qEnvironmentVariableIntValue("SEO_PG_PORT");
}

// Copies only the non-empty parts, so the driver's defaults fill the rest.
void setupFromAdo(QSqlDatabase& db, const ConnectionTarget& t) {
  db.setDatabaseName(t.databaseName);
  if (!t.host.isEmpty()) db.setHostName(t.host);
  if (t.port > 0) db.setPort(t.port);
  if (!t.user.isEmpty()) db.setUserName(t.user);
  if (!t.password.isEmpty()) db.setPassword(t.password);
}

}  // namespace

bool throughPooler() {
  return qEnvironmentVariable("SEO_PG_THROUGH_POOLER") == QLatin1String("1");
}

bool guardedRun() {
  return qEnvironmentVariable("SEO_PG_GUARDED") == QLatin1String("1");
}

bool serversRequired() {
  return qEnvironmentVariable("CI") == QLatin1String("true");
}

QString createSqliteDatabase(const QString& dir) {
  // The process-wide counter gives each call its own file, e.g. service_0.sqlite and then
  // service_1.sqlite. The remove clears a file of that name left by an earlier process.
  static QAtomicInt counter;
  const QString file =
      QDir(dir).filePath(QStringLiteral("service_%1.sqlite").arg(counter.fetchAndAddRelaxed(1)));
  QFile::remove(file);
  const QString error = applyWith(
      QStringLiteral("QSQLITE"), [&](QSqlDatabase& db) { db.setDatabaseName(file); },
      schemaStatements(Dialect::Sqlite));
  // A schema that fails aborts the whole test process instead of returning an error.
  if (!error.isEmpty()) qFatal("schema on SQLite failed: %s", qPrintable(error));
  return QStringLiteral("Provider=SQLite;Data Source=") + file;
}

std::optional<QString> createPostgresDatabase(QString* why) {
  const QString host = qEnvironmentVariable("SEO_PG_HOST");
  const QString port = qEnvironmentVariable("SEO_PG_PORT");
  const QString user = qEnvironmentVariable("SEO_PG_USER", QStringLiteral("postgres"));
  if (host.isEmpty() || port.isEmpty()) {
    if (why) *why = QStringLiteral("no PostgreSQL server: SEO_PG_HOST/SEO_PG_PORT not set");
    return std::nullopt;
  }
  // t_ followed by the first 20 characters of a fresh UUID's hex form, a name used unquoted in
  // CREATE and DROP.
  const QString dbName = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(20);
  QString error = applyWith(QStringLiteral("QPSQL"),
                            [&](QSqlDatabase& db) {
                              db.setHostName(host);
                              db.setPort(port.toInt());
                              db.setUserName(user);
                              // Connects to the postgres database, because the new database does
                              // not exist yet.
                              db.setDatabaseName(QStringLiteral("postgres"));
                            },
                            {QStringLiteral("CREATE DATABASE %1").arg(dbName)});
  if (!error.isEmpty()) {
    if (why) *why = QStringLiteral("PostgreSQL unreachable: ") + error;
    return std::nullopt;
  }
  const QString ado = QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4")
                          .arg(host, port, dbName, user);
  // The schema goes in as one text; runOn hands it to PostgreSQL whole, while on SQLite it splits
  // the same ";\n" joints.
  error = exec(ado, schemaStatements(Dialect::PostgreSql).join(QStringLiteral(";\n")));
  if (!error.isEmpty()) qFatal("schema on PostgreSQL failed: %s", qPrintable(error));
  // The schema is always applied straight to the server; only the returned string uses the
  // pooler's port. Without SEO_PG_POOLER_PORT the database is still created, but nothing is
  // returned.
  if (!throughPooler()) return ado;
  const QString poolerPort = qEnvironmentVariable("SEO_PG_POOLER_PORT");
  if (poolerPort.isEmpty()) {
    if (why) *why = QStringLiteral("no pooler: SEO_PG_POOLER_PORT not set");
    return std::nullopt;
  }
  return QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4")
      .arg(host, poolerPort, dbName, user);
}

namespace {

QString runOn(const QString& adoConnectionString, const QString& sql,
              const std::function<void(QSqlQuery&)>& onLast = {}) {
  QString why;
  auto target = connectionTargetFor(adoConnectionString, &why);
  if (!target) return why;
  asAdministrator(*target);
  QStringList statements;
  if (target->dialect == Dialect::Sqlite) {
    // SQLite runs one statement per call.
    for (const QString& s : sql.split(QStringLiteral(";\n"), Qt::SkipEmptyParts)) statements << s;
  } else {
    statements << sql;
  }
  return applyWith(
      target->driver, [&](QSqlDatabase& db) { setupFromAdo(db, *target); }, statements, onLast);
}

// Several statements in order on one connection (a SET ROLE holds for those after it).
QString execAll(const QString& adoConnectionString, const QStringList& statements) {
  QString why;
  auto target = connectionTargetFor(adoConnectionString, &why);
  if (!target) return why;
  asAdministrator(*target);
  return applyWith(
      target->driver, [&](QSqlDatabase& db) { setupFromAdo(db, *target); }, statements);
}

}  // namespace

QString exec(const QString& adoConnectionString, const QString& sql) {
  return runOn(adoConnectionString, sql);
}

QVariant scalar(const QString& adoConnectionString, const QString& sql) {
  QVariant value;
  // value stays invalid when the statement fails or yields no row.
  runOn(adoConnectionString, sql, [&](QSqlQuery& q) {
    if (q.next()) value = q.value(0);
  });
  return value;
}

QString ignoreInserts(const QString& adoConnectionString, const QString& table) {
  QString why;
  const auto target = connectionTargetFor(adoConnectionString, &why);
  if (!target) return why;
  // On SQLite, raise(ignore) drops the row silently. On PostgreSQL, a BEFORE row trigger returning
  // null skips the insert with no error.
  if (target->dialect == Dialect::Sqlite)
    return exec(adoConnectionString, QStringLiteral("create trigger ignore_%1 before insert on %1 "
                                                    "begin select raise(ignore); end")
                                         .arg(table));
  // The shared function is created or replaced first, so calls for several tables reuse one
  // function.
  const QString function =
      exec(adoConnectionString,
           QStringLiteral("create or replace function public.ignore_insert() returns "
                          "trigger language plpgsql as $$ begin return null; end $$"));
  if (!function.isEmpty()) return function;
  return exec(adoConnectionString, QStringLiteral("create trigger ignore_%1 before insert on %1 "
                                                  "for each row execute function "
                                                  "public.ignore_insert()")
                                       .arg(table));
}

std::optional<ClientDatabase> createClientDatabase(bool guarded, QString* why) {
  const auto created = createPostgresDatabase(why);
  if (!created) return std::nullopt;
  const auto target = connectionTargetFor(*created, why);
  if (!target) return std::nullopt;
  const QString host = qEnvironmentVariable("SEO_PG_HOST");
  const QString port = qEnvironmentVariable("SEO_PG_PORT");
  const QString user = qEnvironmentVariable("SEO_PG_USER", QStringLiteral("postgres"));
  ClientDatabase out;
  // Set up and fixtures go straight to the server: SET ROLE must not pass through the pooler.
  out.admin = QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4")
                  .arg(host, port, target->databaseName, user);
  const QString role = QStringLiteral("seo_client");
  // The role is the cluster's: one password for every database of this test process.
  static const QString password = QUuid::createUuid().toString(QUuid::Id128);
  // The role's statements come first, so the guarded statements appended after them run once the
  // role exists.
  QStringList setup = postgresClientRoleStatements(role, password, target->databaseName);
  if (guarded) setup += database::guarded::setupStatements(role);
  // One connection, as the stand-in sets a database up: the guarded objects are made under the
  // owner role its SET ROLE names.
  const QString error = execAll(out.admin, setup);
  if (!error.isEmpty()) {
    if (why) *why = QStringLiteral("client role set-up failed: ") + error;
    return std::nullopt;
  }
  // The client uses target->port, the port of the created string, which is the pooler's in the
  // pooled run; admin above always uses SEO_PG_PORT.
  out.client = QStringLiteral(
                   "Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4;"
                   "Password=%5")
                   .arg(host, QString::number(target->port), target->databaseName, role, password);
  // asPsql removes exactly this suffix again.
  if (guarded) out.client += QStringLiteral(";Service Mode=Guarded");
  return out;
}

QString asPsql(const QString& ado) {
  // Only that exact spelling, as createClientDatabase appends it, is removed.
  return QString(ado).remove(QStringLiteral(";Service Mode=Guarded"));
}

QString administratorOf(const QString& ado) {
  const auto target = connectionTargetFor(ado, nullptr);
  // Unparsable and non-guarded strings come back unchanged.
  if (!target || !target->guarded) return ado;
  return QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4")
      .arg(target->host, qEnvironmentVariable("SEO_PG_PORT"), target->databaseName,
           qEnvironmentVariable("SEO_PG_USER", QStringLiteral("postgres")));
}

std::optional<QString> createRunDatabase(QString* why) {
  // The open run returns the administrator's string of a plain database; the guarded run returns
  // the client role's string.
  if (!guardedRun()) return createPostgresDatabase(why);
  const auto created = createClientDatabase(true, why);
  if (!created) return std::nullopt;
  return created->client;
}

void dropPostgresDatabase(const QString& adoConnectionString) {
  auto target = connectionTargetFor(adoConnectionString, nullptr);
  if (!target || target->dialect != Dialect::PostgreSql) return;
  asAdministrator(*target);
  // Connects to the postgres database, since a database cannot be dropped while connected to it.
  // WITH (FORCE) ends other sessions first, and any error is ignored.
  applyWith(QStringLiteral("QPSQL"),
            [&](QSqlDatabase& db) {
              setupFromAdo(db, *target);
              db.setDatabaseName(QStringLiteral("postgres"));
            },
            {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(target->databaseName)});
}

bool runStatement(ServiceDatabase& db, const Statement& statement, bool connectFirst) {
  // A read reports query's own result. execute returns nothing here, so a write counts as run
  // unless the stop flag got set.
  if (!statement.isWrite()) return db.query(db.rsmain, statement, connectFirst);
  db.execute(statement, connectFirst);
  return !db.stopFlag().isSet();
}

}  // namespace testsupport
