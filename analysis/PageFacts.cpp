#include "analysis/PageFacts.h"

#include "browser/Browser.h"
#include "common/Wait.h"

namespace analysis {

namespace {
// Processing events after every element would cost more than the walk itself on a large page.
constexpr int kYieldEvery = 64;
}  // namespace

PageFacts walkElements(const browser::Snapshot& snapshot, StopFlag& stop) {
  PageFacts facts;
  for (int i = 0; i < snapshot.size(); ++i) {
    if (stop.isSet()) {
      facts.complete = false;
      break;
    }
    if (i % kYieldEvery == 0) common::wait::yield();
    const browser::Element& e = snapshot[i];
    if (e.tagName == QLatin1String("TITLE")) {
      facts.title = e.innerHTML;
    } else if (e.tagName == QLatin1String("META")) {
      const QString name = e.name.toLower();
      if (name == QLatin1String("description")) facts.description = e.content;
      if (name == QLatin1String("keywords")) facts.keywords = e.content;
    } else if (e.tagName == QLatin1String("A")) {
      facts.anchors.append({e.innerHTML, e.title, e.href});
    }
  }
  return facts;
}

QStringList buildKeywordList(const QString& targetKeyword, const QString& metaKeywords) {
  QString list = metaKeywords.trimmed();
  const QString target = targetKeyword.trimmed();
  if (!target.isEmpty()) list = target + QLatin1Char(',') + list;
  list.remove(QLatin1Char(' '));
  const QString separator = QStringLiteral("|^|");
  list.replace(QLatin1Char(','), separator);
  list.replace(QChar(0xFF0C), separator);  // full-width comma
  QStringList out;
  if (list.isEmpty()) return out;
  for (const QString& piece : list.split(separator))
    if (!piece.trimmed().isEmpty()) out.append(piece);
  return out;
}

}  // namespace analysis
