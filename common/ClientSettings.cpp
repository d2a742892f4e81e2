#include "common/ClientSettings.h"

#include <QFile>
#include <QSettings>

namespace {

ClientSettings& currentStore() {
  static ClientSettings settings = ClientSettings::load();
  return settings;
}

}  // namespace

QString ClientSettings::defaultValue(const QString& key) {
  static const QHash<QString, QString> defaults = {
      {QStringLiteral("bootstrap_url"),
       QStringLiteral("http://www.seoyouhua.cn/geturl/dataurl.php")},
      {QStringLiteral("bootstrap_user"), QStringLiteral("olednbmk")},
      {QStringLiteral("bootstrap_pass"), QStringLiteral("kaw#@q")},
      {QStringLiteral("support_address"), QStringLiteral("http://www.seoyouhua.cn")},
      {QStringLiteral("program_title"), QStringLiteral("SEO优化助手")},
      {QStringLiteral("google_url"), QStringLiteral("http://www.google.com.hk")},
      {QStringLiteral("google_fr_url"), QStringLiteral("http://www.google.fr")},
      {QStringLiteral("baidu_url"), QStringLiteral("http://www.baidu.com")},
      {QStringLiteral("sogou_url"), QStringLiteral("http://www.sogou.com")},
      {QStringLiteral("translator_url"), QStringLiteral("http://www.microsofttranslator.com")},
      {QStringLiteral("echo_url"), QStringLiteral("http://www.seoyouhua.cn/ip.php")},
      {QStringLiteral("code_page"), QStringLiteral("GBK")},
      {QStringLiteral("check_certificates"), QStringLiteral("true")},
      {QStringLiteral("id_prefix"), QStringLiteral("s")},
      {QStringLiteral("keychain"), QStringLiteral("true")},
  };
  return defaults.value(key);
}

ClientSettings ClientSettings::load(const QString& path) {
  ClientSettings settings;
  if (!QFile::exists(path)) return settings;
  QSettings ini(path, QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("client"));
  for (const QString& key : ini.childKeys())
    settings.values_.insert(key, ini.value(key).toString());
  return settings;
}

const ClientSettings& ClientSettings::current() {
  return currentStore();
}

void ClientSettings::setCurrent(const ClientSettings& settings) {
  currentStore() = settings;
}

QString ClientSettings::value(const QString& key) const {
  const auto it = values_.constFind(key);
  return it != values_.constEnd() ? *it : defaultValue(key);
}

void ClientSettings::set(const QString& key, const QString& value) {
  values_.insert(key, value);
}

bool ClientSettings::checkCertificates() const {
  const QString v = value(QStringLiteral("check_certificates")).trimmed().toLower();
  return !(v == QLatin1String("false") || v == QLatin1String("0") || v == QLatin1String("no"));
}
