#pragma once

#include <QString>
#include <QTime>
#include <functional>
#include <optional>

#include "startup/SignUpRules.h"

class ServiceDatabase;

// The account sign-up without its window: the checks, the duplicate and promoter lookups, the new
// identification code and the insert. Messages go through common/widgets/Dialogs.h.
namespace startup::signup {

// A code is tried at most this many times: each try draws one of 9999 numbers for the same
// second, so running out means that second is crowded or the lookups misbehave.
inline constexpr int kMaxCodeDraws = 100;

// The prefix letter followed by the time of day "HHMMSS".
QString codeStem(const QString& prefix, const QTime& time);

// One lower-case letter from the client setting (codes are looked up in lower case at login).
QString prefixLetter(const QString& setting);

// A new identification code that no account has yet: stem + a number from 1 to 9999 drawn by
// draw (random when empty). Empty on failure, then the stop flag is set (or the database
// failure shown). Yields to the message loop between tries.
QString MakeIdentificationCode(ServiceDatabase& db, const QString& prefix, const QTime& now,
                               const std::function<int()>& draw = {});

struct Input {
  QString name;
  QString password;
  QString repeat;
  QString email;
};

struct Outcome {
  bool created = false;
  Input normalised;                                  // written back into the boxes in any case
  std::optional<startup::signuprules::Field> focus;  // where the refusal puts the focus
};

// The sign-up on pressing llogin. promoterCode is the caption of the login window's lcodefrom.
Outcome run(ServiceDatabase& db, const Input& input, const QString& promoterCode,
            const QString& prefix, const std::function<int()>& draw = {});

}  // namespace startup::signup
