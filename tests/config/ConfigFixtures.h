#pragma once

#include <QString>
#include <QStringList>

#include "tests/support/TestDatabases.h"

// Rows of lconfig_all and lad for tests, written straight into a fresh service database.
namespace configfixtures {

inline QString configRow(const QString& ver, const QString& seoList,
                         const QString& nullColumn = QString()) {
  const QStringList columns = {
      "lver_seo",   "ldownurl_seo",  "ldomainurl", "lqqimg",       "lqqurl",       "ltaobaoimg",
      "ltaobaourl", "lbuyurl",       "llinkurl",   "lwhoisurl",    "lipurl",       "lipmessurl",
      "lbaktext",   "lregtransurl",  "lmailurl",   "lpaybyalipay", "lcndnsregurl", "lcndnspass",
      "lcndnsuser", "lmoneyone_seo", "lip",        "lmail",        "lhomeurl",     "lqq",
      "ltaobao",    "lweburl_seo",   "lbakuser",   "lbakpass",     "lseolist"};
  QStringList values;
  for (const QString& c : columns) {
    QString v;
    if (c == nullColumn) {
      values << "NULL";
      continue;
    }
    if (c == "lver_seo")
      v = ver;
    else if (c == "lseolist")
      v = seoList;
    else if (c == "lmoneyone_seo")
      v = "100";
    else if (c == "lmail")
      v = "help@svc.example";
    else if (c == "lqq")
      v = "800123";
    else if (c == "ltaobao")
      v = "小店";
    else if (c == "lweburl_seo")
      v = "http://web.svc.example/";
    else if (c == "lhomeurl")
      v = "http://www.svc.example/";
    else if (c == "lcndnspass")
      v = "s3cret";
    else if (c == "lbakpass")
      v = "bak-secret";
    else
      v = "http://svc.example/" + c;
    v.replace("'", "''");
    values << "'" + v + "'";
  }
  return QStringLiteral("insert into lconfig_all(%1) values (%2)")
      .arg(columns.join(','), values.join(','));
}

inline QString advertRow(int kind, const QString& text) {
  return QStringLiteral(
             "insert into lad(lkind,ltext,laddress) values (%1,'%2','http://ad.example/%2')")
      .arg(kind)
      .arg(text);
}

}  // namespace configfixtures
