#pragma once

#include <QString>
#include <array>

// The account's money slots, in the order of the account page's money boxes (lmoneytxt_N).
namespace common::moneyslot {
enum Slot : int {
  Balance,          // lmoneynow
  Deposits,         // lmoneyall
  PayAmount,        // the amount typed on the account page; the login leaves it alone
  Commission,       // lmoneyfrom: commission balance
  CommissionTotal,  // lmoneyfromall
  GradeName,        // agent grade name
  Discount,         // agent discount
  Count
};
}  // namespace common::moneyslot

// The signed-in account: filled by the account login, shown and read by the main window.
struct AccountContext {
  QString rowId;     // lid
  QString code;      // lcode_disc
  QString digest;    // password digest
  QString userName;  // lusername, or the normalised login name
  QString email;     // lemail, or empty
  // Indexed by common::moneyslot::Slot.
  std::array<QString, common::moneyslot::Count> money{
      QStringLiteral("0"), QStringLiteral("0"), QString(), QStringLiteral("0"),
      QStringLiteral("0"), QString(),           QString()};
};
