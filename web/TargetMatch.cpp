#include "web/TargetMatch.h"

namespace web {

QString NormaliseTarget(const QString& target) {
  QString t = target;
  t.replace(QLatin1String("http://"), QString());  // case-sensitive: "HTTP://" survives
  t = t.toLower();
  t = QLatin1Char('|') + t + QLatin1Char('/');
  t.replace(QLatin1String("//"), QLatin1String("/"));
  t.replace(QLatin1String("|www."), QString());
  t.replace(QLatin1Char('|'), QString());
  return t;
}

QStringList TargetMatchStrings(const QString& target) {
  QString c = NormaliseTarget(target);
  // A scheme the first step does not remove ("https://", "HTTP://") was folded to "https:/" or
  // "http:/"; match such a target by host and path instead of never matching it at all.
  for (QLatin1String scheme : {QLatin1String("https:/"), QLatin1String("http:/")}) {
    if (c.startsWith(scheme)) {
      c = c.mid(scheme.size());
      if (c.startsWith(QLatin1String("www."))) c = c.mid(4);
      break;
    }
  }
  return {QLatin1String("http://") + c, QLatin1String("http://www.") + c,
          QLatin1String("https://") + c, QLatin1String("https://www.") + c};
}

bool ContainsTarget(const QString& text, const QStringList& matchStrings) {
  for (const QString& s : matchStrings)
    if (!s.isEmpty() && text.contains(s, Qt::CaseSensitive)) return true;
  return false;
}

}  // namespace web
