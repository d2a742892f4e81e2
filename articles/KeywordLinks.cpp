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
  if (pool.isEmpty()) {
    result.text = article;
    return result;
  }
  // The text grows as links go in, and each window is read from the grown text. Links only ever
  // go in at or after the start of their window, so the grown text is built front to back: `out`
  // holds it up to just past the current window, `from` is where the rest of the article starts.
  qsizetype longest = 0;
  for (const QString& link : pool) longest = qMax(longest, link.size());
  QString out;
  out.reserve(article.size() + kMaxLinks * (longest + 2));
  qsizetype from = 0;
  auto fill = [&](qsizetype size) {
    if (out.size() >= size || from >= article.size()) return;
    const qsizetype take = qMin(size - out.size(), article.size() - from);
    out.append(QStringView(article).mid(from, take));
    from += take;
  };
  for (int k = 1; k <= kMaxWindows; ++k) {
    const qsizetype pos = qsizetype(k) * kLinkWindow;  // 1-based
    const qsizetype size = out.size() + (article.size() - from);
    if (pos > size - kLinkWindow) break;
    fill(pos - 1 + kLinkWindow + 1);  // the window and the character after it
    const QStringView window = QStringView(out).mid(pos - 1, kLinkWindow);
    if (!windowTakesLink(window)) continue;
    int r = pick(int(pool.size()));
    if (r < 0 || r >= pool.size()) r = 0;
    const qsizetype blank = window.indexOf(QLatin1Char(' '));  // 0-based, -1 if none
    qsizetype caret = pos - 1 + (blank + 1);
    // Never split a surrogate pair (a character outside the basic plane) in two.
    if (caret > 0 && caret < out.size() && out[caret].isLowSurrogate() &&
        out[caret - 1].isHighSurrogate())
      --caret;
    const QString& link = pool[r];
    if (blank >= 0) {
      out.insert(caret, QLatin1Char(' ') + link + QLatin1Char(' '));
    } else {
      out.insert(caret, link);
    }
    if (++result.inserted >= kMaxLinks) break;
  }
  out.append(QStringView(article).mid(from));
  result.text = std::move(out);
  return result;
}

}  // namespace articles
