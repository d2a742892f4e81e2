#pragma once

#include <QString>

// The help panels of the account page: a plain title, and an instruction and a content in the
// caption markup. Shown by the main window's help panel dialog.
struct AccountHelpPanel {
  QString title;
  QString instruction;
  QString content;
};

namespace account::help {

// Promotion (lgeneral).
AccountHelpPanel promotionPanel();
// Withdrawal (lgetmoney); the support contact is escaped.
AccountHelpPanel withdrawalPanel(const QString& supportQq, const QString& supportMail);
// Agency (PushButton4).
AccountHelpPanel agentPanel();

}  // namespace account::help
