#include "articles/Preview.h"

#include "articles/TextFile.h"

namespace articles {

QString previewHtml(const QString& title, const QString& kind, const QString& article) {
  QString body = article;
  body.replace(kCrLf, QStringLiteral("<br>"));
  return QStringLiteral("<center><h1><font color=green>") + title +
         QStringLiteral("</font></h1></center><strong><font size=+1>所在类别：") + kind +
         QStringLiteral("</font></strong><br><br>") + body;
}

}  // namespace articles
