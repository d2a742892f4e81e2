#pragma once

#include <QDate>
#include <QObject>
#include <functional>
#include <optional>

#include "account/KeywordPurchase.h"
#include "common/AccountContext.h"
#include "common/widgets/PurchaseWidgets.h"

class QLabel;
class QLineEdit;
class QPushButton;
class ServiceDatabase;

// The keyword purchase on lbuykey and the live total on lbuynum. balanceBox is lmoneytxt
// element 0 of the account page; showMyKeywords rebuilds the keyword list afterwards.
class KeywordPurchaseController : public QObject {
  Q_OBJECT
 public:
  KeywordPurchaseController(ServiceDatabase& db, AccountContext& account,
                            const PurchaseWidgets& widgets, QLineEdit* balanceBox,
                            std::function<void()> showMyKeywords, QObject* parent = nullptr);

  // The purchase as pressing lbuykey runs it.
  void buy();
  // Tests fix the client's date.
  void setToday(const QDate& today) { today_ = today; }

 private:
  void showLiveTotal();
  // False when a purchase whose outcome is still unknown keeps this one from starting; shows
  // that purchase's success when it turns out stored.
  bool settleEarlierPurchase();
  void showBought(const account::purchase::Result& result);

  ServiceDatabase& db_;
  AccountContext& account_;
  PurchaseWidgets w_;
  QLineEdit* balanceBox_;
  std::function<void()> showMyKeywords_;
  QDate today_;
  // A purchase whose commit went unanswered and could not be looked up yet.
  std::optional<account::purchase::Order> unsettled_;
};
