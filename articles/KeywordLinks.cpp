#include "articles/KeywordLinks.h"

#include <QRandomGenerator>

namespace articles {

namespace {

// The anchor's markup is HTML: an entry must not break out of its attribute or element.
QString escapeHtml(const QString& value) {
  return value.toHtmlEscaped();
}

bool windowTakesLink(QStringView window) {
  for (QChar c : window) {
    switch (c.unicode()) {
      case '<':
      case '>':
      case ':':
      case '&':
      case '/':
      case '\r':
      case '\n':
        return false;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

QString makeEntry(const QString& keyword, const QString& address) {
  return keyword + QLatin1Char('|') + address;
}

QString makeLink(const QString& entry) {
  const qsizetype bar = entry.indexOf(QLatin1Char('|'));
  if (bar < 0) return {};
  const QString keyword = escapeHtml(entry.left(bar));
  qsizetype end = entry.indexOf(QLatin1Char('|'), bar + 1);
  if (end < 0) end = entry.size();
  const QString address = escapeHtml(entry.mid(bar + 1, end - bar - 1));
  return QStringLiteral("<a href=\"") + address + QStringLiteral("\" title=\"") + keyword +
         QStringLiteral("\">") + keyword + QStringLiteral("</a>");
}

QStringList linkPool(const QStringList& entries) {
  QStringList pool;
  for (const QString& entry : entries)
    if (entry.contains(QLatin1Char('|'))) pool << makeLink(entry);
  return pool;
}

int randomIndex(int size) {
  return size > 0 ? QRandomGenerator::global()->bounded(size) : 0;
}

InsertResult insertKeywordLinks(const QString& article, const QStringList& pool,
                                const PickIndex& pick) {
  InsertResult result;
  result.text = article;
  if (pool.isEmpty()) return result;
  QString& text = result.text;
  for (int k = 1; k <= kMaxWindows; ++k) {
    const qsizetype pos = qsizetype(k) * kLinkWindow;  // 1-based
    if (pos > text.size() - kLinkWindow) break;
    const QStringView window = QStringView(text).mid(pos - 1, kLinkWindow);
    if (!windowTakesLink(window)) continue;
    int r = pick(int(pool.size()));
    if (r < 0 || r >= pool.size()) r = 0;
    const qsizetype blank = window.indexOf(QLatin1Char(' '));  // 0-based, -1 if none
    qsizetype caret = pos - 1 + (blank + 1);
    // Never split a surrogate pair (a character outside the basic plane) in two.
    if (caret > 0 && caret < text.size() && text[caret].isLowSurrogate() &&
        text[caret - 1].isHighSurrogate())
      --caret;
    const QString link = pool[r];
    text.insert(caret, blank >= 0 ? QLatin1Char(' ') + link + QLatin1Char(' ') : link);
    if (++result.inserted >= kMaxLinks) break;
  }
  return result;
}

}  // namespace articles
