#pragma once

#include <QList>
#include <QString>

// The account input rules shared by the sign-up and the account details change: blanks removed
// and lower-cased, a fixed set of characters, lengths of 4 to 20.
namespace startup::signuprules {

inline constexpr int kMinLength = 4;
inline constexpr int kMaxLength = 20;

// Every blank (" ") removed, then lower-cased.
QString normalise(const QString& text);

// True when every character is a digit, a lower-case letter or one of "-_.@".
bool allowedOnly(const QString& text);

// The box a refusal sends the focus to.
enum class Field { Name, Password, Repeat, Email };

struct Refusal {
  QString message;
  Field focus;
};

// The refusals of the sign-up for normalised inputs, in the order they are shown: the first
// length or match check that fails alone, otherwise every failing character check (up to three).
// Empty when the input passes.
QList<Refusal> signUpRefusals(const QString& name, const QString& password, const QString& repeat,
                              const QString& email);

// The same for the account details change, where the match of the two passwords comes first.
QList<Refusal> detailsRefusals(const QString& name, const QString& password, const QString& repeat,
                               const QString& email);

}  // namespace startup::signuprules
