#include "startup/AccountLogin.h"

#include "common/PasswordDigest.h"
#include "common/widgets/Dialogs.h"
#include "database/ServiceDatabase.h"
#include "startup/LoginStatements.h"

namespace {

QString textOr(const Recordset& rs, const QString& column, const QString& fallback) {
  return rs.isNull(column) ? fallback : rs.text(column);
}

// Money columns come back as integers, doubles or decimal texts depending on the backend.
QString moneyText(const Recordset& rs, const QString& column) {
  if (rs.isNull(column)) return QStringLiteral("0");
  const QVariant v = rs.value(column);
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok ? QString::number(d, 'g', 15) : v.toString();
}

}  // namespace

void AccountLogin(ServiceDatabase& db, const LoginInput& input, AccountContext& account,
                  const std::function<void()>& loadConfiguration, const QDate& today) {
  StopFlag& stop = db.stopFlag();
  stop.clear();
  try {
    const QString name = common::passworddigest::normalise(input.loginName);
    QString error;
    const auto digest = common::passworddigest::digest(input.password, &error);
    if (!digest) throw DbError(error);

    // With several poolers the account's own serves it (the same at every sign-in).
    db.setAccount(name);
    if (!db.query(db.rslist, loginsql::findAccount(input.loginMode, name, *digest))) return;
    if (db.rslist.recordCount() != 1) {
      db.rslist.close();
      stop.set();
      common::dialogs::showMessage(input.loginModeText + QStringLiteral("或密码错误，请重重试"));
      return;
    }

    Recordset& rs = db.rslist;
    rs.moveFirst();
    // Nothing of the previous account survives a switch: its grade least of all. Only the
    // amount typed on the account page stays, as the login never touches it.
    AccountContext next;
    next.money[common::moneyslot::PayAmount] = account.money[common::moneyslot::PayAmount];
    next.rowId = rs.text(QStringLiteral("lid"));
    next.code = rs.text(QStringLiteral("lcode_disc"));
    next.digest = *digest;
    next.userName = textOr(rs, QStringLiteral("lusername"), name);
    next.email = textOr(rs, QStringLiteral("lemail"), QString());
    next.money[common::moneyslot::Balance] = moneyText(rs, QStringLiteral("lmoneynow"));
    next.money[common::moneyslot::Deposits] = moneyText(rs, QStringLiteral("lmoneyall"));
    next.money[common::moneyslot::Commission] = moneyText(rs, QStringLiteral("lmoneyfrom"));
    next.money[common::moneyslot::CommissionTotal] = moneyText(rs, QStringLiteral("lmoneyfromall"));
    const double deposits = rs.isNull(QStringLiteral("lmoneyall"))
                                ? 0.0
                                : rs.value(QStringLiteral("lmoneyall")).toDouble();

    if (loadConfiguration) {
      loadConfiguration();
      if (stop.isSet()) return;
    }

    // The grade is the highest one whose requirement the deposits reach; none below the lowest.
    if (!db.query(db.rslist, loginsql::gradeFor(deposits))) return;
    if (db.rslist.recordCount() > 0) {
      db.rslist.moveFirst();
      next.money[common::moneyslot::GradeName] = db.rslist.text(QStringLiteral("lgradename"));
      next.money[common::moneyslot::Discount] = db.rslist.text(QStringLiteral("ldiscount"));
    }

    const QString day = today.toString(QStringLiteral("yyyy-MM-dd"));
    db.execute(loginsql::recordLogin(day, next.rowId.toLongLong()));
    if (stop.isSet()) return;
    if (db.rslist.isOpen()) db.rslist.close();
    account = next;
  } catch (const std::exception& e) {
    stop.set();
    const auto* dbError = dynamic_cast<const DbError*>(&e);
    common::dialogs::showMessage(
        QStringLiteral("用户登录有错误发生，请联系管理员：") +
        (dbError ? dbError->description() : QString::fromStdString(e.what())));
    if (db.rslist.isOpen()) db.rslist.close();
  }
}
