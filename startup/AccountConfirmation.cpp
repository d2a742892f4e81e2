/*
 * Reads an account's code again from rsmain and tells the user when it cannot be confirmed.
 */
#include "startup/AccountConfirmation.h"

#include "common/widgets/Dialogs.h"
#include "database/ServiceDatabase.h"
#include "startup/LoginStatements.h"

QString GetMyCode(ServiceDatabase& db, const AccountContext& account) {
  StopFlag& stop = db.stopFlag();
  stop.clear();
  QString result;
  bool numeric = false;
  const qint64 rowId = account.rowId.trimmed().toLongLong(&numeric);
  // A row id that is no number matches no account.
  if (numeric) {
    const auto statement =
        loginsql::confirmCode(account.code.trimmed(), rowId, account.digest.trimmed());
    if (!db.query(db.rsmain, statement)) return {};
    // Exactly one matching row is needed; none or several leave result empty.
    if (db.rsmain.recordCount() == 1) {
      db.rsmain.moveFirst();
      result = db.rsmain.text(QStringLiteral("lcode_disc"));
    }
  }
  // An empty result, or one only one character long, counts as a failure.
  if (result.size() < 2) {
    stop.set();
    common::dialogs::showMessage(QStringLiteral("识别码获取错误，请联系管理员"));
    return {};
  }
  return result;
}
