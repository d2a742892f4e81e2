/*
 * Runs a details change of the signed-in account in one pass: confirm the account through
 * GetMyCode, normalise the input, digest the password, show every rule refusal, look for another
 * account already holding a changed name or e-mail, then write name, e-mail and digest and copy
 * them into the account context. The database's stop flag is cleared at the start and set at the
 * end. A DbError anywhere, including a failed digest, is shown and still ends with clearPassword
 * set. The caller reads the Outcome to refill its fields and move the focus.
 */
#include "account/AccountDetails.h"

#include "account/AccountStatements.h"
#include "common/PasswordDigest.h"
#include "common/widgets/Dialogs.h"
#include "database/ServiceDatabase.h"
#include "startup/AccountConfirmation.h"

namespace account::details {

Outcome change(ServiceDatabase& db, AccountContext& account, const Input& input) {
  StopFlag& stop = db.stopFlag();
  stop.clear();
  Outcome out;

  // false: the account could not be confirmed or the connection was lost; reported already.
  auto body = [&]() -> bool {
    const QString code = GetMyCode(db, account);
    // A code under two characters counts as not confirmed: body returns false, and change returns
    // out with every flag still false, so the caller changes nothing.
    if (code.size() < 2) return false;
    out.confirmed = true;
    out.name = startup::signuprules::normalise(input.name);
    out.email = startup::signuprules::normalise(input.email);
    const QString password = startup::signuprules::normalise(input.password);
    const QString repeat = startup::signuprules::normalise(input.repeat);
    QString why;
    const auto digest = common::passworddigest::digest(password, &why);
    // A failed digest is raised as a DbError so it reaches the same message path as a database
    // error.
    if (!digest) throw DbError(why);

    const auto refusals =
        startup::signuprules::detailsRefusals(out.name, password, repeat, out.email);
    // Every refusal is shown, and the focus ends on the last one's field: refusals for Name then
    // Email leave the focus on Email.
    for (const auto& r : refusals) {
      common::dialogs::showMessage(r.message);
      out.focus = r.focus;
    }
    // Returning true still sets clearPassword, so a refused change also empties the password box.
    if (!refusals.isEmpty()) return true;

    if (!db.query(db.rsmain, accountsql::detailsDuplicates(out.name, out.email, account.userName,
                                                           account.email)))
      return false;
    // Any row is a clash, and the first row picks the message: the e-mail when its lemail equals
    // the new e-mail, otherwise the name.
    if (db.rsmain.recordCount() > 0) {
      db.rsmain.moveFirst();
      if (db.rsmain.text(QStringLiteral("lemail")) == out.email) {
        common::dialogs::showMessage(QStringLiteral("电子信箱") + out.email +
                                     QStringLiteral("已存在"));
        out.focus = startup::signuprules::Field::Email;
      } else {
        common::dialogs::showMessage(QStringLiteral("用户名") + out.name +
                                     QStringLiteral("已存在"));
        out.focus = startup::signuprules::Field::Name;
      }
      return true;
    }

    if (!db.isOpen()) db.EnsureConnected();
    // A stop raised while reconnecting ends the change before the write.
    if (stop.isSet()) return false;
    // Success only when the account's row took the new values.
    if (db.execute(accountsql::updateDetails(out.name, out.email, *digest, code), false) != 1) {
      common::dialogs::showMessage(QStringLiteral("帐号信息未能更新，请重新登录后再试"));
      return true;
    }

    // The context takes the new values only after exactly one row was updated.
    account.userName = out.name;
    account.email = out.email;
    account.digest = *digest;
    out.updated = true;
    common::dialogs::showMessage(QStringLiteral("信息已成功更新"));
    return true;
  };

  try {
    if (!body()) return out;
  } catch (const DbError& e) {
    stop.set();
    common::dialogs::showMessage(QStringLiteral("有错误发生，请联系管理员：") + e.description());
  }
  stop.set();
  if (db.rsmain.isOpen()) db.rsmain.close();
  out.clearPassword = true;
  return out;
}

}  // namespace account::details
