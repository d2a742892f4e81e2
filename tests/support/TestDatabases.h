#pragma once

#include <QString>
#include <QVariant>
#include <optional>

#include "database/Dialect.h"

// Fresh service databases with the schema, for tests. The PostgreSQL server is the throwaway one
// the test command starts (SEO_PG_HOST, SEO_PG_PORT, SEO_PG_USER).
namespace testsupport {

// Creates a SQLite file in dir with the schema; returns its ADO connection string.
QString createSqliteDatabase(const QString& dir);

// Creates a new database with the schema on the test server; returns its ADO connection string,
// or nothing with why set when no server is configured or it cannot be reached.
std::optional<QString> createPostgresDatabase(QString* why);

// True when CI=true: a missing server is then a failure, never a skip.
bool serversRequired();

// Runs one statement directly (fixture rows); returns the error text or an empty text.
QString exec(const QString& adoConnectionString, const QString& sql);

// The first column of the first row of a query, or an invalid value.
QVariant scalar(const QString& adoConnectionString, const QString& sql);

// Drops a database createPostgresDatabase made (its connections are ended).
void dropPostgresDatabase(const QString& adoConnectionString);

}  // namespace testsupport

// Gives the ADO connection string of the data row's backend ("sqlite" or "postgres"), skipping
// PostgreSQL when no server is configured (failing instead when CI=true).
#define SEO_TEST_DATABASE(backend, dir, out)                         \
  do {                                                               \
    if ((backend) == QLatin1String("sqlite")) {                      \
      (out) = testsupport::createSqliteDatabase(dir);                \
    } else {                                                         \
      QString why_;                                                  \
      const auto pg_ = testsupport::createPostgresDatabase(&why_);   \
      if (!pg_) {                                                    \
        if (testsupport::serversRequired()) QFAIL(qPrintable(why_)); \
        QSKIP(qPrintable(why_));                                     \
      }                                                              \
      (out) = *pg_;                                                  \
    }                                                                \
  } while (0)
