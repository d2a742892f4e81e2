#pragma once

#include <QString>
#include <QVariant>
#include <optional>

#include "database/Dialect.h"

class ServiceDatabase;
class Statement;

// Fresh service databases with the schema, for tests. The PostgreSQL server is the throwaway one
// the test command starts (SEO_PG_HOST, SEO_PG_PORT, SEO_PG_USER).
namespace testsupport {

// Creates a SQLite file in dir with the schema; returns its ADO connection string.
QString createSqliteDatabase(const QString& dir);

// Creates a new database with the schema on the test server; returns its ADO connection string,
// or nothing with why set when no server is configured or it cannot be reached. With
// SEO_PG_THROUGH_POOLER=1 the string leads through the test command's PgBouncer
// (SEO_PG_POOLER_PORT, transaction mode) instead of straight to the server.
std::optional<QString> createPostgresDatabase(QString* why);

// A fresh database on the test server with the client role "seo_client" prepared as seo-service
// prepares it: admin reaches it as the server's administrative user (fixture rows, checks),
// client as the client role with the password it was given (through the pooler in the pooled
// run). guarded: the guarded deployment, and client names it.
struct ClientDatabase {
  QString admin;
  QString client;
};
std::optional<ClientDatabase> createClientDatabase(bool guarded, QString* why);

// ado's credentials as psql would use them: without the guarded mode's key, so that exec() and
// scalar() run as the role ado names.
QString asPsql(const QString& ado);

// The administrator's connection string to the database of ado: ado itself but for a guarded
// database's client string.
QString administratorOf(const QString& ado);

// True in the run that reaches PostgreSQL through the pooler (SEO_PG_THROUGH_POOLER=1).
bool throughPooler();

// True in the runs with the service database in the guarded deployment (SEO_PG_GUARDED=1).
bool guardedRun();

// True when CI=true: a missing server is then a failure, never a skip.
bool serversRequired();

// Runs one statement directly (fixture rows); returns the error text or an empty text. On a
// guarded database's client string it runs as the administrator.
QString exec(const QString& adoConnectionString, const QString& sql);

// The first column of the first row of a query, or an invalid value.
QVariant scalar(const QString& adoConnectionString, const QString& sql);

// Makes table keep no row an INSERT gives it, with no error either (a trigger): a service that
// stores nothing without saying so. Returns the error text or an empty text.
QString ignoreInserts(const QString& adoConnectionString, const QString& table);

// Runs one statement of the system as the client would: a write through execute(), a read
// through query() on rsmain (left open with its rows). False when the stop flag was set by the
// connection attempt.
bool runStatement(ServiceDatabase& db, const Statement& statement, bool connectFirst = true);

// Drops a database createPostgresDatabase made (its connections are ended).
void dropPostgresDatabase(const QString& adoConnectionString);

// The connection string of a fresh PostgreSQL database for the current run: the open
// deployment as the administrator, or in the guarded runs the client role's string of a guarded
// database (fixture rows still go in through exec()).
std::optional<QString> createRunDatabase(QString* why);

}  // namespace testsupport

// Gives the ADO connection string of the data row's backend ("sqlite" or "postgres"), skipping
// PostgreSQL when no server is configured (failing instead when CI=true). The runs through the
// pooler and the guarded runs skip SQLite rows: the direct open run has them.
#define SEO_TEST_DATABASE(backend, dir, out)                                         \
  do {                                                                               \
    if ((backend) == QLatin1String("sqlite")) {                                      \
      if (testsupport::throughPooler()) QSKIP("SQLite runs in the direct run only"); \
      if (testsupport::guardedRun()) QSKIP("SQLite runs in the open run only");      \
      (out) = testsupport::createSqliteDatabase(dir);                                \
    } else {                                                                         \
      QString why_;                                                                  \
      const auto pg_ = testsupport::createRunDatabase(&why_);                        \
      if (!pg_) {                                                                    \
        if (testsupport::serversRequired()) QFAIL(qPrintable(why_));                 \
        QSKIP(qPrintable(why_));                                                     \
      }                                                                              \
      (out) = *pg_;                                                                  \
    }                                                                                \
  } while (0)
