#pragma once

#include <QString>
#include <functional>

#include "database/Timeouts.h"

class ServiceDatabase;
class Statement;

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

// A byContent look-up: Stored when the query finds a row of what the transaction wrote. A
// connection lost with the commit's answer is closed by then: the query reconnects first; once
// more on a fresh connection when it fails on one that only looked alive. Unknown when it cannot.
Fate byRow(ServiceDatabase& db, const Statement& lookup);

}  // namespace database::commitfate
