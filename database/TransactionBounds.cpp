#include "database/TransactionBounds.h"

#include "database/Timeouts.h"

namespace txbounds {

QString atBegin(Dialect dialect, int lockMilliseconds) {
  switch (dialect) {
    case Dialect::PostgreSql:
      return QStringLiteral("SET LOCAL statement_timeout = '%1s'; SET LOCAL lock_timeout = '%2ms'")
          .arg(database::timeouts::kStatementSeconds)
          .arg(lockMilliseconds > 0 ? lockMilliseconds : database::timeouts::kLockSeconds * 1000);
    case Dialect::SqlServer:
      if (lockMilliseconds <= 0) return {};
      return QStringLiteral("SET LOCK_TIMEOUT %1").arg(lockMilliseconds);
    case Dialect::Sqlite:
      return {};
  }
  return {};
}

QString atEnd(Dialect dialect, int lockMilliseconds) {
  if (dialect != Dialect::SqlServer || lockMilliseconds <= 0) return {};
  return QStringLiteral("SET LOCK_TIMEOUT -1");
}

}  // namespace txbounds
