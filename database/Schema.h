#pragma once

#include <QString>
#include <QStringList>

#include "database/Dialect.h"

// The eight tables of the service database (with every configuration column of lconfig_all) for
// each backend: 64-bit row identifiers, the insertion defaults the client relies on (dates,
// "失活", 0 for flags, counters and money), a unique lcode_disc on luser_domain and indexes for
// every equality lookup. Date-time columns are timestamps on PostgreSQL and SQL Server and texts
// "YYYY-MM-DD HH:MM:SS" on SQLite; money columns are decimals.

namespace database::schema {

// The eight table names, in creation order.
QStringList tableNames();

// The columns of one table, in order (empty for an unknown table).
QStringList columnNames(const QString& table);

// CREATE TABLE / CREATE INDEX statements that leave an existing schema as it is. For SQL
// Server each statement is guarded by an existence check (the script in database/sql/).
QStringList schemaStatements(Dialect dialect);
// The same in two halves: the tables, then the indexes (an upgrade adds columns in between).
QStringList tableStatements(Dialect dialect);
QStringList indexStatements(Dialect dialect);

// The ALTER TABLE statement that adds one column of the schema to an older table (an upgrade).
// Empty for an unknown table or column. On SQLite a column whose default is the clock gets a
// fixed past date instead (SQLite adds no column with a non-constant default).
QString addColumnStatement(Dialect dialect, const QString& table, const QString& column);

// The client role on PostgreSQL: may log in, read the tables its statements read, INSERT and
// UPDATE only the columns its statements write, DELETE only keywords, use the sequences of the
// tables it inserts into, and nothing else (no DDL: no CREATE in schema public, no TEMPORARY).
// Its statement, lock and idle-in-transaction time-outs and bytea_output 'escape' (what Qt's
// driver sets on open) are role settings (in the database, when one is given).
// Creates the role or resets its password. role must be a plain lower-case identifier; database,
// when given, also loses CREATE and TEMPORARY for PUBLIC. connectionLimit bounds the role's
// sessions (-1: no bound of its own). Run as the database's owner or a superuser after
// schemaStatements(PostgreSql).
QStringList postgresClientRoleStatements(const QString& role, const QString& password,
                                         const QString& database = QString(),
                                         int connectionLimit = -1);

// The role the service's poolers log in as: a member of clientRole (its rights and none of its
// own), with the same role settings, a password of its own that no client is given, and at most
// connectionLimit sessions. Kept apart from the client role so that the client role's bound on
// sessions counts direct client logins only. Run after postgresClientRoleStatements.
QStringList postgresPoolerRoleStatements(const QString& role, const QString& clientRole,
                                         const QString& password, const QString& database,
                                         int connectionLimit);

// True when name can stand unquoted as a PostgreSQL role name ([a-z_][a-z0-9_]{0,62}).
bool isPlainIdentifier(const QString& name);

}  // namespace database::schema

// The names the brief gives, outside the namespace.
inline QStringList schemaStatements(Dialect dialect) {
  return database::schema::schemaStatements(dialect);
}
inline QStringList postgresClientRoleStatements(const QString& role, const QString& password,
                                                const QString& database = QString(),
                                                int connectionLimit = -1) {
  return database::schema::postgresClientRoleStatements(role, password, database, connectionLimit);
}
