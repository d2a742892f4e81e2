/*
 * Builds the sign-in statements: each fixes its SQL text, binds its values by name and passes a
 * name to calls().
 */
#include "startup/LoginStatements.h"

namespace loginsql {

Statement findAccount(int loginMode, const QString& loginName, const QString& digest) {
  // The defaults cover every mode except 0 and 1, so mode 2 or any unknown mode searches
  // lcode_disc. Only the column name is pasted into the text; the login name and digest stay bound
  // values.
  QString column = QStringLiteral("lcode_disc");
  QString signIn = QStringLiteral("sign_in_by_code");
  if (loginMode == 0) {
    column = QStringLiteral("lusername");
    signIn = QStringLiteral("sign_in_by_name");
  }
  if (loginMode == 1) {
    column = QStringLiteral("lemail");
    signIn = QStringLiteral("sign_in_by_email");
  }
  return Statement(QStringLiteral("select * from luser_domain where ") + column +
                   QStringLiteral("=:name and lpass=:digest"))
      .bind(QStringLiteral("name"), loginName)
      .bind(QStringLiteral("digest"), digest)
      .calls(signIn);
}

Statement gradeFor(double totalDeposits) {
  // Because the rows are sorted by lmoney descending, the first row is the highest grade the
  // deposits reach. Example: deposits of 500 over grades at 0, 300 and 1000 yield 300, then 0.
  return Statement(QStringLiteral("select * from ldlset where lmoney<=:money order by lmoney desc"))
      .bind(QStringLiteral("money"), totalDeposits)
      .calls(QStringLiteral("grade_for"));
}

Statement recordLogin(const QString& today, qint64 rowId) {
  // The use count is raised inside SQL, so the update needs no earlier read of it.
  return Statement(QStringLiteral("update luser_domain set lusetime_seo=:today,"
                                  "lusenum_seo=lusenum_seo+1 where lid=:id"))
      .bind(QStringLiteral("today"), today)
      .bind(QStringLiteral("id"), rowId)
      .calls(QStringLiteral("record_login"));
}

// A row is returned only when the code, the row id and the digest all match on that same row.
Statement confirmCode(const QString& code, qint64 rowId, const QString& digest) {
  return Statement(QStringLiteral("select lcode_disc from luser_domain where lcode_disc=:code "
                                  "and lid=:id and  lpass=:digest"))
      .bind(QStringLiteral("code"), code)
      .bind(QStringLiteral("id"), rowId)
      .bind(QStringLiteral("digest"), digest)
      .calls(QStringLiteral("confirm_code"));
}

}  // namespace loginsql
