#pragma once

#include <QDate>
#include <QObject>
#include <functional>
#include <optional>

#include "account/KeptPurchases.h"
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
  // Where the purchases of unknown outcome are kept (KeptPurchases; the working folder's file
  // by default).
  void setKeptFile(const QString& path) { kept_ = KeptPurchases(path); }

  // Looks up the signed-in account's purchases whose outcome was unknown and tells the user
  // each one found out (run at sign-in). False when one is still unknown.
  bool settleKept();

 private:
  void showLiveTotal();
  // The kept purchases of this account looked up, each found out told. False when this press
  // must end: one is still unknown (asked about, not bought again), or one turned out stored
  // (told; the user decides again).
  bool settleKeptBeforePurchase();
  // One kept purchase looked up and, once found out, told and taken out of the file.
  account::purchase::Outcome settleOne(const account::purchase::Order& order);
  void showBalance(double balance);
  void showBought(const account::purchase::Result& result, qint64 keywordId,
                  const QString& message);
  void dropKept(const QString& transactionId);

  ServiceDatabase& db_;
  AccountContext& account_;
  PurchaseWidgets w_;
  QLineEdit* balanceBox_;
  std::function<void()> showMyKeywords_;
  QDate today_;
  KeptPurchases kept_;
};
