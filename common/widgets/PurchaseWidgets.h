#pragma once

class QLabel;
class QLineEdit;
class QPushButton;

// The purchase controls of the keyword tab, lent as one group to the purchase that drives them.
struct PurchaseWidgets {
  QLineEdit* lbuynum = nullptr;    // months
  QLabel* lbuymoneyall = nullptr;  // live total
  QLabel* lmoneyone = nullptr;     // monthly price as loaded at sign-in
  QPushButton* lbuykey = nullptr;  // 购买
  QLabel* slid_hide = nullptr;     // chosen keyword's lid
  QLabel* lmemmess = nullptr;      // end of its paid period
};
