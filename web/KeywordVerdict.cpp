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

}  // namespace web
