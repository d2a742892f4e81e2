/*
 * Builds each SQL statement of the account tools as a Statement value: fixed SQL text with named
 * placeholders, values bound by name, and for some a name given through calls(). Nothing runs
 * here, because the callers hand the result to the database. Amounts written into lrecord rows go
 * through moneytext::decimal, while the balance update binds the double itself.
 */
#include "account/AccountStatements.h"

#include "account/MoneyText.h"

namespace accountsql {

Statement keywordPrice() {
  return Statement(QStringLiteral("select lmoneyone_seo FROM lconfig_all"))
      .calls(QStringLiteral("keyword_price"));
}

Statement buyerAccount(const QString& buyerCode) {
  return Statement(QStringLiteral(
                       "select lmoneynow,lcode_disc_from FROM luser_domain where lcode_disc=:code"))
      .bind(QStringLiteral("code"), buyerCode)
      .calls(QStringLiteral("own_money"));
}

// total is bound twice: once as the amount subtracted and once as the floor of the
// lmoneynow>=:needed guard. With 30 owed and 25 held, the update touches no row.
Statement debit(const QString& buyerCode, double total) {
  return Statement(QStringLiteral("update luser_domain set lmoneynow=lmoneynow-:total where "
                                  "lcode_disc=:code and lmoneynow>=:needed"))
      .bind(QStringLiteral("total"), total)
      .bind(QStringLiteral("code"), buyerCode)
      .bind(QStringLiteral("needed"), total);
}

// The commission is bound twice, so the open amount lmoneyfrom and the running total lmoneyfromall
// grow by the same value.
Statement creditPromoter(const QString& promoterCode, qint32 commission) {
  return Statement(QStringLiteral("update luser_domain set lmoneyfrom=lmoneyfrom +:open,"
                                  "lmoneyfromall=lmoneyfromall +:earned  where lcode_disc=:code"))
      .bind(QStringLiteral("open"), commission)
      .bind(QStringLiteral("earned"), commission)
      .bind(QStringLiteral("code"), promoterCode);
}

// The amount column gets the purchase total, not the commission.
Statement commissionRecord(const QString& buyerCode, const QString& promoterCode, double total,
                           const QString& transactionId) {
  return Statement(QStringLiteral("insert into lrecord(lkind,lfrom,lto,ltext,lmoney,ltxid) values "
                                  "('关键词提成',:buyer,:promoter,'关键词购买提成',:amount,:txid)"))
      .bind(QStringLiteral("buyer"), buyerCode)
      .bind(QStringLiteral("promoter"), promoterCode)
      .bind(QStringLiteral("amount"), account::moneytext::decimal(total))
      .bind(QStringLiteral("txid"), transactionId);
}

Statement purchaseRecord(const QString& buyerCode, double total, const QString& transactionId) {
  return Statement(QStringLiteral("insert into lrecord(lkind,lfrom,lto,ltext,lmoney,ltxid) values "
                                  "('关键词购买',:buyer,'','关键词购买',:amount,:txid)"))
      .bind(QStringLiteral("buyer"), buyerCode)
      .bind(QStringLiteral("amount"), account::moneytext::decimal(total))
      .bind(QStringLiteral("txid"), transactionId);
}

Statement transactionStored(const QString& transactionId) {
  return Statement(QStringLiteral("select ltxid from lrecord where ltxid=:txid"))
      .bind(QStringLiteral("txid"), transactionId)
      .calls(QStringLiteral("purchase_stored"));
}

Statement keywordEnd(qint64 keywordId, const QString& buyerCode) {
  return Statement(QStringLiteral("select lmemtimeend from lkeyrecordsql with (updlock,rowlock) "
                                  "where lid=:id and lcode_disc=:code"))
      .bind(QStringLiteral("id"), keywordId)
      .bind(QStringLiteral("code"), buyerCode)
      .calls(QStringLiteral("keyword_end"));
}

Statement setKeywordEnd(qint64 keywordId, const QString& buyerCode, const QDate& newEnd) {
  return Statement(
             QStringLiteral(
                 "update lkeyrecordsql set lmemtimeend=:end where lid=:id and lcode_disc=:code"))
      .bind(QStringLiteral("end"), newEnd)
      .bind(QStringLiteral("id"), keywordId)
      .bind(QStringLiteral("code"), buyerCode);
}

// Statement::call names the server function keyword_purchase, and these four bound values are its
// only inputs.
Statement guardedPurchase(const QString& buyerCode, qint64 keywordId, qint32 months,
                          const QString& transactionId) {
  return Statement::call(QStringLiteral("keyword_purchase"))
      .bind(QStringLiteral("code"), buyerCode)
      .bind(QStringLiteral("lid"), keywordId)
      .bind(QStringLiteral("months"), months)
      .bind(QStringLiteral("txid"), transactionId);
}

// Each clause and its bind share the same condition, so no placeholder is left unbound. When only
// the e-mail changed, the text is "where 1=2 or lemail=:email" and only email is bound.
Statement detailsDuplicates(const QString& userName, const QString& email,
                            const QString& storedUserName, const QString& storedEmail) {
  QString sql = QStringLiteral("select lid,lemail,lusername from luser_domain where 1=2");
  if (email != storedEmail) sql += QStringLiteral(" or lemail=:email");
  if (userName != storedUserName) sql += QStringLiteral(" or lusername=:name");
  Statement s(sql);
  if (email != storedEmail) s.bind(QStringLiteral("email"), email);
  if (userName != storedUserName) s.bind(QStringLiteral("name"), userName);
  s.calls(QStringLiteral("details_duplicates"));
  return s;
}

// The row is found by code, so a changed name or e-mail never changes which account is written.
Statement updateDetails(const QString& userName, const QString& email, const QString& digest,
                        const QString& code) {
  return Statement(QStringLiteral("update luser_domain set lusername=:name,lemail=:email,"
                                  "lpass=:digest where lcode_disc=:code"))
      .bind(QStringLiteral("name"), userName)
      .bind(QStringLiteral("email"), email)
      .bind(QStringLiteral("digest"), digest)
      .bind(QStringLiteral("code"), code)
      .calls(QStringLiteral("update_details"));
}

// select * returns the whole row, and the level list reads lgradename, lmoney and ldiscount from
// it.
Statement agentLevels() {
  return Statement(QStringLiteral("select * from ldlset  where lgrade>0 order by lgrade"))
      .calls(QStringLiteral("agent_levels"));
}

}  // namespace accountsql
