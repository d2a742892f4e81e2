#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QPushButton>
#include <functional>
#include <memory>

#include "account/KeywordPurchaseController.h"
#include "common/AccountContext.h"

class ServiceDatabase;

// The account tab's controls, laid into the main window's empty pages TabControlPage1 (account
// details and balance) and TabControlPage5 (promotion, agency, agent level list). It shows the
// account context, changes it after a details change or a purchase, and runs the money tools.
class AccountPage : public QObject {
  Q_OBJECT
 public:
  // Lays itself into page1 (left) and page5 (right); page1 owns it.
  AccountPage(QWidget* page1, QWidget* page5, ServiceDatabase& db, AccountContext& account);
  ~AccountPage() override;

  // Shows the account context in the controls; app/ calls it after every sign-in.
  void refresh();

  // Service values from the configuration load: the payment page (lpaybyalipay) and the
  // support contact named in the withdrawal panel (lqq, lmail).
  void setServiceValues(const QString& paymentPage, const QString& supportQq,
                        const QString& supportMail);

  // The purchase controls of the keyword tab and the keyword list rebuild (ShowMyKeywords).
  void attachPurchase(const PurchaseWidgets& widgets, std::function<void()> showMyKeywords);
  KeywordPurchaseController* purchase() const { return purchase_.get(); }

 signals:
  // PushButton2: show the login window in front and hide the main window.
  void reloginRequested();
  // lgeneral, lgetmoney, PushButton4: show a help panel (markup instruction and content).
  void helpPanelRequested(const QString& title, const QString& instruction, const QString& content);

 private:
  // The hidden account values: row id, code, digest.
  QLabel* lmessget[3];
  QLineEdit* lcodetxt;
  QLabel* lname_old;
  QLabel* lmail_old;
  QLineEdit* lname;
  QLineEdit* lmail;
  QLineEdit* lpass;
  QLineEdit* lpassre;
  QPushButton* lupdate;
  QPushButton* PushButton2;
  QLineEdit* lmoneytxt[common::moneyslot::Count];
  QPushButton* lpaybysoft;
  QPushButton* lgeneral;
  QPushButton* lgetmoney;
  QPushButton* PushButton4;
  QPushButton* ldltable;
  QListWidget* ldltablelist;

  void changeDetails();
  void pay();
  void showPanel(int which);

  ServiceDatabase& db_;
  AccountContext& account_;
  QString paymentPage_;
  QString supportQq_;
  QString supportMail_;
  std::unique_ptr<KeywordPurchaseController> purchase_;
};
