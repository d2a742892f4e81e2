#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class ServiceDatabase;

// The money side of a keyword purchase, without a window: the balance check, then the extension
// of the paid period, the debit, the purchase's money record and the promoter's commission, all
// in ONE transaction that takes its row locks in that order (keyword, buyer, promoter) and waits
// for each only briefly. The debit is relative to the stored balance and refused when the balance
// no longer covers it, so purchases racing each other from one balance lose nothing and never
// overdraw. The keyword row is locked when its end is read, so purchases of one keyword from
// several connections each add their days. If the keyword row has gone by the time it is read
// (deleted after the selection), or belongs to another account, the transaction is rolled back:
// nothing is charged. A statement that runs into a time-out rolls the whole purchase back too.
//
// Every purchase stores an identifier the client made with its money record, and learns its
// server transaction's id just before the COMMIT. When the commit's answer is lost, the client asks
// the server for that transaction's fate (waiting while its commit still runs) before anything is
// reported: committed, the purchase was made; aborted, it failed and a retry charges once. When
// the server cannot be reached the outcome stays unknown, and the caller keeps the order until
// settle() finds it out. A second purchase with the same identifier charges nothing: the unique
// identifier refuses it, and it is reported as the first one's outcome.
namespace account::purchase {

inline constexpr int kDaysPerMonth = 35;

struct Order {
  QString buyerCode;  // from GetMyCode
  qint64 keywordId = 0;
  qint32 months = 0;
  double total = 0;  // price × months
  QDate today;
  QString transactionId;  // made by the caller, one per purchase; empty: buy() makes one
  // The server's id of the purchase's transaction (PostgreSQL), known just before its COMMIT.
  QString serverTransaction;
};

// Unknown: the commit's answer was lost and its fate could not be asked either (the reconnection
// failed and has reported, or the commit still ran past the bound); settle() finds out later.
// NotStored: settle() found that such a purchase was not made. AlreadyBought: a purchase with this
// identifier was stored before; nothing was charged now (balance and end as stored).
enum class Outcome {
  Bought,
  AccountMissing,
  BalanceShort,
  KeywordGone,
  Stopped,
  Unknown,
  NotStored,
  AlreadyBought
};

struct Result {
  Outcome outcome = Outcome::Stopped;
  double balance = 0;  // the stored balance after the debit (Bought)
  QDate newEnd;        // the new end of the paid period (Bought)
};

// months × 35; nothing when it overflows 32 bits.
std::optional<qint32> daysFor(qint32 months);

// The paid period's new end: from the stored end (day precision), or from today when it is NULL
// or already past; plus days. Throws DbError when the stored value is no date or the result
// lies beyond the year 9999.
QDate newPeriodEnd(const QVariant& storedEnd, const QDate& today, qint32 days);

// A new transaction identifier: 36 characters, unique without coordination.
QString newTransactionId();

// Called with the order once its server transaction is known, just before the COMMIT goes out,
// so that the caller keeps it where a lost answer can be looked up from after a restart. False
// (with error set) ends the purchase before its commit: nothing is stored.
using KeepOrder = std::function<bool(const Order& order, QString* error)>;

// Runs the purchase's statements on rsmain. Stopped: the connection attempt failed and has
// reported. Throws DbError after rolling back, once the purchase is known not to be stored; no
// outcome but Bought (and possibly Unknown) changes stored data.
Result buy(ServiceDatabase& db, const Order& order, const KeepOrder& keep = {});

// The outcome of a purchase whose outcome was Unknown: Bought (with the balance and the keyword's
// end as stored now), NotStored, or Unknown when it still cannot be looked up.
Result settle(ServiceDatabase& db, const Order& order);

}  // namespace account::purchase
