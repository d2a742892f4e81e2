#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "database/Dialect.h"

// What an ADO-style connection string from the bootstrap asks for, in Qt SQL terms. The
// Provider chooses the backend: SQLOLEDB, SQLNCLI* and MSOLEDBSQL* go to ODBC with FreeTDS;
// "SQLite" and "PostgreSQL" are this project's own provider names.
// One address a PostgreSQL connection string lists.
struct ServerAddress {
  QString host;
  int port = 5432;
};

struct ConnectionTarget {
  Dialect dialect = Dialect::SqlServer;
  QString driver;        // QODBC, QPSQL or QSQLITE
  QString databaseName;  // ODBC: the whole ODBC string; SQLite: the file
  QString host;
  int port = -1;
  QString user;
  QString password;
  QString connectOptions;
  // PostgreSQL: every address the string lists, in its order. Several poolers are written as
  // libpq writes several hosts, "Server=h1,h2;Port=p1,p2" (a lone host or port serves every
  // entry); host and port hold the first. Empty for the other backends. "Target Session
  // Attrs=read-write" (a high-availability pair's nodes) keeps only a node that takes writes.
  QList<ServerAddress> addresses;
  // PostgreSQL's guarded deployment ("Service Mode=Guarded"): every statement is its function
  // call, carrying the session token (database/GuardedApi.h).
  bool guarded = false;
};

// Keys lower-cased; values unquoted. Later duplicates of a key are ignored.
QMap<QString, QString> parseAdoConnectionString(const QString& text);

// Nothing, with error set, when the provider is unknown or required parts are missing.
std::optional<ConnectionTarget> connectionTargetFor(const QString& adoString, QString* error);

// The connection string naming the guarded deployment (as the bootstrap answer may): as it is
// when it names it already; nothing, with error set, when it leads to no PostgreSQL server (the
// only backend with a guarded deployment).
std::optional<QString> namingGuarded(const QString& adoString, QString* error);

// The ODBC string for FreeTDS: every value braced, each keyword once, a login time-out set.
QString odbcStringFor(const QMap<QString, QString>& ado, QString* error);
