#include "history/Csv.h"

namespace history {

QString csvField(const QString& cell) {
  QString text = cell;
  if (!text.isEmpty()) {
    const QChar c = text.front();
    if (c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r')
      text.prepend(u'\'');
  }
  const bool quote =
      text.contains(u'"') || text.contains(u',') || text.contains(u'\n') || text.contains(u'\r');
  if (!quote) return text;
  text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + text + u'"';
}

QByteArray csvDocument(const QVector<QStringList>& rows) {
  QString text;
  for (const QStringList& row : rows) {
    QStringList fields;
    fields.reserve(row.size());
    for (const QString& cell : row) fields.append(csvField(cell));
    text += fields.join(u',');
    text += QStringLiteral("\r\n");
  }
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

}  // namespace history
