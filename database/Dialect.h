#pragma once

#include <QString>

// The backends one Qt SQL connection can serve. The service runs SQL Server; the embedded
// default is SQLite; PostgreSQL runs in the tests.
enum class Dialect { SqlServer, PostgreSql, Sqlite };

QString dialectName(Dialect dialect);
