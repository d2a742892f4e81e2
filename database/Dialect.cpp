#include "database/Dialect.h"

QString dialectName(Dialect dialect) {
  switch (dialect) {
    case Dialect::SqlServer:
      return QStringLiteral("SQL Server");
    case Dialect::PostgreSql:
      return QStringLiteral("PostgreSQL");
    case Dialect::Sqlite:
      return QStringLiteral("SQLite");
  }
  return {};
}
