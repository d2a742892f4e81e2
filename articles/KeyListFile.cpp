#include "articles/KeyListFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <limits>

namespace articles {

qint64 counterValue(const QString& caption) {
  const QString t = caption.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
    negative = t[i] == QLatin1Char('-');
    ++i;
  }
  qint64 value = 0;
  for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
    if (value > (std::numeric_limits<qint64>::max() - 9) / 10) break;
    value = value * 10 + (t[i].unicode() - '0');
  }
  return negative ? -value : value;
}

KeyListFile::KeyListFile(QString name) : name_(std::move(name)) {}

QString KeyListFile::resolvedPath() const {
  if (QFileInfo::exists(name_)) return name_;
  const QFileInfo info(name_);
  const QDir dir = info.dir();
  const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
  for (const QString& entry : entries) {
    if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0)
      return info.path() == QLatin1String(".") && !name_.startsWith(QLatin1String("./"))
                 ? entry
                 : dir.filePath(entry);
  }
  return name_;
}

bool KeyListFile::exists() const {
  return QFileInfo::exists(resolvedPath());
}

bool KeyListFile::readLines(QStringList* lines, QString* error) const {
  lines->clear();
  const QString path = resolvedPath();
  if (!QFileInfo::exists(path)) return true;
  ReadResult r = readTextFile(path, Guess::CodePageOnly);
  if (!r.ok) {
    if (error) *error = r.error;
    return false;
  }
  *lines = splitLines(r.text);
  return true;
}

KeyListFile::Existing KeyListFile::existing() const {
  Existing e;
  const QString path = resolvedPath();
  if (!QFileInfo::exists(path)) return e;
  const ReadResult r = readTextFile(path, Guess::CodePageOnly);
  if (r.ok) {
    e.encoding = r.encoding;
    e.endsOpen = !r.text.isEmpty() && !r.text.endsWith(QLatin1Char('\n')) &&
                 !r.text.endsWith(QLatin1Char('\r'));
  }
  return e;
}

bool KeyListFile::appendLine(const QString& line, QString* error) const {
  const Existing e = existing();
  // A last line without its line end would otherwise swallow the new entry.
  const QString text = (e.endsOpen ? kCrLf : QString()) + line + kCrLf;
  return appendTextFile(resolvedPath(), text, e.encoding, error);
}

std::optional<QStringList> KeyListFile::removeEntries(const QStringList& shown,
                                                      const QList<int>& ticked,
                                                      QString* error) const {
  // A file removed since the list was shown (by another program) gives no complete read: the
  // list's own lines are no ground to write it anew.
  if (!exists()) {
    if (error)
      *error = QStringLiteral("文件 %1 已不存在（可能已被其他程序删除或移走），未删除任何条目")
                   .arg(QDir::toNativeSeparators(resolvedPath()));
    return std::nullopt;
  }
  QStringList lines;
  if (!readLines(&lines, error)) return std::nullopt;
  QStringList kept = lines;
  if (lines.mid(0, shown.size()) == shown) {
    // The list shows the file's first lines, in order (all of them after a complete load).
    QList<int> positions = ticked;
    std::sort(positions.begin(), positions.end(), std::greater<int>());
    for (int i : positions)
      if (i >= 0 && i < kept.size()) kept.removeAt(i);
  } else {
    // The file changed since it was shown: one line of each ticked text goes.
    for (int i : ticked)
      if (i >= 0 && i < shown.size()) kept.removeOne(shown[i]);
  }
  if (!rewrite(kept, error)) return std::nullopt;
  return kept;
}

bool KeyListFile::rewrite(const QStringList& lines, QString* error) const {
  QString text;
  for (const QString& line : lines) text += line + kCrLf;
  return writeTextFile(resolvedPath(), text, existing().encoding, error);
}

}  // namespace articles
