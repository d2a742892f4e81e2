#pragma once

#include "database/Statement.h"

// The statements of the advertisement line (table lad).
namespace advertsql {

// Only kind 1 is shown.
inline constexpr int kShownKind = 1;

// Every advertisement of the given kind.
Statement selectAdverts(int kind = kShownKind);

}  // namespace advertsql
