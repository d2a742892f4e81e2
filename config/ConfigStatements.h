#pragma once

#include "database/Statement.h"

// The statements of the service configuration (table lconfig_all).
namespace configsql {

// The one configuration row, every column.
Statement selectServiceConfig();

}  // namespace configsql
