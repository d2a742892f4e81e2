#pragma once

#include <QString>
#include <optional>

#include "common/AccountContext.h"
#include "startup/SignUpRules.h"

class ServiceDatabase;

// The account details change (user name, e-mail, password) without its window.
namespace account::details {

struct Input {
  QString name;
  QString email;
  QString password;
  QString repeat;
};

struct Outcome {
  bool confirmed = false;      // past GetMyCode: the normalised name and e-mail go back
  bool updated = false;        // written; the account context holds the new values
  bool clearPassword = false;  // the change ran to its end: the password box is emptied
  QString name;                // normalised
  QString email;               // normalised
  std::optional<startup::signuprules::Field> focus;
};

// Confirms the account, checks the input, looks for another account with a changed name or
// e-mail, writes all three values through execute() and updates the account context.
Outcome change(ServiceDatabase& db, AccountContext& account, const Input& input);

}  // namespace account::details
