#include "LayerRules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace layers {

namespace {

const QString kWhere = QStringLiteral("(README.md, Layout)");

QStringList splitRow(const QString& line) {
  QString inner = line.trimmed();
  if (inner.startsWith(u'|')) inner.remove(0, 1);
  if (inner.endsWith(u'|')) inner.chop(1);
  QStringList cells = inner.split(u'|');
  for (QString& c : cells) c = c.trimmed();
  return cells;
}

// "a (x, y), b" -> "a", "b": remarks in parentheses go, commas inside them do not split.
QStringList entries(const QString& cell) {
  QStringList out;
  QString current;
  int depth = 0;
  for (QChar c : cell) {
    if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      depth = qMax(0, depth - 1);
    } else if (depth == 0) {
      if (c == u',') {
        out << current.trimmed();
        current.clear();
      } else if (c != u'`') {
        current += c;
      }
    }
  }
  out << current.trimmed();
  out.removeAll(QString());
  return out;
}

QString bare(QString folder) {
  folder.remove(u'`');
  folder = folder.trimmed();
  while (folder.endsWith(u'/')) folder.chop(1);
  return folder;
}

QString shown(const QStringList& folders) {
  QStringList withSlash;
  for (const QString& f : folders) withSlash << f + u'/';
  return withSlash.join(QStringLiteral(", "));
}

}  // namespace

const Rule* Table::ruleOf(const QString& folder) const {
  for (const Rule& r : rules) {
    if (r.folders.contains(folder)) return &r;
  }
  return nullptr;
}

QString Table::folderOf(const QString& path) const {
  QString best;
  for (const Rule& r : rules) {
    for (const QString& f : r.folders) {
      if ((path == f || path.startsWith(f + u'/')) && f.size() > best.size()) best = f;
    }
  }
  return best;
}

Table readTable(const QString& readme) {
  Table table;
  const QStringList lines = readme.split(u'\n');
  qsizetype i = 0;
  while (i < lines.size() && !lines[i].startsWith(QStringLiteral("## Layout"))) ++i;
  while (i < lines.size() && !lines[i].trimmed().startsWith(u'|')) ++i;
  if (i >= lines.size()) {
    table.errors << QStringLiteral("README.md: no table under \"## Layout\"");
    return table;
  }
  const QStringList head = splitRow(lines[i]);
  const qsizetype folderCol = head.indexOf(QStringLiteral("folder"));
  const qsizetype useCol = head.indexOf(QStringLiteral("it may use"));
  if (folderCol < 0 || useCol < 0) {
    table.errors << QStringLiteral(
        "README.md: the Layout table has no \"folder\" or \"it may use\" column");
    return table;
  }
  QStringList above;
  for (i += 2; i < lines.size() && lines[i].trimmed().startsWith(u'|'); ++i) {
    const QStringList cells = splitRow(lines[i]);
    if (cells.size() <= qMax(folderCol, useCol)) {
      table.errors << QStringLiteral("README.md:%1: a Layout row with too few cells").arg(i + 1);
      continue;
    }
    Rule rule;
    rule.cell = cells[useCol];
    for (const QString& f : cells[folderCol].split(u',')) {
      const QString folder = bare(f);
      if (folder.isEmpty()) continue;
      if (above.contains(folder)) {
        table.errors
            << QStringLiteral("README.md:%1: %2/ has two Layout rows").arg(i + 1).arg(folder);
      }
      rule.folders << folder;
    }
    for (const QString& entry : entries(rule.cell)) {
      if (entry == QStringLiteral("all of the above")) {
        rule.mayUse << above;
      } else if (entry == QStringLiteral("any folder")) {
        rule.any = true;
      } else if (entry.startsWith(QStringLiteral("Qt "))) {
        // a Qt module, not a folder of the house
      } else {
        const QString name = bare(entry);
        const bool file = name.section(u'/', -1).contains(u'.');
        const QString folder = file ? name.section(u'/', 0, -2) : name;
        if (!above.contains(folder)) {
          table.errors << QStringLiteral(
                              "README.md:%1: %2/ may use \"%3\", which is not a folder "
                              "listed above it in the Layout table")
                              .arg(i + 1)
                              .arg(rule.folders.value(0), entry);
        } else if (file) {
          rule.files << name;
        } else {
          rule.mayUse << folder;
        }
      }
    }
    above << rule.folders;
    table.rules << rule;
  }
  if (table.rules.isEmpty()) table.errors << QStringLiteral("README.md: the Layout table is empty");
  return table;
}

QStringList check(const QString& root) {
  QFile readmeFile(root + QStringLiteral("/README.md"));
  if (!readmeFile.open(QIODevice::ReadOnly)) {
    return {QStringLiteral("%1/README.md cannot be read").arg(root)};
  }
  const Table table = readTable(QString::fromUtf8(readmeFile.readAll()));
  QStringList out = table.errors;
  if (!out.isEmpty()) return out;

  static const QRegularExpression include(
      QStringLiteral(R"(^\s*#\s*include\s*(["<])([^">]+)[">])"));
  const QDir rootDir(root);
  const QStringList tops = rootDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& top : tops) {
    if (QFileInfo::exists(rootDir.filePath(top + QStringLiteral("/CMakeCache.txt")))) continue;
    QDirIterator it(rootDir.filePath(top), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString rel = rootDir.relativeFilePath(it.next());
      const QString owner = table.folderOf(rel);
      const Rule* rule = table.ruleOf(owner);
      if (!rule) {
        out << QStringLiteral("%1: %2/ has no row in the Layout table %3").arg(rel, top, kWhere);
        continue;
      }
      if (rule->any) continue;
      QFile file(it.filePath());
      if (!file.open(QIODevice::ReadOnly)) {
        out << QStringLiteral("%1: cannot be read").arg(rel);
        continue;
      }
      int lineNo = 0;
      while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        ++lineNo;
        const QRegularExpressionMatch m = include.match(line);
        if (!m.hasMatch()) continue;
        const QString target = m.captured(2);
        const bool quoted = m.captured(1) == u'"';
        if (!target.contains(u'/')) continue;  // beside the file itself
        const QString folder = table.folderOf(target.section(u'/', 0, -2));
        if (folder.isEmpty()) continue;  // not a folder of the house (<QtCore/QString>)
        if (!quoted && !rootDir.exists(target)) continue;  // a system header of the same name
        if (folder == owner || rule->mayUse.contains(folder) || rule->files.contains(target)) {
          continue;
        }
        QString allowed = shown(rule->mayUse);
        if (!rule->files.isEmpty()) {
          allowed += (allowed.isEmpty() ? QString() : QStringLiteral(", ")) +
                     rule->files.join(QStringLiteral(", "));
        }
        const QString written = quoted ? u'"' + target + u'"' : u'<' + target + u'>';
        out << QStringLiteral("%1:%2: #include %3: %4/ may use %5 %6")
                   .arg(rel)
                   .arg(lineNo)
                   .arg(written, owner,
                        allowed.isEmpty() ? QStringLiteral("no other folder") : allowed, kWhere);
      }
    }
  }
  return out;
}

}  // namespace layers
