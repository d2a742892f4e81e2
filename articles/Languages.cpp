#include "articles/Languages.h"

#include <QRandomGenerator>
#include <QUrlQuery>

#include "common/CodePage.h"

namespace articles {

const QStringList& intermediateLanguages() {
  static const QStringList names = {
      QStringLiteral("阿拉伯语"),     QStringLiteral("爱沙尼亚语"),
      QStringLiteral("保加利亚语"),   QStringLiteral("波兰语"),
      QStringLiteral("朝鲜语"),       QStringLiteral("丹麦语"),
      QStringLiteral("德语"),         QStringLiteral("俄语"),
      QStringLiteral("法语"),         QStringLiteral("繁体中文"),
      QStringLiteral("芬兰语"),       QStringLiteral("海地克里奥尔语"),
      QStringLiteral("荷兰语"),       QStringLiteral("加泰隆语"),
      QStringLiteral("越南语"),       QStringLiteral("捷克语"),
      QStringLiteral("拉脱维亚语"),   QStringLiteral("立陶宛语"),
      QStringLiteral("罗马尼亚"),     QStringLiteral("挪威语"),
      QStringLiteral("葡萄牙语"),     QStringLiteral("日语"),
      QStringLiteral("瑞典语"),       QStringLiteral("斯洛伐克语"),
      QStringLiteral("斯洛文尼亚语"), QStringLiteral("泰语"),
      QStringLiteral("土耳其语"),     QStringLiteral("乌克兰语"),
      QStringLiteral("西班牙语"),     QStringLiteral("希伯来语"),
      QStringLiteral("希腊语"),       QStringLiteral("匈牙利语"),
      QStringLiteral("意大利语"),     QStringLiteral("印地语"),
      QStringLiteral("印度尼西亚语"),
  };
  return names;
}

QString intermediateLanguage(int r) {
  if (r < 1 || r > kIntermediateCount) return {};
  return intermediateLanguages().at(r - 1);
}

int intermediateIndexFor(double u) {
  const int r = int(kIntermediateCount * u + 1);
  return qBound(1, r, kIntermediateCount);
}

QString randomIntermediateLanguage() {
  return intermediateLanguage(intermediateIndexFor(QRandomGenerator::global()->generateDouble()));
}

bool isDoubleByte(QChar c) {
  if (c.unicode() < 0x80 || c.isSurrogate()) return false;
  QByteArray charset = common::codepage::name().toLatin1();
  if (charset.toUpper().startsWith("UTF")) charset = "GBK";
  bool ok = false;
  const QByteArray bytes = common::codepage::encode(QString(c), charset, &ok);
  return ok && bytes.size() == 2 && (static_cast<unsigned char>(bytes[0]) & 0x80);
}

QString sourceLanguage(const QString& text) {
  const qsizetype n = qMin<qsizetype>(text.size(), kSourceProbeChars);
  for (qsizetype i = 0; i < n; ++i)
    if (isDoubleByte(text[i])) return kSimplifiedChinese;
  return kEnglish;
}

QUrl translatorStartUrl(const QString& address) {
  QUrl url(address.trimmed(), QUrl::TolerantMode);
  if (!url.hasQuery()) url.setQuery(QStringLiteral("ref=SALL&br=ro&mkt=zh-cn"));
  return url;
}

}  // namespace articles
