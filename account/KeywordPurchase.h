#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

class ServiceDatabase;

// The money side of a keyword purchase, without a window: the balance check, then the debit, the
// promoter's commission with its money record and the extension of the paid period, all in ONE
// transaction. The debit is relative to the stored balance and refused when the balance no
// longer covers it, so purchases racing each other from one balance lose nothing and never
// overdraw. The keyword row is locked when its end is read, so purchases of one keyword from
// several connections each add their days. If the keyword row has gone by the time it is read
// (deleted after the selection), or belongs to another account, the transaction is rolled back:
// nothing is charged. A statement that runs into a time-out rolls the whole purchase back too.
namespace purchase {

inline constexpr int kDaysPerMonth = 35;

struct Order {
  QString buyerCode;  // from GetMyCode
  qint64 keywordId = 0;
  qint32 months = 0;
  double total = 0;  // price × months
  QDate today;
};

enum class Outcome { Bought, AccountMissing, BalanceShort, KeywordGone, Stopped };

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

// Runs the purchase's statements on rsmain. Stopped: the connection attempt failed and has
// reported. Throws DbError after rolling back; no outcome but Bought changes stored data.
Result buy(ServiceDatabase& db, const Order& order);

}  // namespace purchase
