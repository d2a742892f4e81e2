#include "account/KeywordPurchase.h"

#include <QDateTime>
#include <QUuid>
#include <limits>

#include "account/AccountStatements.h"
#include "account/MoneyText.h"
#include "database/CommitFate.h"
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

using database::commitfate::Fate;

// A unique identifier stored twice: the purchase's money record met the first one's.
bool isDuplicateIdentifier(const DbError& e) {
  const QString& d = e.description();
  return d.contains(QLatin1String("ltxid"), Qt::CaseInsensitive) &&
         (d.contains(QLatin1String("23505")) ||
          d.contains(QLatin1String("unique"), Qt::CaseInsensitive) ||
          d.contains(QLatin1String("duplicate"), Qt::CaseInsensitive));
}

// Whether the order was stored: by its server transaction when that is known, else by its record.
Fate lookUp(ServiceDatabase& db, const Order& order) {
  // By its record when no server transaction tells.
  return database::commitfate::ask(db, order.serverTransaction, [&] {
    return database::commitfate::byRow(db, accountsql::transactionStored(order.transactionId));
  });
}

// A purchase found stored: the balance and the keyword's end as they are now.
Result boughtAsStored(ServiceDatabase& db, const Order& order, Outcome outcome = Outcome::Bought) {
  Result result;
  result.outcome = outcome;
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

// What the caller learns of a purchase whose commit went out and whose answer did not come.
Result afterLostCommit(ServiceDatabase& db, const Order& order, const DbError& error) {
  switch (lookUp(db, order)) {
    case Fate::Stored:
      return boughtAsStored(db, order);
    case Fate::NotStored:
      throw error;
    case Fate::Unknown:
      break;
  }
  Result result;
  result.outcome = Outcome::Unknown;
  return result;
}

// Learns the transaction's id and hands the order to keep before the COMMIT goes out.
void keepBeforeCommit(ServiceDatabase& db, Order& order, const KeepOrder& keep) {
  order.serverTransaction = db.transactionId();
  QString why;
  if (keep && !keep(order, &why)) throw DbError(why);
}

// The guarded deployment: one call does it all, in a transaction of the client's so that its id is
// known before the COMMIT.
Result buyGuarded(ServiceDatabase& db, Order& order, const KeepOrder& keep) {
  Result result;
  if (!db.isOpen()) {
    db.EnsureConnected();
    if (db.stopFlag().isSet() || !db.isOpen()) return result;
  }
  bool commitSent = false;
  try {
    Transaction allOrNothing(db, database::timeouts::kMoneyLockMilliseconds);
    db.query(db.rsmain,
             accountsql::guardedPurchase(order.buyerCode, order.keywordId, order.months,
                                         order.transactionId),
             false);
    if (db.rsmain.recordCount() != 1) {
      db.rsmain.close();
      throw DbError(QStringLiteral("购买结果不明"));
    }
    db.rsmain.moveFirst();
    const QString outcome = db.rsmain.text(QStringLiteral("loutcome"));
    result.balance = db.rsmain.value(QStringLiteral("lmoneynow")).toDouble();
    result.newEnd = storedDate(db.rsmain.value(QStringLiteral("lmemtimeend")));
    db.rsmain.close();
    if (outcome == QLatin1String("bought")) {
      keepBeforeCommit(db, order, keep);
      commitSent = true;
      allOrNothing.commit();
      result.outcome = Outcome::Bought;
    } else if (outcome == QLatin1String("already_bought")) {
      result.outcome = Outcome::AlreadyBought;
    } else if (outcome == QLatin1String("balance_short")) {
      result.outcome = Outcome::BalanceShort;
    } else if (outcome == QLatin1String("keyword_gone")) {
      result.outcome = Outcome::KeywordGone;
    } else {
      result.outcome = Outcome::AccountMissing;
    }
  } catch (const DbError& e) {
    if (db.rsmain.isOpen()) db.rsmain.close();
    // Before the COMMIT went out nothing can have been stored (the server rolls an unfinished
    // transaction back, also when the connection is lost).
    if (!commitSent) {
      if (isDuplicateIdentifier(e)) return boughtAsStored(db, order, Outcome::AlreadyBought);
      throw;
    }
    return afterLostCommit(db, order, e);
  }
  return result;
}

// The purchase's transaction. Sets commitSent just before the commit goes out.
Result charge(ServiceDatabase& db, Order& order, const QString& promoter, qint32 commission,
              qint32 days, const KeepOrder& keep, bool& commitSent) {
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
    keepBeforeCommit(db, order, keep);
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

Result buy(ServiceDatabase& db, const Order& given, const KeepOrder& keep) {
  const auto commission = account::moneytext::commission(given.total);
  const auto days = daysFor(given.months);
  if (!commission || !days) throw DbError(kOverflow);
  Order order = given;
  if (order.transactionId.isEmpty()) order.transactionId = newTransactionId();
  order.serverTransaction.clear();
  if (db.guarded()) return buyGuarded(db, order, keep);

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
    return charge(db, order, promoter, *commission, *days, keep, commitSent);
  } catch (const DbError& e) {
    // Failed before the commit went out: rolled back, nothing stored now. A record that met the
    // same identifier's: that purchase was stored before.
    if (!commitSent) {
      if (isDuplicateIdentifier(e)) return boughtAsStored(db, order, Outcome::AlreadyBought);
      throw;
    }
    return afterLostCommit(db, order, e);
  }
}

Result settle(ServiceDatabase& db, const Order& order) {
  Result result;
  switch (lookUp(db, order)) {
    case Fate::Stored:
      return boughtAsStored(db, order);
    case Fate::NotStored:
      result.outcome = Outcome::NotStored;
      return result;
    case Fate::Unknown:
      result.outcome = Outcome::Unknown;
      return result;
  }
  return result;
}

}  // namespace account::purchase
