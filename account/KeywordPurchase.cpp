#include "account/KeywordPurchase.h"

#include <QDateTime>
#include <limits>

#include "account/AccountStatements.h"
#include "account/MoneyText.h"
#include "database/ServiceDatabase.h"
#include "database/Transaction.h"

namespace purchase {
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
  if (!db.query(db.rsmain,
                accountsql::guardedPurchase(order.buyerCode, order.keywordId, order.months)))
    return result;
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

Result buy(ServiceDatabase& db, const Order& order) {
  const auto commission = moneytext::commission(order.total);
  const auto days = daysFor(order.months);
  if (!commission || !days) throw DbError(kOverflow);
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

  Transaction allOrNothing(db);
  try {
    // The stored balance may have dropped since it was read: the debit itself decides.
    if (db.execute(accountsql::debit(order.buyerCode, order.total), false) != 1) {
      result.outcome = Outcome::BalanceShort;
      return result;
    }
    if (*commission > 0) {
      db.execute(accountsql::creditPromoter(promoter, *commission), false);
      db.execute(accountsql::commissionRecord(order.buyerCode, promoter, order.total), false);
    }
    db.query(db.rsmain, accountsql::keywordEnd(order.keywordId, order.buyerCode), false);
    if (db.rsmain.recordCount() != 1) {
      db.rsmain.close();
      result.outcome = Outcome::KeywordGone;
      return result;
    }
    db.rsmain.moveFirst();
    const QDate end =
        newPeriodEnd(db.rsmain.value(QStringLiteral("lmemtimeend")), order.today, *days);
    if (db.execute(accountsql::setKeywordEnd(order.keywordId, order.buyerCode, end), false) != 1) {
      result.outcome = Outcome::KeywordGone;
      return result;
    }
    db.query(db.rsmain, accountsql::buyerAccount(order.buyerCode), false);
    db.rsmain.moveFirst();
    result.balance = db.rsmain.value(QStringLiteral("lmoneynow")).toDouble();
    db.rsmain.close();
    allOrNothing.commit();
    result.outcome = Outcome::Bought;
    result.newEnd = end;
  } catch (...) {
    if (db.rsmain.isOpen()) db.rsmain.close();
    throw;  // the transaction rolls back as it leaves scope
  }
  return result;
}

}  // namespace purchase
