/*
 * Turns keyword verdicts into the user's box text, per-engine health lines and one log line each.
 * It also counts, per base address, consecutive no-answers for SilentEngines.
 */
#include "web/KeywordVerdict.h"

#include "web/Engines.h"

namespace web {

QString couldNotCheckText(const QList<KeywordVerdict>& verdicts) {
  QString lines;
  for (const KeywordVerdict& v : verdicts) {
    if (v.observed()) continue;
    // A verdict with no failed address is reported at its engine's base address.
    const QString address = v.failedAddress.isEmpty() ? v.engineBase : v.failedAddress;
    lines += QStringLiteral("\n关键词：%1　地址：%2　原因：%3")
                 .arg(v.keyword, address, uncheckedText(v.reason));
  }
  // Empty input, or only observed verdicts, gives an empty string rather than the bare heading.
  if (lines.isEmpty()) return {};
  return QStringLiteral("以下关键词未能检查，其记录未作更改：") + lines;
}

QString verdictLogText(const KeywordVerdict& v, const QString& engine) {
  QString seen;
  switch (v.outcome) {
    case KeywordVerdict::Outcome::Found:
      seen = QStringLiteral("found on page %1").arg(v.page);
      break;
    case KeywordVerdict::Outcome::NotFound:
      seen = QStringLiteral("not found");
      break;
    case KeywordVerdict::Outcome::CouldNotCheck:
      // NotResultsPage is the one reason left, so it takes the last branch.
      seen =
          QStringLiteral("could not check (%1) at ")
              .arg(v.reason == Unchecked::NoAnswer        ? QStringLiteral("no answer")
                   : v.reason == Unchecked::Verification  ? QStringLiteral("verification page")
                   : v.reason == Unchecked::NotUnderstood ? QStringLiteral("page not understood")
                                                          : QStringLiteral("not a results page")) +
          (v.failedAddress.isEmpty() ? v.engineBase : v.failedAddress);
      break;
  }
  return QStringLiteral("engine=%1 keyword=\"%2\" target=%3: %4")
      .arg(engine.isEmpty() ? v.engineBase : engine, v.keyword, v.target, seen);
}

QString engineHealthText(const QList<KeywordVerdict>& verdicts) {
  struct Count {
    int checks = 0;
    int notUnderstood = 0;
  };
  QStringList order;
  QHash<QString, Count> counts;
  for (const KeywordVerdict& v : verdicts) {
    const EngineRow& row = rowOfAddress(v.engineBase);
    // Base addresses of one known engine share one count under its display name. Unknown engines
    // are counted by their base address. order keeps the names in first-seen order.
    const QString name = row.engine == Engine::Unknown ? v.engineBase : row.displayName;
    if (!counts.contains(name)) order << name;
    Count& c = counts[name];
    ++c.checks;
    if (!v.observed() && v.reason == Unchecked::NotUnderstood) ++c.notUnderstood;
  }
  QStringList lines;
  for (const QString& name : order) {
    const Count& c = counts.value(name);
    // More than a third, without division: 2 of 4 unrecognised gives 6 > 4, a line; 1 of 3 gives 3
    // > 3, none.
    if (c.notUnderstood * 3 > c.checks)
      lines << QStringLiteral("%1的结果页面结构可能已变化，%2个关键词未能检查")
                   .arg(name)
                   .arg(c.notUnderstood);
  }
  return lines.join(QLatin1Char('\n'));
}

bool SilentEngines::givenUp(const QString& base) const {
  // An unseen base counts 0.
  return noAnswers_.value(base) >= kNoAnswersToGiveUp;
}

// Any other verdict resets the count, so only consecutive no-answers add up: NoAnswer,
// NotUnderstood, NoAnswer leaves 1.
void SilentEngines::note(const QString& base, const KeywordVerdict& verdict) {
  if (!verdict.observed() && verdict.reason == Unchecked::NoAnswer)
    noAnswers_[base] += 1;
  else
    noAnswers_[base] = 0;
}

}  // namespace web
