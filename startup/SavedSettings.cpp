#include "startup/SavedSettings.h"

#include <QHash>
#include <QStringList>

namespace {

const QStringList& keys() {
  static const QStringList k = {QStringLiteral("usenet"),    QStringLiteral("logmade"),
                                QStringLiteral("username"),  QStringLiteral("password"),
                                QStringLiteral("autologin"), QStringLiteral("rememberpass"),
                                QStringLiteral("codefrom"),  QStringLiteral("timelast")};
  return k;
}

// The "key=value" pieces between the "|": a value is what follows the first "=" of its piece,
// and the first piece of a key counts. Taken by piece rather than by searching the text for
// "key=", so a value that holds such a text (a name "mypassword=1") does not stand for a key.
QHash<QString, QString> pieces(const QString& text) {
  QHash<QString, QString> out;
  for (const QString& piece : text.split(QLatin1Char('|'))) {
    const qsizetype eq = piece.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    const QString key = piece.left(eq);
    if (!out.contains(key)) out.insert(key, piece.mid(eq + 1));
  }
  return out;
}

// A value that is no valid index keeps the default: the rest of the file still counts.
void readIndex(const QHash<QString, QString>& values, const QString& key, int max, int* out) {
  const auto it = values.constFind(key);
  if (it == values.constEnd()) return;
  bool ok = false;
  const int n = it->trimmed().toInt(&ok);
  if (ok && n >= 0 && n <= max) *out = n;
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

std::optional<QString> SavedSettings::refusal() const {
  const std::pair<QString, QString> values[] = {
      {QStringLiteral("登录账号"), userName},
      {QStringLiteral("登录密码"), rememberPassword == 1 ? password : QString()},
      {QStringLiteral("推荐人识别码"), promoterCode}};
  for (const auto& [what, value] : values) {
    if (value.contains(QLatin1Char('|'))) return QStringLiteral("%1中含有“|”，无法保存").arg(what);
    for (const QString& key : keys()) {
      if (value.contains(key + QLatin1Char('=')))
        return QStringLiteral("%1中含有“%2=”，无法保存").arg(what, key);
    }
  }
  return std::nullopt;
}

SavedSettings SavedSettings::fromText(const QString& text) {
  SavedSettings s;
  if (text.size() <= 10) return s;
  const QHash<QString, QString> values = pieces(text);
  readIndex(values, QStringLiteral("usenet"), 1, &s.networkLine);
  readIndex(values, QStringLiteral("logmade"), 2, &s.loginMode);
  s.userName = values.value(QStringLiteral("username"));
  s.password = values.value(QStringLiteral("password"));
  readIndex(values, QStringLiteral("rememberpass"), 1, &s.rememberPassword);
  s.promoterCode = values.value(QStringLiteral("codefrom"));
  const auto time = values.constFind(QStringLiteral("timelast"));
  if (time != values.constEnd() && parseLoginTime(*time).isValid()) s.lastLogin = *time;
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
