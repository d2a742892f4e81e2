#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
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
// Every purchase stores an identifier the client made with its money record. When the transaction
// fails in a way that leaves its outcome open (the commit's answer lost with the connection), the
// identifier is looked up, after reconnecting, before anything is reported: found, the purchase
// was made; not found, it failed and a retry charges once.
namespace account::purchase {

inline constexpr int kDaysPerMonth = 35;

struct Order {
  QString buyerCode;  // from GetMyCode
  qint64 keywordId = 0;
  qint32 months = 0;
  double total = 0;  // price × months
  QDate today;
  QString transactionId;  // made by the caller, one per purchase; empty: buy() makes one
};

// Unknown: the commit's answer was lost and the identifier could not be looked up either (the
// reconnection failed and has reported); settle() finds out later. NotStored: settle() found that
// such a purchase was not made.
enum class Outcome {
  Bought,
  AccountMissing,
  BalanceShort,
  KeywordGone,
  Stopped,
  Unknown,
  NotStored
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

// Runs the purchase's statements on rsmain. Stopped: the connection attempt failed and has
// reported. Throws DbError after rolling back, once the purchase is known not to be stored; no
// outcome but Bought (and possibly Unknown) changes stored data.
Result buy(ServiceDatabase& db, const Order& order);

// The outcome of a purchase whose outcome was Unknown: Bought (with the balance and the keyword's
// end as stored now), NotStored, or Unknown when it still cannot be looked up.
Result settle(ServiceDatabase& db, const Order& order);

}  // namespace account::purchase
