/*
 * Builds the three sign-up statements as SQL with named parameters. Each value is bound rather
 * than spliced into the text, and each statement is tagged with a name through calls(). duplicates
 * matches on either column, so one row can clash on the name, the e-mail or both. accountByCode
 * serves both the promoter lookup and the search for an unused code. insertAccount fills five
 * columns of the new row.
 */
#include "startup/SignUpStatements.h"

namespace signupsql {

Statement duplicates(const QString& userName, const QString& email) {
  return Statement(QStringLiteral(
                       "select lid,lemail,lusername from luser_domain where lusername=:name or "
                       "lemail=:email"))
      .bind(QStringLiteral("name"), userName)
      .bind(QStringLiteral("email"), email)
      .calls(QStringLiteral("sign_up_duplicates"));
}

Statement accountByCode(const QString& code) {
  return Statement(QStringLiteral("select lid from luser_domain where lcode_disc=:code"))
      .bind(QStringLiteral("code"), code)
      .calls(QStringLiteral("sign_up_code_taken"));
}

Statement insertAccount(const QString& code, const QString& userName, const QString& digest,
                        const QString& email, const QString& promoterCode) {
  return Statement(
             QStringLiteral(
                 "insert into luser_domain(lcode_disc,lusername,lpass,lemail,lcode_disc_from) "
                 "values (:code,:name,:digest,:email,:promoter)"))
      .bind(QStringLiteral("code"), code)
      .bind(QStringLiteral("name"), userName)
      .bind(QStringLiteral("digest"), digest)
      .bind(QStringLiteral("email"), email)
      .bind(QStringLiteral("promoter"), promoterCode)
      .calls(QStringLiteral("sign_up"));
}

}  // namespace signupsql
