#include "analysis/AnalysisStatements.h"

namespace analysissql {

Statement selectWebTextId(const QString& url) {
  return Statement(QStringLiteral("select lid from lwebtext where lurl=:url"))
      .bind(QStringLiteral("url"), url)
      .calls(QStringLiteral("webtext_id"));
}

Statement insertWebText(const QString& title, const QString& keywords, const QString& description,
                        const QString& url, const QString& body) {
  return Statement(QStringLiteral("insert into lwebtext(ltitle,lkey,ldescript,lurl,ltext) values "
                                  "(:title,:key,:descript,:url, :text)"))
      .bind(QStringLiteral("title"), title)
      .bind(QStringLiteral("key"), keywords)
      .bind(QStringLiteral("descript"), description)
      .bind(QStringLiteral("url"), url)
      .bind(QStringLiteral("text"), body)
      .calls(QStringLiteral("webtext_add"));
}

Statement updateWebText(const QString& title, const QString& keywords, const QString& body,
                        const QString& description, qint64 lid) {
  return Statement(QStringLiteral("update lwebtext set ltitle=:title,lkey=:key,ltext=:text,"
                                  "ldescript=:descript where lid=:lid"))
      .bind(QStringLiteral("title"), title)
      .bind(QStringLiteral("key"), keywords)
      .bind(QStringLiteral("text"), body)
      .bind(QStringLiteral("descript"), description)
      .bind(QStringLiteral("lid"), lid)
      .calls(QStringLiteral("webtext_update"));
}

}  // namespace analysissql
