#pragma once

#include <QString>

#include "database/Statement.h"

// Every statement of the sign-in, with its values bound.
namespace loginsql {

// The account by login name and digest; mode 0 user name, 1 e-mail, any other the code.
Statement findAccount(int loginMode, const QString& loginName, const QString& digest);
// The agent grades whose deposit requirement the account's deposits reach, highest first.
Statement gradeFor(double totalDeposits);
// The login record on the account row.
Statement recordLogin(const QString& today, qint64 rowId);
// The account confirmation.
Statement confirmCode(const QString& code, qint64 rowId, const QString& digest);

}  // namespace loginsql
