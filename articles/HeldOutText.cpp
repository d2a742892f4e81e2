#include "articles/HeldOutText.h"

#include <QRegularExpression>
#include <algorithm>

namespace articles {

QString heldOutMark(int n) {
  return QStringLiteral("[[%1]]").arg(n);
}

HeldOut holdOut(const QString& article, const QStringList& keywords) {
  HeldOut out;
  // Links, and text of the article that would read as a mark, are held out first.
  static const QRegularExpression link(
      QStringLiteral("<a\\b[^>]*>.*?</a\\s*>|\\[\\s*\\[\\s*\\d+\\s*\\]\\s*\\]"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  QString text;
  qsizetype from = 0;
  for (const QRegularExpressionMatch& m : link.globalMatch(article)) {
    text += article.mid(from, m.capturedStart() - from) + heldOutMark(int(out.pieces.size()));
    out.pieces << m.captured();
    out.uses << 1;
    from = m.capturedEnd();
  }
  text += article.mid(from);

  QStringList ordered;
  for (const QString& k : keywords)
    if (!k.isEmpty() && !ordered.contains(k)) ordered << k;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (const QString& keyword : ordered) {
    // Marks already placed are passed over: a keyword such as "1" must not split one.
    static const QRegularExpression mark(QStringLiteral("\\[\\[\\d+\\]\\]"));
    QString next;
    qsizetype at = 0;
    const int n = int(out.pieces.size());
    int uses = 0;
    auto replaced = [&](const QString& part) -> QString {
      QString result;
      qsizetype rest = 0;
      for (qsizetype i = part.indexOf(keyword); i >= 0; i = part.indexOf(keyword, rest)) {
        result += part.mid(rest, i - rest) + heldOutMark(n);
        rest = i + keyword.size();
        ++uses;
      }
      return result + part.mid(rest);
    };
    for (const QRegularExpressionMatch& m : mark.globalMatch(text)) {
      next += replaced(text.mid(at, m.capturedStart() - at)) + m.captured();
      at = m.capturedEnd();
    }
    next += replaced(text.mid(at));
    if (uses == 0) continue;
    out.pieces << keyword;
    out.uses << uses;
    text = next;
  }
  out.text = text;
  return out;
}

std::optional<QString> putBack(const QString& answer, const HeldOut& held) {
  const QStringList& pieces = held.pieces;
  static const QRegularExpression mark(QStringLiteral("\\[\\s*\\[\\s*(\\d+)\\s*\\]\\s*\\]"));
  QList<int> seen(pieces.size(), 0);
  QString out;
  qsizetype from = 0;
  for (const QRegularExpressionMatch& m : mark.globalMatch(answer)) {
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    out += answer.mid(from, m.capturedStart() - from);
    if (ok && n >= 0 && n < pieces.size()) {
      out += pieces[n];
      ++seen[n];
    } else {
      out += m.captured();  // not one of ours: left as the translator gave it
    }
    from = m.capturedEnd();
  }
  out += answer.mid(from);
  if (seen != held.uses) return std::nullopt;
  return out;
}

}  // namespace articles
