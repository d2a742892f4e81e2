#include "common/ClientSettings.h"

#include <QFile>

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
      {QStringLiteral("log_rules"), QString()},
      {QStringLiteral("service_mode"), QString()},
      {QStringLiteral("schedule_enabled"), QStringLiteral("0")},
      {QStringLiteral("schedule_time"), QStringLiteral("09:00")},
      {QStringLiteral("retry_minutes"), QStringLiteral("60")},
      {QStringLiteral("retry_per_day"), QStringLiteral("3")},
      {QStringLiteral("pace_min_ms"), QStringLiteral("0")},
      {QStringLiteral("pace_max_ms"), QStringLiteral("0")},
      {QStringLiteral("evidence_cap_mib"), QStringLiteral("150")},
      {QStringLiteral("competitor_pages"), QStringLiteral("5")},
  };
  return defaults.value(key);
}

ClientSettings ClientSettings::load(const QString& path) {
  ClientSettings settings;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return settings;
  // Read by hand rather than with QSettings, whose own syntax turns "a, b" into a list, cuts
  // "a;b" at the ";" and drops backslashes.
  QString text = QString::fromUtf8(file.read(kMaxFileSize));
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  bool inClient = false;
  for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
    const QString line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
      continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      inClient = line.mid(1, line.size() - 2)
                     .trimmed()
                     .compare(QLatin1String("client"), Qt::CaseInsensitive) == 0;
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (!inClient || eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    if (!settings.values_.contains(key)) settings.values_.insert(key, line.mid(eq + 1).trimmed());
  }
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

bool ClientSettings::guardedService() const {
  return value(QStringLiteral("service_mode"))
             .trimmed()
             .compare(QLatin1String("guarded"), Qt::CaseInsensitive) == 0;
}

int ClientSettings::number(const QString& key, int low, int high) const {
  bool ok = false;
  const int n = value(key).trimmed().toInt(&ok);
  if (!ok) return defaultValue(key).toInt();
  return qBound(low, n, high);
}

bool ClientSettings::scheduleEnabled() const {
  const QString v = value(QStringLiteral("schedule_enabled")).trimmed().toLower();
  return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
}

QTime ClientSettings::parseTime(const QString& text) {
  const QString t = text.trimmed();
  QTime time = QTime::fromString(t, QStringLiteral("HH:mm"));
  if (!time.isValid()) time = QTime::fromString(t, QStringLiteral("H:mm"));
  return time;
}

QTime ClientSettings::scheduleTime() const {
  const QTime t = parseTime(value(QStringLiteral("schedule_time")));
  return t.isValid() ? t : parseTime(defaultValue(QStringLiteral("schedule_time")));
}

int ClientSettings::retryMinutes() const {
  return number(QStringLiteral("retry_minutes"), 1, 24 * 60);
}

int ClientSettings::retryPerDay() const {
  return number(QStringLiteral("retry_per_day"), 0, 24);
}

int ClientSettings::paceMinMs() const {
  return number(QStringLiteral("pace_min_ms"), 0, kMaxPaceMs);
}

int ClientSettings::paceMaxMs() const {
  return qMax(paceMinMs(), number(QStringLiteral("pace_max_ms"), 0, kMaxPaceMs));
}

namespace {
// A number of one engine's key, or the general one when it is absent or no number.
int engineNumber(const ClientSettings& s, const QString& key, const QString& engineId,
                 int general) {
  bool ok = false;
  const int n = s.value(key + QLatin1Char('_') + engineId).trimmed().toInt(&ok);
  return ok ? qBound(0, n, ClientSettings::kMaxPaceMs) : general;
}
}  // namespace

int ClientSettings::paceMinMs(const QString& engineId) const {
  return engineNumber(*this, QStringLiteral("pace_min_ms"), engineId, paceMinMs());
}

int ClientSettings::paceMaxMs(const QString& engineId) const {
  return qMax(paceMinMs(engineId),
              engineNumber(*this, QStringLiteral("pace_max_ms"), engineId, paceMaxMs()));
}

int ClientSettings::evidenceCapMib() const {
  return number(QStringLiteral("evidence_cap_mib"), 0, 1024 * 1024);
}

int ClientSettings::competitorPages() const {
  return number(QStringLiteral("competitor_pages"), 1, 100);
}
