#include "mainwindow/EngineTable.h"

#include <QUrl>

#include "common/ClientSettings.h"
#include "web/TargetMatch.h"

namespace engines {

QStringList EngineNames() {
  return {QStringLiteral("谷歌"), QStringLiteral("百度"), QStringLiteral("搜狗")};
}

QStringList EngineAddresses(const QString& engineName, const ClientSettings& settings) {
  if (engineName == QStringLiteral("谷歌")) {
    return {settings.googleUrl(), settings.value(QStringLiteral("google_fr_url"))};
  }
  if (engineName == QStringLiteral("百度")) return {settings.baiduUrl()};
  if (engineName == QStringLiteral("搜狗")) return {settings.sogouUrl()};
  return {};
}

QStringList EngineAddresses(const QString& engineName) {
  return EngineAddresses(engineName, ClientSettings::current());
}

QString EncodeKeyword(const QString& keyword) {
  return QString::fromLatin1(QUrl::toPercentEncoding(keyword));
}

QString ResultsAddress(const QString& base, const QString& rawKeyword, int page) {
  // Typed into the engine's own form, "C++ 培训" reaches it as "C%2B%2B%20%E5%9F%B9%E8%AE%AD";
  // inserted as it is, the engine would read "C   培训", and "A&B" or "C#" would lose their tail.
  const QString keyword = EncodeKeyword(rawKeyword);
  switch (web::EngineOf(base)) {
    case web::Engine::Google:
      return base + QStringLiteral("/search?q=") + keyword + QStringLiteral("&start=") +
             QString::number((page - 1) * 10);
    case web::Engine::Baidu:
      return base + QStringLiteral("/s?wd=") + keyword + QStringLiteral("&pn=") +
             QString::number((page - 1) * 10) + QStringLiteral("&usm=2");
    case web::Engine::Sogou:
      return base + QStringLiteral("/web?query=") + keyword + QStringLiteral("&page=") +
             QString::number(page);
    case web::Engine::Unknown:
      break;
  }
  return {};
}

}  // namespace engines
