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
  connect(w_.lbuynum, &QLineEdit::textChanged, this, &KeywordPurchaseController::showLiveTotal);
  connect(w_.lbuykey, &QPushButton::clicked, this, &KeywordPurchaseController::buy);
}

void KeywordPurchaseController::showLiveTotal() {
  // The months unrounded: the purchase itself rounds them.
  const double total = account::moneytext::leadingNumber(w_.lbuynum->text()) *
                       account::moneytext::leadingNumber(w_.lmoneyone->text());
  w_.lbuymoneyall->setText(account::moneytext::decimal(total) + QStringLiteral("元"));
}

void KeywordPurchaseController::buy() {
  StopFlag& stop = db_.stopFlag();
  stop.clear();
  // Every end after the confirmation sets the stop flag and closes rsmain.
  auto finish = [&] {
    stop.set();
    if (db_.rsmain.isOpen()) db_.rsmain.close();
  };
  try {
    if (!settleEarlierPurchase()) return;
    if (!db_.query(db_.rsmain, accountsql::keywordPrice())) return;
    if (db_.rsmain.recordCount() < 1) throw DbError(QStringLiteral("配置记录不存在"));
    db_.rsmain.moveFirst();
    const QVariant priceValue = db_.rsmain.value(QStringLiteral("lmoneyone_seo"));
    db_.rsmain.close();
    if (priceValue.isNull()) throw DbError(QStringLiteral("无效使用 Null"));
    const double price = account::moneytext::leadingNumber(priceValue.toString());
    if (price < 1) {
      common::dialogs::showMessage(QStringLiteral("关键词购买价设置错误，请联系管理员") +
                                   ClientSettings::current().supportAddress());
      return;
    }

    const double idValue = account::moneytext::leadingNumber(w_.slid_hide->text());
    const auto months =
        account::moneytext::toInt32HalfEven(account::moneytext::leadingNumber(w_.lbuynum->text()));
    if (!months || !account::purchase::daysFor(*months)) throw DbError(QStringLiteral("溢出"));
    // The money columns hold cents.
    const double total = std::round(price * *months * 100) / 100;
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
    if (buyer.size() < 2) return;

    const account::purchase::Order order{buyer,
                                         static_cast<qint64>(idValue),
                                         *months,
                                         total,
                                         today_.isValid() ? today_ : QDate::currentDate(),
                                         account::purchase::newTransactionId()};
    const account::purchase::Result result = account::purchase::buy(db_, order);
    switch (result.outcome) {
      case account::purchase::Outcome::Stopped:
      case account::purchase::Outcome::NotStored:
        return;
      case account::purchase::Outcome::Unknown:
        // The reconnection has reported; the next purchase looks this one up first.
        unsettled_ = order;
        return;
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
        showBought(result);
        break;
    }
  } catch (const DbError& e) {
    stop.set();
    common::dialogs::showMessage(QStringLiteral("关键词购买有错误发生，请重试：") +
                                 e.description());
  }
  finish();
}

bool KeywordPurchaseController::settleEarlierPurchase() {
  if (!unsettled_) return true;
  const account::purchase::Result earlier = account::purchase::settle(db_, *unsettled_);
  if (earlier.outcome == account::purchase::Outcome::Unknown) return false;
  unsettled_.reset();
  if (earlier.outcome != account::purchase::Outcome::Bought) return true;
  showBought(earlier);
  db_.stopFlag().set();
  return false;
}

void KeywordPurchaseController::showBought(const account::purchase::Result& result) {
  const QString balance = account::moneytext::decimal(result.balance);
  account_.money[common::moneyslot::Balance] = balance;
  if (balanceBox_) balanceBox_->setText(balance);
  const QString end = result.newEnd.toString(Qt::ISODate);
  w_.lmemmess->setText(QStringLiteral("会员有效期至：") + end);
  common::dialogs::showMessage(QStringLiteral("购买成功"));
  if (showMyKeywords_) showMyKeywords_();
}
