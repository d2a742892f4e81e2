#pragma once

#include <QString>

#include "common/AccountContext.h"

class ServiceDatabase;

// GetMyCode: re-reads the signed-in account's identification code by row id, code and digest,
// confirming that the account context still matches a stored account. Clears the stop flag
// first. Returns the code, or an empty text after telling the user (the stop flag is then
// set); empty without a message when the connection attempt failed and has reported. A
// database error throws DbError for the caller's own handler. Runs on rsmain.
QString GetMyCode(ServiceDatabase& db, const AccountContext& account);
