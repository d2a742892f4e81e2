#include "config/AdvertStatements.h"

namespace advertsql {

Statement selectAdverts(int kind) {
  return Statement(QStringLiteral("select * from lad where lkind=:kind"))
      .bind(QStringLiteral("kind"), kind)
      .calls(QStringLiteral("adverts"));
}

}  // namespace advertsql
