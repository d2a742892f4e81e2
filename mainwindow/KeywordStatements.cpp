/*
 * Builds the Statement objects that read and change the keyword table lkeyrecordsql. Each one
 * binds its named parameters and labels itself with a call name through calls. Reads filter by the
 * account code. The page updates go by lid alone. Changing and deleting also require the account
 * code and a membership end date (lmemtimeend) before today.
 */
#include "mainwindow/KeywordStatements.h"

namespace keywordsql {

Statement listKeywords(const QString& code) {
  return Statement(QStringLiteral("select * from lkeyrecordsql where lcode_disc=:code"))
      .bind(QStringLiteral("code"), code)
      .calls(QStringLiteral("keyword_list"));
}

Statement rankKeywords(const QString& code) {
  // A keyword is listed for ranking when it is active (激活) or its membership end date lies after
  // today.
  return Statement(QStringLiteral("select  * from lkeyrecordsql where  lcode_disc=:code and "
                                  "(lstate='激活' or datediff(day,getdate(),lmemtimeend)>0)"))
      .bind(QStringLiteral("code"), code)
      .calls(QStringLiteral("keyword_rank_list"));
}

Statement rankSamePage(const QString& date, qint64 lid) {
  // Records the check time and resets lup to 0 without touching the stored page.
  return Statement(QStringLiteral("update lkeyrecordsql set ltimelast=:date,lup=0 where lid=:lid"))
      .bind(QStringLiteral("date"), date)
      .bind(QStringLiteral("lid"), lid)
      .calls(QStringLiteral("keyword_rank_same"));
}

Statement rankSuspend(const QString& date, qint64 lid) {
  // Marks the keyword with lup=1 and stamps the check time; the page is left as it was.
  return Statement(QStringLiteral("update lkeyrecordsql set lup=1, ltimelast=:date where lid=:lid"))
      .bind(QStringLiteral("date"), date)
      .bind(QStringLiteral("lid"), lid)
      .calls(QStringLiteral("keyword_rank_suspend"));
}

Statement rankMoved(int page, const QString& date, qint64 lid) {
  // Stores the new page, resets lup to 0 and stamps the check time.
  return Statement(
             QStringLiteral(
                 "update lkeyrecordsql set lnowpage=:page,lup=0,ltimelast=:date where lid=:lid"))
      .bind(QStringLiteral("page"), page)
      .bind(QStringLiteral("date"), date)
      .bind(QStringLiteral("lid"), lid)
      .calls(QStringLiteral("keyword_rank_moved"));
}

Statement insertKeyword(const QString& code, const QString& keyword, const QString& target,
                        const QString& engineName, const QString& engineAddress, int page) {
  // engineName is stored in lkind and engineAddress in lsearchurl.
  return Statement(
             QStringLiteral(
                 "insert into lkeyrecordsql(lcode_disc,lkeyword,ltarget,lkind,lsearchurl,lnowpage)"
                 " values (:code,:keyword,:target,:kind, :url,:page)"))
      .bind(QStringLiteral("code"), code)
      .bind(QStringLiteral("keyword"), keyword)
      .bind(QStringLiteral("target"), target)
      .bind(QStringLiteral("kind"), engineName)
      .bind(QStringLiteral("url"), engineAddress)
      .bind(QStringLiteral("page"), page)
      .calls(QStringLiteral("keyword_add"));
}

Statement changeKeyword(const QString& keyword, const QString& target, const QString& engineName,
                        const QString& engineAddress, int page, qint64 lid, const QString& code) {
  // datediff(day,getdate(),lmemtimeend)<0 holds only when the end date is before today. A keyword
  // whose membership runs through today or later is left unchanged, even when its id and code
  // match.
  return Statement(QStringLiteral(
                       "update lkeyrecordsql set lkeyword=:keyword, ltarget=:target, lkind=:kind, "
                       "lsearchurl=:url, luptime=getdate(), lnowpage=:page where lid=:lid and "
                       "lcode_disc=:code and datediff(day,getdate(),lmemtimeend)<0 "))
      .bind(QStringLiteral("keyword"), keyword)
      .bind(QStringLiteral("target"), target)
      .bind(QStringLiteral("kind"), engineName)
      .bind(QStringLiteral("url"), engineAddress)
      .bind(QStringLiteral("page"), page)
      .bind(QStringLiteral("lid"), lid)
      .bind(QStringLiteral("code"), code)
      .calls(QStringLiteral("keyword_change"));
}

Statement deleteKeywords(const QString& code, const QList<qint64>& ids) {
  // 1=2 is always false, so the match comes only from the added lid terms, and an empty id list
  // deletes nothing. For ids [7, 9] the condition is "1=2 or lid=:id0 or lid=:id1", with id0 bound
  // to 7 and id1 to 9.
  QString condition = QStringLiteral("1=2");
  for (int i = 0; i < ids.size(); ++i) condition += QStringLiteral(" or lid=:id%1").arg(i);
  Statement s(QStringLiteral("delete from lkeyrecordsql where lcode_disc=:code and (") + condition +
              QStringLiteral(") and datediff(day,getdate(),lmemtimeend)<0 "));
  s.bind(QStringLiteral("code"), code);
  for (int i = 0; i < ids.size(); ++i) s.bind(QStringLiteral("id%1").arg(i), ids[i]);
  s.calls(QStringLiteral("keyword_delete"));
  return s;
}

Statement ownKeyword(qint64 lid, const QString& code) {
  // Matches the keyword only if it belongs to the given account.
  return Statement(
             QStringLiteral("select * from lkeyrecordsql where lid=:lid and lcode_disc=:code"))
      .bind(QStringLiteral("lid"), lid)
      .bind(QStringLiteral("code"), code)
      .calls(QStringLiteral("keyword_own"));
}

Statement deactivateFreeKeywords(const QString& code) {
  // Sets 失活 on every keyword of the account whose membership end date is before today.
  return Statement(
             QStringLiteral("update lkeyrecordsql set lstate='失活' where lcode_disc=:code and "
                            "datediff(day,getdate(),lmemtimeend)<0 "))
      .bind(QStringLiteral("code"), code)
      .calls(QStringLiteral("keyword_deactivate_free"));
}

Statement activateKeyword(qint64 lid) {
  // Sets the keyword to 激活 by lid alone, without checking the account code.
  return Statement(QStringLiteral("update lkeyrecordsql set lstate='激活' where lid=:lid"))
      .bind(QStringLiteral("lid"), lid)
      .calls(QStringLiteral("keyword_activate"));
}

}  // namespace keywordsql
