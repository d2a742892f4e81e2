#pragma once

#include <QString>
#include <array>

// The signed-in account: filled by the account login, shown and read by the main window.
struct AccountContext {
  QString rowId;     // lid
  QString code;      // lcode_disc
  QString digest;    // password digest
  QString userName;  // lusername, or the normalised login name
  QString email;     // lemail, or empty
  // Balance, total deposits, (unused by login), commission balance, total commission,
  // agent grade name, agent discount.
  std::array<QString, 7> money{
      QStringLiteral("0"), QStringLiteral("0"), QString(), QStringLiteral("0"),
      QStringLiteral("0"), QString(),           QString()};
};
