#pragma once

#include <QString>
#include <functional>

#include "database/Timeouts.h"

class ServiceDatabase;

// What became of a transaction whose COMMIT went out and whose answer was lost with the
// connection. Its server id (ServiceDatabase::transactionId(), asked just before the COMMIT) is
// asked about after reconnecting, again and again while the commit still runs on the server (what
// it wrote is not visible before it ends). Without an id (SQL Server, SQLite), or for one the
// server no longer remembers, byContent looks for what the transaction wrote; it is only sound
// once the transaction can no longer commit.
namespace database::commitfate {

enum class Fate { Stored, NotStored, Unknown };

// How long a commit that still runs is waited for, and how often it is asked about.
inline constexpr int kRunningBoundMs = (timeouts::kStatementSeconds + 5) * 1000;
inline constexpr int kAskEveryMs = 100;

// Unknown: the server could not be reached (the reconnection has reported), the commit still ran
// past the bound, or the stop button ended the wait.
Fate ask(ServiceDatabase& db, const QString& serverTransaction,
         const std::function<Fate()>& byContent);

}  // namespace database::commitfate
