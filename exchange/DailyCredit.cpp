#include "exchange/DailyCredit.h"

#include "database/ServiceDatabase.h"
#include "database/Transaction.h"
#include "exchange/ExchangeStatements.h"

namespace exchange {
namespace {

using database::commitfate::Fate;

const QString kDoneToday = QStringLiteral("今天优化任务已完成，每天只需优化一次");
// The statement sets the remaining chances to the configured number: the message names it.
const QString kCredited = QStringLiteral("优化完成，您的激活关键词剩余优化机会已设为%1次");
const QString kCreditFailed = QStringLiteral("增加优化机会有错误发生：");
// Messages kept on one line each so that their words are not split.
// clang-format off
const QString kUnknown = QStringLiteral("增加优化机会的结果未知：确认时与数据库的连接中断，暂时无法查明今天的优化机会是否已增加。下次开始优化时将查明结果并告知您。");
const QString kEarlierStored = QStringLiteral("之前结果未知的优化机会增加已经成功，您的激活关键词剩余优化机会已设为%1次");
const QString kEarlierNotStored = QStringLiteral("之前结果未知的优化机会增加没有完成，优化机会未增加");
const QString kStillUnknown = QStringLiteral("之前增加优化机会的结果仍未查明，查明之前不会再次增加，请稍后重试");
// clang-format on

QString joined(const QString& first, const QString& second) {
  if (first.isEmpty()) return second;
  if (second.isEmpty()) return first;
  return first + QLatin1Char('\n') + second;
}

}  // namespace

Fate DailyCredit::lookUp(const Unknown& credit) {
  // Today's row of this address or code is the credit's own: none was there when it began.
  return database::commitfate::ask(db_, credit.serverTransaction, [&] {
    if (credit.day != QDate::currentDate()) return Fate::Unknown;
    return database::commitfate::byRow(db_, exchangesql::creditToday(credit.address, credit.code));
  });
}

QString DailyCredit::settleEarlier() {
  if (!unknown_) return {};
  switch (lookUp(*unknown_)) {
    case Fate::Stored: {
      const int chances = unknown_->chances;
      unknown_.reset();
      return kEarlierStored.arg(chances);
    }
    case Fate::NotStored:
      unknown_.reset();
      return kEarlierNotStored;
    case Fate::Unknown:
      break;
  }
  return {};
}

QString DailyCredit::give(const QString& address, const QString& code) {
  // A credit whose outcome is unknown is found out first: giving another could give it twice.
  QString earlier;
  if (unknown_) {
    earlier = settleEarlier();
    if (unknown_) return kStillUnknown;
  }
  Unknown sent;
  bool commitSent = false;
  try {
    if (!db_.isOpen()) db_.EnsureConnected();
    if (!db_.query(db_.rsmain, exchangesql::creditToday(address, code))) return earlier;
    if (db_.rsmain.recordCount() > 0) {
      db_.rsmain.close();
      return joined(earlier, kDoneToday);
    }
    if (!db_.query(db_.rsmain, exchangesql::chancesPerDay())) return earlier;
    if (db_.stopFlag().isSet()) return earlier;
    if (db_.rsmain.recordCount() == 0) throw DbError(QStringLiteral("lconfig_all 没有记录"));
    db_.rsmain.moveFirst();
    const int chances = db_.rsmain.value(QStringLiteral("lnumevery_seo")).toInt();
    db_.rsmain.close();
    sent = Unknown{{}, address, code, chances, QDate::currentDate()};
    // The day's row and the chances stand or fall together: a failure writes nothing.
    Transaction credit(db_);
    // Without the day's row the guarded service gives no chances: nothing is claimed then.
    if (db_.execute(exchangesql::recordCredit(address, code), false) != 1)
      throw DbError(QStringLiteral("今日优化记录未能保存"));
    db_.execute(exchangesql::setRemainingChances(chances, code), false);
    sent.serverTransaction = db_.transactionId();
    commitSent = true;
    credit.commit();
    return joined(earlier, kCredited.arg(chances));
  } catch (const DbError& e) {
    if (db_.rsmain.isOpen()) db_.rsmain.close();
    // Before the COMMIT went out nothing can have been stored.
    if (!commitSent) return joined(earlier, kCreditFailed + e.description());
    switch (lookUp(sent)) {
      case Fate::Stored:
        return joined(earlier, kCredited.arg(sent.chances));
      case Fate::NotStored:
        return joined(earlier, kCreditFailed + e.description());
      case Fate::Unknown:
        break;
    }
    unknown_ = sent;
    return joined(earlier, kUnknown);
  }
}

}  // namespace exchange
