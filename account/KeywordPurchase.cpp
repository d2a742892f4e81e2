#include "account/KeywordPurchase.h"

#include <QDateTime>
#include <QUuid>
#include <limits>

#include "account/AccountStatements.h"
#include "account/MoneyText.h"
#include "database/ServiceDatabase.h"
#include "database/Timeouts.h"
#include "database/Transaction.h"

namespace account::purchase {
namespace {

const QString kOverflow = QStringLiteral("溢出");

QDate storedDate(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QDateTime:
      return value.toDateTime().date();
    case QMetaType::QDate:
      return value.toDate();
    default:
      return QDate::fromString(value.toString().trimmed().left(10), Qt::ISODate);
  }
}

// The guarded deployment: one call does it all, or nothing.
Result buyGuarded(ServiceDatabase& db, const Order& order) {
  Result result;
  try {
    if (!db.query(db.rsmain, accountsql::guardedPurchase(order.buyerCode, order.keywordId,
                                                         order.months, order.transactionId)))
      return result;
  } catch (const DbError&) {
    // The server refused it (the connection stands): nothing was charged. A connection lost on
    // the way leaves the outcome open until the identifier is looked up.
    if (db.isOpen()) throw;
    const Result settled = settle(db, order);
    // Not stored: told as a failed purchase, like the open deployment's lost commit.
    if (settled.outcome == Outcome::NotStored) throw;
    return settled;
  }
  if (db.rsmain.recordCount() != 1) {
    db.rsmain.close();
    throw DbError(QStringLiteral("购买结果不明"));
  }
  db.rsmain.moveFirst();
  const QString outcome = db.rsmain.text(QStringLiteral("loutcome"));
  result.balance = db.rsmain.value(QStringLiteral("lmoneynow")).toDouble();
  result.newEnd = storedDate(db.rsmain.value(QStringLiteral("lmemtimeend")));
  db.rsmain.close();
  if (outcome == QLatin1String("bought"))
    result.outcome = Outcome::Bought;
  else if (outcome == QLatin1String("balance_short"))
    result.outcome = Outcome::BalanceShort;
  else if (outcome == QLatin1String("keyword_gone"))
    result.outcome = Outcome::KeywordGone;
  else
    result.outcome = Outcome::AccountMissing;
  return result;
}

}  // namespace

std::optional<qint32> daysFor(qint32 months) {
  const qint64 days = qint64(months) * kDaysPerMonth;
  if (days > std::numeric_limits<qint32>::max() || days < std::numeric_limits<qint32>::min())
    return std::nullopt;
  return static_cast<qint32>(days);
}

QDate newPeriodEnd(const QVariant& storedEnd, const QDate& today, qint32 days) {
  QDate start = today;
  if (!storedEnd.isNull()) {
    start = storedDate(storedEnd);
    if (!start.isValid()) throw DbError(QStringLiteral("类型不匹配"));
    if (start < today) start = today;
  }
  const QDate end = start.addDays(days);
  if (!end.isValid() || end.year() > 9999) throw DbError(kOverflow);
  return end;
}

QString newTransactionId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

namespace {

enum class Stored { Yes, No, Unknown };

// Whether the transaction with this identifier was stored. A connection lost with the commit's
// answer is closed by then: the query reconnects first (through the bootstrap). One more try on
// a fresh connection when the lookup itself fails on one that only looked alive.
Stored lookUp(ServiceDatabase& db, const QString& transactionId) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (!db.query(db.rsmain, accountsql::transactionStored(transactionId)))
        return Stored::Unknown;
      const bool found = db.rsmain.recordCount() > 0;
      db.rsmain.close();
      return found ? Stored::Yes : Stored::No;
    } catch (const DbError&) {
      if (db.rsmain.isOpen()) db.rsmain.close();
      db.close();
    }
  }
  return Stored::Unknown;
}

// A purchase found stored: the balance and the keyword's end as they are now.
Result boughtAsStored(ServiceDatabase& db, const Order& order) {
  Result result;
  result.outcome = Outcome::Bought;
  db.query(db.rsmain, accountsql::buyerAccount(order.buyerCode), false);
  if (db.rsmain.recordCount() > 0) {
    db.rsmain.moveFirst();
    result.balance = db.rsmain.value(QStringLiteral("lmoneynow")).toDouble();
  }
  db.query(db.rsmain, accountsql::keywordEnd(order.keywordId, order.buyerCode), false);
  if (db.rsmain.recordCount() > 0) {
    db.rsmain.moveFirst();
    result.newEnd = storedDate(db.rsmain.value(QStringLiteral("lmemtimeend")));
  }
  db.rsmain.close();
  return result;
}

// The purchase's transaction. Sets commitSent just before the commit goes out.
Result charge(ServiceDatabase& db, const Order& order, const QString& promoter, qint32 commission,
              qint32 days, bool& commitSent) {
  Result result;
  Transaction allOrNothing(db, database::timeouts::kMoneyLockMilliseconds);
  try {
    db.query(db.rsmain, accountsql::keywordEnd(order.keywordId, order.buyerCode), false);
    if (db.rsmain.recordCount() != 1) {
      db.rsmain.close();
      result.outcome = Outcome::KeywordGone;
      return result;
    }
    db.rsmain.moveFirst();
    const QDate end =
        newPeriodEnd(db.rsmain.value(QStringLiteral("lmemtimeend")), order.today, days);
    db.rsmain.close();
    if (db.execute(accountsql::setKeywordEnd(order.keywordId, order.buyerCode, end), false) != 1) {
      result.outcome = Outcome::KeywordGone;
      return result;
    }
    // The stored balance may have dropped since it was read: the debit itself decides.
    if (db.execute(accountsql::debit(order.buyerCode, order.total), false) != 1) {
      result.outcome = Outcome::BalanceShort;
      return result;
    }
    // The record carries the identifier a lost answer is looked up by: without it, no purchase.
    const Statement record =
        commission > 0
            ? accountsql::commissionRecord(order.buyerCode, promoter, order.total,
                                           order.transactionId)
            : accountsql::purchaseRecord(order.buyerCode, order.total, order.transactionId);
    if (db.execute(record, false) != 1)
      throw DbError(QStringLiteral("购买记录未能保存，购买未完成"));
    // The promoter's row last: many purchases share it, so it is held for the shortest time.
    if (commission > 0) db.execute(accountsql::creditPromoter(promoter, commission), false);
    db.query(db.rsmain, accountsql::buyerAccount(order.buyerCode), false);
    db.rsmain.moveFirst();
    result.balance = db.rsmain.value(QStringLiteral("lmoneynow")).toDouble();
    db.rsmain.close();
    commitSent = true;
    allOrNothing.commit();
    result.outcome = Outcome::Bought;
    result.newEnd = end;
  } catch (...) {
    if (db.rsmain.isOpen()) db.rsmain.close();
    throw;  // the transaction rolls back as it leaves scope
  }
  return result;
}

}  // namespace

Result buy(ServiceDatabase& db, const Order& given) {
  const auto commission = account::moneytext::commission(given.total);
  const auto days = daysFor(given.months);
  if (!commission || !days) throw DbError(kOverflow);
  Order order = given;
  if (order.transactionId.isEmpty()) order.transactionId = newTransactionId();
  if (db.guarded()) return buyGuarded(db, order);

  Result result;
  if (!db.query(db.rsmain, accountsql::buyerAccount(order.buyerCode))) return result;
  if (db.rsmain.recordCount() != 1) {
    result.outcome = Outcome::AccountMissing;
    return result;
  }
  db.rsmain.moveFirst();
  const double balance = db.rsmain.value(QStringLiteral("lmoneynow")).toDouble();
  const QString promoter = db.rsmain.text(QStringLiteral("lcode_disc_from"));
  db.rsmain.close();
  if (balance - order.total < 0) {
    result.outcome = Outcome::BalanceShort;
    return result;
  }

  bool commitSent = false;
  try {
    return charge(db, order, promoter, *commission, *days, commitSent);
  } catch (const DbError&) {
    // Failed before the commit went out: rolled back, nothing stored.
    if (!commitSent) throw;
    switch (lookUp(db, order.transactionId)) {
      case Stored::Yes:
        return boughtAsStored(db, order);
      case Stored::No:
        throw;
      case Stored::Unknown:
        result.outcome = Outcome::Unknown;
        return result;
    }
    throw;
  }
}

Result settle(ServiceDatabase& db, const Order& order) {
  Result result;
  switch (lookUp(db, order.transactionId)) {
    case Stored::Yes:
      return boughtAsStored(db, order);
    case Stored::No:
      result.outcome = Outcome::NotStored;
      return result;
    case Stored::Unknown:
      result.outcome = Outcome::Unknown;
      return result;
  }
  return result;
}

}  // namespace account::purchase
