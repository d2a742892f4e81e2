#pragma once

#include <QString>

#include "database/Statement.h"

// Every statement of the sign-up, with its values bound.
namespace signupsql {

// Accounts that already carry the user name or the e-mail address.
Statement duplicates(const QString& userName, const QString& email);
// The account with this identification code (the promoter check and the free-code search).
Statement accountByCode(const QString& code);
// The new account; the other columns take the table's defaults.
Statement insertAccount(const QString& code, const QString& userName, const QString& digest,
                        const QString& email, const QString& promoterCode);

}  // namespace signupsql
