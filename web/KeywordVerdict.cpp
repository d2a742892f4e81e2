#include "web/KeywordVerdict.h"

namespace web {

QString CouldNotCheckText(const QList<KeywordVerdict>& verdicts) {
  QString lines;
  for (const KeywordVerdict& v : verdicts) {
    if (v.observed()) continue;
    const QString address = v.failedAddress.isEmpty() ? v.engineBase : v.failedAddress;
    lines += QStringLiteral("\n关键词：%1　地址：%2").arg(v.keyword, address);
  }
  if (lines.isEmpty()) return {};
  return QStringLiteral("以下关键词未能检查（搜索引擎地址没有正常应答），其记录未作更改：") + lines;
}

QString VerdictLogText(const KeywordVerdict& v, const QString& engine) {
  QString seen;
  switch (v.outcome) {
    case KeywordVerdict::Outcome::Found:
      seen = QStringLiteral("found on page %1").arg(v.page);
      break;
    case KeywordVerdict::Outcome::NotFound:
      seen = QStringLiteral("not found");
      break;
    case KeywordVerdict::Outcome::CouldNotCheck:
      seen = QStringLiteral("could not check at ") +
             (v.failedAddress.isEmpty() ? v.engineBase : v.failedAddress);
      break;
  }
  return QStringLiteral("engine=%1 keyword=\"%2\" target=%3: %4")
      .arg(engine.isEmpty() ? v.engineBase : engine, v.keyword, v.target, seen);
}

}  // namespace web
