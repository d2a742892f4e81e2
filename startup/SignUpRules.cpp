/*
 * Checks the sign-up and account-details inputs and turns each failure into a Refusal, which
 * carries a message and the field that should take the focus. The two public entry points differ
 * only in order. signUpRefusals checks the e-mail shape, then the name length, then the password
 * length, then the repeat match. detailsRefusals checks the match first. Each returns the first of
 * these that fails, alone. Only when all of them pass do the character checks run, and those
 * collect every failure. The allowed set holds only lower-case letters, so inputs are expected to
 * go through normalise first.
 */
#include "startup/SignUpRules.h"

#include <optional>

namespace startup::signuprules {
namespace {

// Built once, on the first call, as a function-local static.
const QString& allowedSet() {
  static const QString set = QStringLiteral("0123456789qwertyuiopasdfghjklzxcvbnm-_.@");
  return set;
}

bool badLength(const QString& text) {
  // The bounds are inclusive: 4 and 20 characters pass, 3 and 21 fail.
  return text.size() < kMinLength || text.size() > kMaxLength;
}

std::optional<Refusal> emailShape(const QString& email) {
  // The shape is only a length and an '@' anywhere, so "a@b" is refused for its 3 characters and
  // not for its form.
  if (badLength(email) || !email.contains(QLatin1Char('@')))
    return Refusal{QStringLiteral("请输入合法的email地址"), Field::Email};
  return std::nullopt;
}

std::optional<Refusal> nameLength(const QString& name) {
  if (badLength(name)) return Refusal{QStringLiteral("用户名限于4到20个字符"), Field::Name};
  return std::nullopt;
}

std::optional<Refusal> passwordLength(const QString& password) {
  if (badLength(password)) return Refusal{QStringLiteral("密码限于4到20个字符"), Field::Password};
  return std::nullopt;
}

// Each check runs whatever the one before found, so one press may show all three.
QList<Refusal> characterRefusals(const QString& name, const QString& password,
                                 const QString& email) {
  QList<Refusal> out;
  // The order of the appends fixes the order of the messages: password, then name, then e-mail.
  if (!allowedOnly(password)) out << Refusal{QStringLiteral("密码限于数字、字母"), Field::Password};
  if (!allowedOnly(name))
    out << Refusal{QStringLiteral("用户名限于数字、字母、下划线"), Field::Name};
  if (!allowedOnly(email))
    out << Refusal{QStringLiteral("请输入正确的email地址，暂不支持中文信箱"), Field::Email};
  return out;
}

}  // namespace

QString normalise(const QString& text) {
  QString out = text;
  // Only U+0020 is removed, so tabs and other blanks remain. For example, " Buy Er2 " becomes
  // "buyer2".
  out.remove(QLatin1Char(' '));
  return out.toLower();
}

bool allowedOnly(const QString& text) {
  for (const QChar c : text)
    if (!allowedSet().contains(c)) return false;
  return true;
}

QList<Refusal> signUpRefusals(const QString& name, const QString& password, const QString& repeat,
                              const QString& email) {
  // A failing length or shape check is wrapped as a one-element list.
  if (auto r = emailShape(email)) return {*r};
  if (auto r = nameLength(name)) return {*r};
  if (auto r = passwordLength(password)) return {*r};
  if (repeat != password) return {{QStringLiteral("两次密码输入不一致，请重输"), Field::Repeat}};
  // This is reached only when every length and the match pass.
  return characterRefusals(name, password, email);
}

QList<Refusal> detailsRefusals(const QString& name, const QString& password, const QString& repeat,
                               const QString& email) {
  if (repeat != password) return {{QStringLiteral("两次密码不一致"), Field::Repeat}};
  if (auto r = emailShape(email)) return {*r};
  if (auto r = nameLength(name)) return {*r};
  if (auto r = passwordLength(password)) return {*r};
  return characterRefusals(name, password, email);
}

}  // namespace startup::signuprules
