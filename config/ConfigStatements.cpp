#include "config/ConfigStatements.h"

namespace configsql {

Statement selectServiceConfig() {
  return Statement(QStringLiteral("SELECT * FROM lconfig_all"))
      .calls(QStringLiteral("service_config"));
}

}  // namespace configsql
