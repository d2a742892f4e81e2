#include "startup/SavedSettings.h"

namespace {

// The value after the first "key=", up to the next "|" or the end; nothing when absent.
std::optional<QString> valueOf(const QString& text, const QString& key) {
  const QString marker = key + QLatin1Char('=');
  const qsizetype at = text.indexOf(marker);
  if (at < 0) return std::nullopt;
  const qsizetype begin = at + marker.size();
  const qsizetype end = text.indexOf(QLatin1Char('|'), begin);
  return text.mid(begin, end < 0 ? -1 : end - begin);
}

bool readIndex(const QString& text, const QString& key, int max, int* out) {
  const auto v = valueOf(text, key);
  if (!v) return true;
  bool ok = false;
  const int n = v->trimmed().toInt(&ok);
  if (!ok || n < 0 || n > max) return false;
  *out = n;
  return true;
}

}  // namespace

QString SavedSettings::toText() const {
  // Concatenated, not arg(): a name may hold "%1".
  return QStringLiteral("usenet=") + QString::number(networkLine) + QStringLiteral("|logmade=") +
         QString::number(loginMode) + QStringLiteral("|username=") + userName +
         QStringLiteral("|password=") + (rememberPassword == 1 ? password : QString()) +
         QStringLiteral("|autologin=0|rememberpass=") + QString::number(rememberPassword) +
         QStringLiteral("|codefrom=") + promoterCode + QStringLiteral("|timelast=") + lastLogin +
         QStringLiteral("|");
}

std::optional<SavedSettings> SavedSettings::fromText(const QString& text) {
  SavedSettings s;
  if (text.size() <= 10) return s;
  if (!readIndex(text, QStringLiteral("usenet"), 1, &s.networkLine)) return std::nullopt;
  if (!readIndex(text, QStringLiteral("logmade"), 2, &s.loginMode)) return std::nullopt;
  if (auto v = valueOf(text, QStringLiteral("username"))) s.userName = *v;
  if (auto v = valueOf(text, QStringLiteral("password"))) s.password = *v;
  if (!readIndex(text, QStringLiteral("rememberpass"), 1, &s.rememberPassword)) return std::nullopt;
  if (auto v = valueOf(text, QStringLiteral("codefrom"))) s.promoterCode = *v;
  if (auto v = valueOf(text, QStringLiteral("timelast"))) {
    if (!parseLoginTime(*v).isValid()) return std::nullopt;
    s.lastLogin = *v;
  }
  return s;
}

QDateTime parseLoginTime(const QString& text) {
  const QString t = text.trimmed();
  for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-M-d H:mm:ss", "yyyy/M/d H:mm:ss"}) {
    const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
    if (dt.isValid()) return dt;
  }
  const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
  return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

qint64 hourBoundariesBetween(const QDateTime& from, const QDateTime& to) {
  // Wall-clock fields only, so a daylight-saving change does not shift the count.
  auto hours = [](const QDateTime& t) { return t.date().toJulianDay() * 24 + t.time().hour(); };
  return hours(to) - hours(from);
}
