#include "web/KeywordVerdict.h"

namespace web {

QString couldNotCheckText(const QList<KeywordVerdict>& verdicts) {
  QString lines;
  for (const KeywordVerdict& v : verdicts) {
    if (v.observed()) continue;
    const QString address = v.failedAddress.isEmpty() ? v.engineBase : v.failedAddress;
    lines += QStringLiteral("\n关键词：%1　地址：%2　原因：%3")
                 .arg(v.keyword, address, UncheckedText(v.reason));
  }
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
      seen =
          QStringLiteral("could not check (%1) at ")
              .arg(v.reason == Unchecked::NoAnswer       ? QStringLiteral("no answer")
                   : v.reason == Unchecked::Verification ? QStringLiteral("verification page")
                                                         : QStringLiteral("not a results page")) +
          (v.failedAddress.isEmpty() ? v.engineBase : v.failedAddress);
      break;
  }
  return QStringLiteral("engine=%1 keyword=\"%2\" target=%3: %4")
      .arg(engine.isEmpty() ? v.engineBase : engine, v.keyword, v.target, seen);
}

bool SilentEngines::givenUp(const QString& base) const {
  return noAnswers_.value(base) >= kNoAnswersToGiveUp;
}

void SilentEngines::note(const QString& base, const KeywordVerdict& verdict) {
  if (!verdict.observed() && verdict.reason == Unchecked::NoAnswer)
    noAnswers_[base] += 1;
  else
    noAnswers_[base] = 0;
}

}  // namespace web
