#pragma once

#include <QDate>
#include <QString>
#include <functional>

#include "common/AccountContext.h"

class ServiceDatabase;

// What the login window hands to the account login check.
struct LoginInput {
  QString loginName;      // as typed
  QString password;       // as typed
  int loginMode = 0;      // 0 user name, 1 e-mail, 2 identification code
  QString loginModeText;  // the login mode's caption, which starts the refusal message
};

// The account login check: finds the account by login name and password digest, fills the
// account context, loads the service configuration (loadConfiguration, when given; it sets
// the stop flag when it fails), looks up the agent grade and records the login. The result is
// the stop flag: clear means signed in. On failure it has told the user, and the account
// context is left as it was.
void AccountLogin(ServiceDatabase& db, const LoginInput& input, AccountContext& account,
                  const std::function<void()>& loadConfiguration = {},
                  const QDate& today = QDate::currentDate());
