/*
 * Builds SQL insert statements that put one configuration row or one advertisement row into a
 * fresh test database, for the tests to load and check. configRow walks a fixed column list and
 * gives each column a known value, so a test can predict every field of the loaded configuration.
 * advertRow ties an advertisement's address to its text.
 */
#pragma once

#include <QString>
#include <QStringList>

#include "tests/support/TestDatabases.h"

// Rows of lconfig_all and lad for tests, written straight into a fresh service database.
namespace configfixtures {

// ver goes into lver_seo and seoList into lseolist. A nullColumn that matches a column name makes
// that one column SQL NULL, and a name that matches no column leaves every column set.
inline QString configRow(const QString& ver, const QString& seoList,
                         const QString& nullColumn = QString()) {
  const QStringList columns = {
      QStringLiteral("lver_seo"),     QStringLiteral("ldownurl_seo"),  QStringLiteral("ldomainurl"),
      QStringLiteral("lqqimg"),       QStringLiteral("lqqurl"),        QStringLiteral("ltaobaoimg"),
      QStringLiteral("ltaobaourl"),   QStringLiteral("lbuyurl"),       QStringLiteral("llinkurl"),
      QStringLiteral("lwhoisurl"),    QStringLiteral("lipurl"),        QStringLiteral("lipmessurl"),
      QStringLiteral("lbaktext"),     QStringLiteral("lregtransurl"),  QStringLiteral("lmailurl"),
      QStringLiteral("lpaybyalipay"), QStringLiteral("lcndnsregurl"),  QStringLiteral("lcndnspass"),
      QStringLiteral("lcndnsuser"),   QStringLiteral("lmoneyone_seo"), QStringLiteral("lip"),
      QStringLiteral("lmail"),        QStringLiteral("lhomeurl"),      QStringLiteral("lqq"),
      QStringLiteral("ltaobao"),      QStringLiteral("lweburl_seo"),   QStringLiteral("lbakuser"),
      QStringLiteral("lbakpass"),     QStringLiteral("lseolist")};
  QStringList values;
  for (const QString& c : columns) {
    QString v;
    // NULL is written without quotes, so the column holds a real SQL NULL and not the four-letter
    // text.
    if (c == nullColumn) {
      values << QStringLiteral("NULL");
      continue;
    }
    if (c == QStringLiteral("lver_seo"))
      v = ver;
    else if (c == QStringLiteral("lseolist"))
      v = seoList;
    else if (c == QStringLiteral("lmoneyone_seo"))
      v = QStringLiteral("100");
    else if (c == QStringLiteral("lmail"))
      v = QStringLiteral("help@svc.example");
    else if (c == QStringLiteral("lqq"))
      v = QStringLiteral("800123");
    else if (c == QStringLiteral("ltaobao"))
      v = QStringLiteral("小店");
    else if (c == QStringLiteral("lweburl_seo"))
      v = QStringLiteral("http://web.svc.example/");
    else if (c == QStringLiteral("lhomeurl"))
      v = QStringLiteral("http://www.svc.example/");
    else if (c == QStringLiteral("lcndnspass"))
      v = QStringLiteral("s3cret");
    else if (c == QStringLiteral("lbakpass"))
      v = QStringLiteral("bak-secret");
    else
      v = QStringLiteral("http://svc.example/") + c;
    // Doubling each single quote keeps a value with an apostrophe inside one SQL string literal:
    // O'Neil is written as 'O''Neil'.
    v.replace(QStringLiteral("'"), QStringLiteral("''"));
    values << QLatin1Char('\'') + v + QLatin1Char('\'');
  }
  return QStringLiteral("insert into lconfig_all(%1) values (%2)")
      .arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
}

// kind goes in as a bare integer. The text is used twice, as ltext and as the tail of laddress, so
// a test can derive the expected address from the text shown.
inline QString advertRow(int kind, const QString& text) {
  return QStringLiteral(
             "insert into lad(lkind,ltext,laddress) values (%1,'%2','http://ad.example/%2')")
      .arg(kind)
      .arg(text);
}

}  // namespace configfixtures
