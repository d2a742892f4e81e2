// Writing keys back into client.ini without losing what the user wrote there by hand.
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "common/ClientSettings.h"
#include "common/FileSave.h"

namespace {

bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

// The section a line opens ("client", lower-cased), or an empty string for any other line.
QString sectionOf(const QString& line) {
  const QString t = line.trimmed();
  if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']'))) return {};
  return t.mid(1, t.size() - 2).trimmed().toLower();
}

// The key of a key=value line, as load() reads it; empty for comments and other lines.
QString keyOf(const QString& line) {
  const QString t = line.trimmed();
  if (t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'))) return {};
  const qsizetype eq = t.indexOf(QLatin1Char('='));
  return eq > 0 ? t.left(eq).trimmed() : QString();
}

}  // namespace

bool ClientSettings::saveKeys(const QString& path, const QList<QPair<QString, QString>>& values,
                              QString* error) {
  for (const auto& [key, value] : values) {
    if (key.isEmpty() || key.contains(QLatin1Char('=')) || value.contains(QLatin1Char('\n')) ||
        value.contains(QLatin1Char('\r')))
      return fail(error, QStringLiteral("设置项 %1 的值无效").arg(key));
  }
  QByteArray old;
  QFileDevice::Permissions permissions;
  QFile file(path);
  if (file.exists()) {
    // The rewrite starts from the whole file, or not at all.
    if (!file.open(QIODevice::ReadOnly))
      return fail(error, QStringLiteral("文件 %1 无法读取（%2）").arg(path, file.errorString()));
    if (file.size() > kMaxFileSize) return fail(error, QStringLiteral("文件 %1 过大").arg(path));
    old = file.readAll();
    if (file.error() != QFileDevice::NoError || old.size() != file.size())
      return fail(error,
                  QStringLiteral("文件 %1 未能完整读取（%2）").arg(path, file.errorString()));
    file.close();
    permissions = QFileInfo(path).permissions();
  }

  const bool bom = old.startsWith("\xEF\xBB\xBF");
  QString text = QString::fromUtf8(bom ? old.mid(3) : old);
  const QString eol =
      text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QStringList lines = text.split(eol);
  // A file that ends with a line break splits into a last empty piece: it comes back on join.
  const bool endsWithBreak = !lines.isEmpty() && lines.last().isEmpty();
  if (endsWithBreak) lines.removeLast();

  bool inClient = false;
  qsizetype sectionEnd = -1;  // after the last key line of the [client] section
  QSet<QString> written;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString section = sectionOf(lines[i]);
    if (!section.isEmpty()) {
      inClient = section == QLatin1String("client");
      if (inClient) sectionEnd = i + 1;
      continue;
    }
    if (!inClient) continue;
    const QString key = keyOf(lines[i]);
    if (key.isEmpty()) continue;
    sectionEnd = i + 1;
    if (written.contains(key)) continue;  // load() reads a key's first line only
    for (const auto& [k, v] : values) {
      if (k != key) continue;
      lines[i] = key + QLatin1Char('=') + v;
      written.insert(key);
    }
  }
  QStringList added;
  for (const auto& [k, v] : values)
    if (!written.contains(k)) added << k + QLatin1Char('=') + v;
  if (!added.isEmpty()) {
    if (sectionEnd < 0) {
      lines << QStringLiteral("[client]");
      sectionEnd = lines.size();
    }
    for (qsizetype i = 0; i < added.size(); ++i) lines.insert(sectionEnd + i, added[i]);
  }

  QString out = lines.join(eol);
  if (endsWithBreak || old.isEmpty()) out += eol;
  QByteArray bytes = out.toUtf8();
  if (bom) bytes.prepend("\xEF\xBB\xBF");
  return common::filesave::saveWholeFile(path, bytes, error, permissions);
}
