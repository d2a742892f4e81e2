/*
 * Runs the keyword purchase from the window. Each press first looks up this account's orders of
 * unknown outcome from the kept file, then reads the price and the typed months, asks for
 * confirmation, keeps the new order in the file, and calls buy(). The outcome becomes a message
 * and a refresh of the balance, the end date and the keyword list. settleKept() does the same
 * lookup at sign-in, and both lookups go through settleOne(), which takes an order out of the file
 * once its fate is known.
 */
#include "account/KeywordPurchaseController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "account/AccountStatements.h"
#include "account/KeywordPurchase.h"
#include "account/MoneyText.h"
#include "common/ClientSettings.h"
#include "common/widgets/Dialogs.h"
#include "database/ServiceDatabase.h"
#include "startup/AccountConfirmation.h"

KeywordPurchaseController::KeywordPurchaseController(ServiceDatabase& db, AccountContext& account,
                                                     const PurchaseWidgets& widgets,
                                                     QLineEdit* balanceBox,
                                                     std::function<void()> showMyKeywords,
                                                     QObject* parent)
    : QObject(parent),
      db_(db),
      account_(account),
      w_(widgets),
      balanceBox_(balanceBox),
      showMyKeywords_(std::move(showMyKeywords)) {
  // Every edit of the months recomputes the shown total, and each press of lbuykey starts one
  // purchase.
  connect(w_.lbuynum, &QLineEdit::textChanged, this, &KeywordPurchaseController::showLiveTotal);
  connect(w_.lbuykey, &QPushButton::clicked, this, &KeywordPurchaseController::buy);
}

// The months are multiplied as typed, so "2.6" months at a price of "100" shows 260元, while buy()
// rounds 2.6 half to even to 3 months and charges 300.
void KeywordPurchaseController::showLiveTotal() {
  // The months unrounded: the purchase itself rounds them.
  const double total = account::moneytext::leadingNumber(w_.lbuynum->text()) *
                       account::moneytext::leadingNumber(w_.lmoneyone->text());
  w_.lbuymoneyall->setText(account::moneytext::decimal(total) + QStringLiteral("元"));
}

namespace {

QString unknownText(const QString& id) {
  return QStringLiteral(
             "关键词购买结果未知（购买编号：%1）：确认购买时与数据库的连接中断，暂时无法查明是否已"
             "扣款。请勿重复购买；下次登录或购买时将查明结果并告知您。")
      .arg(id);
}

}  // namespace

// The order of steps matters: earlier kept orders are settled first, then the input is checked,
// then the user confirms, and the order is kept before buy() sends anything. An order that buy()
// reports as known, or that it throws for, is taken out of the file again.
void KeywordPurchaseController::buy() {
  StopFlag& stop = db_.stopFlag();
  stop.clear();
  // Every end after the confirmation sets the stop flag and closes rsmain.
  auto finish = [&] {
    stop.set();
    if (db_.rsmain.isOpen()) db_.rsmain.close();
  };
  // It stays empty until the order is in the file, so the catch drops only an order this press
  // kept itself.
  QString keptId;  // the identifier this press keeps until its outcome is known
  try {
    // False means the user has already been told about an earlier order. A kept file that cannot
    // be read throws instead and is reported by the catch below.
    if (!settleKeptBeforePurchase()) {
      finish();
      return;
    }
    if (!db_.query(db_.rsmain, accountsql::keywordPrice())) return;
    if (db_.rsmain.recordCount() < 1) throw DbError(QStringLiteral("配置记录不存在"));
    db_.rsmain.moveFirst();
    const QVariant priceValue = db_.rsmain.value(QStringLiteral("lmoneyone_seo"));
    db_.rsmain.close();
    if (priceValue.isNull()) throw DbError(QStringLiteral("无效使用 Null"));
    const double price = account::moneytext::leadingNumber(priceValue.toString());
    // A price below 1 is treated as a wrong setting: the press ends with the support address shown
    // and nothing charged.
    if (price < 1) {
      common::dialogs::showMessage(QStringLiteral("关键词购买价设置错误，请联系管理员") +
                                   ClientSettings::current().supportAddress());
      return;
    }

    const double idValue = account::moneytext::leadingNumber(w_.slid_hide->text());
    const auto months =
        account::moneytext::toInt32HalfEven(account::moneytext::leadingNumber(w_.lbuynum->text()));
    // Months that do not fit in 32 bits, or whose days overflow, throw. For example, 100000000
    // months × 35 days = 3500000000 days, which is above 2147483647.
    if (!months || !account::purchase::daysFor(*months)) throw DbError(QStringLiteral("溢出"));
    // The money columns hold cents.
    const double total = std::round(price * *months * 100) / 100;
    // The keyword id must be a whole number of at least 1, so "12.5" or an empty selection is
    // refused. Zero or negative months give a total below 1 and get the months message.
    if (total < 1 || idValue < 1 || idValue != std::floor(idValue)) {
      common::dialogs::showMessage(total < 1 ? QStringLiteral("请输入正确的购买月份")
                                             : QStringLiteral("请选择拟购买的关键词"));
      w_.lbuynum->setFocus();
      return;
    }
    const QString question = QStringLiteral("您将购买关键词优化") + QString::number(*months) +
                             QStringLiteral("个月，需付费") + account::moneytext::decimal(total) +
                             QStringLiteral(
                                 "元，一经购买，有效期内将无法更换关键词，是否确认购买？"
                                 "如需更新，请在购买前完成。");
    if (!common::dialogs::askYesNo(QStringLiteral("购买确认"), question)) return;

    const QString buyer = GetMyCode(db_, account_);
    // A code of fewer than two characters is treated as no buyer, and the press ends without a
    // charge.
    if (buyer.size() < 2) return;

    // The date is fixed by setToday() in tests. The server transaction is left empty and filled in
    // by buy() just before the commit.
    account::purchase::Order order{buyer,
                                   static_cast<qint64>(idValue),
                                   *months,
                                   total,
                                   today_.isValid() ? today_ : QDate::currentDate(),
                                   account::purchase::newTransactionId(),
                                   {}};
    // Kept before anything is sent: a purchase cut off by a crash is looked up, not forgotten.
    QString why;
    // If keeping fails, it throws before keptId is set, so nothing is dropped and nothing is sent.
    if (!kept_.keep(order, &why)) throw DbError(why);
    keptId = order.transactionId;
    // The callback keeps the same order again, now with its server transaction id, and replaces
    // the entry with the same identifier.
    const account::purchase::Result result = account::purchase::buy(
        db_, order,
        [this](const account::purchase::Order& o, QString* error) { return kept_.keep(o, error); });
    // Every outcome but Unknown is known, so the order leaves the file. An Unknown order stays for
    // the next press or sign-in.
    if (result.outcome != account::purchase::Outcome::Unknown) dropKept(keptId);
    switch (result.outcome) {
      case account::purchase::Outcome::Stopped:
      case account::purchase::Outcome::NotStored:
        return;
      case account::purchase::Outcome::Unknown:
        // Kept: the next purchase or sign-in looks it up first.
        common::dialogs::showMessage(unknownText(order.transactionId));
        break;
      case account::purchase::Outcome::AccountMissing:
        common::dialogs::showMessage(QStringLiteral("帐号信息出错"));
        break;
      case account::purchase::Outcome::BalanceShort:
        common::dialogs::showMessage(QStringLiteral("存款余额不足，无法购买"));
        break;
      case account::purchase::Outcome::KeywordGone:
        // Deleted since the list was shown, or a row of another account's list.
        common::dialogs::showMessage(
            QStringLiteral("所选关键词不在当前帐号的关键词列表中，本次购买未扣款"));
        if (showMyKeywords_) showMyKeywords_();
        break;
      case account::purchase::Outcome::Bought:
        showBought(result, order.keywordId, QStringLiteral("购买成功"));
        break;
      case account::purchase::Outcome::AlreadyBought:
        showBought(result, order.keywordId,
                   QStringLiteral("此次购买（购买编号：%1）此前已经成功，本次未重复扣款")
                       .arg(order.transactionId));
        break;
    }
  } catch (const DbError& e) {
    // Known not stored (buy() throws only then).
    if (!keptId.isEmpty()) dropKept(keptId);
    stop.set();
    common::dialogs::showMessage(QStringLiteral("关键词购买有错误发生，请重试：") +
                                 e.description());
  }
  finish();
}

// A DbError from settle() counts as Unknown, so the order stays in the file. A known outcome is
// dropped before the user is told.
account::purchase::Outcome KeywordPurchaseController::settleOne(
    const account::purchase::Order& order) {
  account::purchase::Result earlier;
  try {
    earlier = account::purchase::settle(db_, order);
  } catch (const DbError&) {
    earlier.outcome = account::purchase::Outcome::Unknown;
  }
  if (earlier.outcome == account::purchase::Outcome::Unknown) return earlier.outcome;
  dropKept(order.transactionId);
  // settle() gives only Bought, NotStored or Unknown, so anything reaching the else branch is
  // NotStored.
  if (earlier.outcome == account::purchase::Outcome::Bought)
    showBought(earlier, order.keywordId,
               QStringLiteral("之前结果未知的关键词购买（购买编号：%1）已经成功")
                   .arg(order.transactionId));
  else
    common::dialogs::showMessage(
        QStringLiteral("之前结果未知的关键词购买（购买编号：%1）没有完成，未扣款")
            .arg(order.transactionId));
  return earlier.outcome;
}

// Only the signed-in account's orders are looked up; other accounts' orders stay in the file. The
// loop stops at the first Unknown or Bought, and any later orders wait for the next press.
bool KeywordPurchaseController::settleKeptBeforePurchase() {
  QList<account::purchase::Order> orders;
  QString why;
  if (!kept_.load(&orders, &why)) throw DbError(why);
  for (const auto& order : orders) {
    if (order.buyerCode != account_.code) continue;
    switch (settleOne(order)) {
      case account::purchase::Outcome::Unknown:
        common::dialogs::showMessage(
            QStringLiteral("之前的关键词购买（购买编号：%1）结果仍未查明，查明之前不能再次购买，"
                           "请稍后重试")
                .arg(order.transactionId));
        return false;
      case account::purchase::Outcome::Bought:
        // The press ends so that the user sees the earlier purchase before deciding to buy again.
        return false;  // told; the user decides again
      default:
        break;
    }
  }
  return true;
}

// Unlike the check before a purchase, this goes through all of this account's orders and reports
// each one still unknown. A file that cannot be read is shown, not thrown.
bool KeywordPurchaseController::settleKept() {
  StopFlag& stop = db_.stopFlag();
  stop.clear();
  QList<account::purchase::Order> orders;
  QString why;
  if (!kept_.load(&orders, &why)) {
    common::dialogs::showMessage(why);
    return false;
  }
  bool allKnown = true;
  for (const auto& order : orders) {
    if (order.buyerCode != account_.code) continue;
    if (settleOne(order) != account::purchase::Outcome::Unknown) continue;
    allKnown = false;
    common::dialogs::showMessage(
        QStringLiteral("关键词购买（购买编号：%1）的结果仍未查明，下次登录或购买时将再次查询")
            .arg(order.transactionId));
  }
  if (db_.rsmain.isOpen()) db_.rsmain.close();
  stop.set();
  return allKnown;
}

// If taking an order out fails, the user is only shown the error; the order stays kept.
void KeywordPurchaseController::dropKept(const QString& transactionId) {
  QString why;
  // Left in the file, it is only looked up once more and found out again.
  if (!kept_.drop(transactionId, &why)) common::dialogs::showMessage(why);
}

// The same decimal text goes into the account's Balance slot and into the box, if there is one.
void KeywordPurchaseController::showBalance(double balance) {
  const QString text = account::moneytext::decimal(balance);
  account_.money[common::moneyslot::Balance] = text;
  if (balanceBox_) balanceBox_->setText(text);
}

// The balance is always updated, but the end date is shown only when the keyword selected now is
// the one bought.
void KeywordPurchaseController::showBought(const account::purchase::Result& result,
                                           qint64 keywordId, const QString& message) {
  showBalance(result.balance);
  // The end shown belongs to the chosen keyword: an earlier purchase may have been another's.
  if (qint64(account::moneytext::leadingNumber(w_.slid_hide->text())) == keywordId) {
    const QString end = result.newEnd.toString(Qt::ISODate);
    w_.lmemmess->setText(QStringLiteral("会员有效期至：") + end);
  }
  common::dialogs::showMessage(message);
  if (showMyKeywords_) showMyKeywords_();
}
