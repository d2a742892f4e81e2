/*
 * Reads the Layout table under "## Layout" in README.md into rules saying which folders each
 * listed folder may include, then checks every .h and .cpp file below the root against those
 * rules, and separately reports include circles. readTable yields a Table of rules and errors;
 * check maps each source file and each include target to its longest listed folder with folderOf
 * and looks up that folder's rule with ruleOf. A row may only name folders from rows above it, so
 * the table reads as layers from top to bottom. includeCircles merges a header and its .cpp into
 * one component and runs Tarjan's algorithm over the include graph.
 */
#include "LayerRules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <functional>

namespace layers {

namespace {

// Appended to messages to point at where the rule lives.
const QString kWhere = QStringLiteral("(README.md, Layout)");

// One leading and one trailing pipe are dropped so cell indices match the header's: "| a | b |"
// gives "a", "b"; empty inner cells are kept.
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
      // A stray ')' never drives the depth below zero.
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
  // Drops the empty entries left by ", ," or a trailing comma.
  out.removeAll(QString());
  return out;
}

// "`core/`" gives "core"; repeated trailing slashes all go.
QString bare(QString folder) {
  folder.remove(u'`');
  folder = folder.trimmed();
  while (folder.endsWith(u'/')) folder.chop(1);
  return folder;
}

// {"a", "b"} becomes "a/, b/".
QString shown(const QStringList& folders) {
  QStringList withSlash;
  for (const QString& f : folders) withSlash << f + u'/';
  return withSlash.join(QStringLiteral(", "));
}

}  // namespace

// Exact match only; an empty folder, as folderOf returns for a path outside every row, finds no
// rule because bare entries are never added empty.
const Rule* Table::ruleOf(const QString& folder) const {
  for (const Rule& r : rules) {
    if (r.folders.contains(folder)) return &r;
  }
  return nullptr;
}

// Longest listed folder that is the path or a prefix ending at a slash: with "ui" and
// "ui/widgets", "ui/widgets/X.h" gives "ui/widgets", while "uix/A.h" matches neither.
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
  // Header names must match exactly, in this letter case.
  const qsizetype folderCol = head.indexOf(QStringLiteral("folder"));
  const qsizetype useCol = head.indexOf(QStringLiteral("it may use"));
  if (folderCol < 0 || useCol < 0) {
    table.errors << QStringLiteral(
        "README.md: the Layout table has no \"folder\" or \"it may use\" column");
    return table;
  }
  QStringList above;
  // Starting two lines on skips the header and its separator row; the table ends at the first line
  // not starting with a pipe.
  for (i += 2; i < lines.size() && lines[i].trimmed().startsWith(u'|'); ++i) {
    const QStringList cells = splitRow(lines[i]);
    // A short row is reported and skipped, so its folders never join those above.
    if (cells.size() <= qMax(folderCol, useCol)) {
      table.errors << QStringLiteral("README.md:%1: a Layout row with too few cells").arg(i + 1);
      continue;
    }
    Rule rule;
    rule.cell = cells[useCol];
    for (const QString& f : cells[folderCol].split(u',')) {
      const QString folder = bare(f);
      if (folder.isEmpty()) continue;
      // A folder listed by an earlier row is reported but still added to this rule.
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
        // An entry whose last segment has a dot is one file: "core/Log.h" allows that file only,
        // and "core" must be listed above.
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
    // Only now do this row's folders become usable, so a row can name neither itself nor a later
    // row.
    above << rule.folders;
    table.rules << rule;
  }
  if (table.rules.isEmpty()) table.errors << QStringLiteral("README.md: the Layout table is empty");
  return table;
}

namespace {

struct Include {
  int line = 0;
  QString target;  // as written: "browser/Browser.h", "Local.h"
  bool quoted = true;
};

// The C++ files of the tree, relative to root, without build trees and hidden folders.
QStringList sourceFiles(const QDir& rootDir) {
  QStringList files;
  const QStringList tops = rootDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& top : tops) {
    // A top folder holding CMakeCache.txt is a build tree and is skipped; files directly in the
    // root are never scanned.
    if (QFileInfo::exists(rootDir.filePath(top + QStringLiteral("/CMakeCache.txt")))) continue;
    QDirIterator it(rootDir.filePath(top), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << rootDir.relativeFilePath(it.next());
  }
  // Sorted so messages come in a stable order.
  files.sort();
  return files;
}

QList<Include> includesOf(const QDir& rootDir, const QString& rel, QStringList* errors) {
  // Group 1 is the opening quote or '<', group 2 the target; either closing delimiter ends it.
  static const QRegularExpression include(
      QStringLiteral(R"(^\s*#\s*include\s*(["<])([^">]+)[">])"));
  QList<Include> out;
  QFile file(rootDir.filePath(rel));
  // An unreadable file adds an error and contributes no includes.
  if (!file.open(QIODevice::ReadOnly)) {
    *errors << QStringLiteral("%1: cannot be read").arg(rel);
    return out;
  }
  int lineNo = 0;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine());
    ++lineNo;
    const QRegularExpressionMatch m = include.match(line);
    if (m.hasMatch()) out.append({lineNo, m.captured(2), m.captured(1) == u'"'});
  }
  return out;
}

// "browser/Browser.h" and "browser/Browser.cpp" -> "browser/Browser".
QString componentOf(const QString& rel) {
  // A name without a dot stays whole, since left of -1 returns the full string.
  return rel.left(rel.lastIndexOf(u'.'));
}

}  // namespace

QStringList check(const QString& root) {
  QFile readmeFile(root + QStringLiteral("/README.md"));
  if (!readmeFile.open(QIODevice::ReadOnly)) {
    return {QStringLiteral("%1/README.md cannot be read").arg(root)};
  }
  const Table table = readTable(QString::fromUtf8(readmeFile.readAll()));
  QStringList out = table.errors;
  // Table errors stop the run before any source file is scanned.
  if (!out.isEmpty()) return out;

  const QDir rootDir(root);
  for (const QString& rel : sourceFiles(rootDir)) {
    const QString owner = table.folderOf(rel);
    const Rule* rule = table.ruleOf(owner);
    if (!rule) {
      // The message names only the file's top folder, even for deeper paths.
      out << QStringLiteral("%1: %2/ has no row in the Layout table %3")
                 .arg(rel, rel.section(u'/', 0, 0), kWhere);
      continue;
    }
    if (rule->any) continue;
    for (const Include& inc : includesOf(rootDir, rel, &out)) {
      // An include without a slash is resolved beside the including file, which is always allowed.
      if (!inc.target.contains(u'/')) continue;  // beside the file itself
      const QString folder = table.folderOf(inc.target.section(u'/', 0, -2));
      if (folder.isEmpty()) continue;  // not a folder of the house (<QtCore/QString>)
      // An angle include counts only when a file of that path exists under the root.
      if (!inc.quoted && !rootDir.exists(inc.target)) continue;  // a system header of that name
      // Allowed are the file's own folder, its folders, and files named one by one.
      if (folder == owner || rule->mayUse.contains(folder) || rule->files.contains(inc.target)) {
        continue;
      }
      QString allowed = shown(rule->mayUse);
      if (!rule->files.isEmpty()) {
        allowed += (allowed.isEmpty() ? QString() : QStringLiteral(", ")) +
                   rule->files.join(QStringLiteral(", "));
      }
      const QString written = inc.quoted ? u'"' + inc.target + u'"' : u'<' + inc.target + u'>';
      out << QStringLiteral("%1:%2: #include %3: %4/ may use %5 %6")
                 .arg(rel)
                 .arg(inc.line)
                 .arg(written, owner,
                      allowed.isEmpty() ? QStringLiteral("no other folder") : allowed, kWhere);
    }
  }
  return out;
}

QStringList includeCircles(const QString& root) {
  const QDir rootDir(root);
  QStringList errors;
  QMap<QString, QStringList> edges;  // component -> components it includes
  for (const QString& rel : sourceFiles(rootDir)) {
    const QString from = componentOf(rel);
    const QString dir = rel.section(u'/', 0, -2);
    for (const Include& inc : includesOf(rootDir, rel, &errors)) {
      QString target = inc.target;
      // A bare name is taken relative to the including file's folder; files directly in the root
      // keep it as written.
      if (!target.contains(u'/') && !dir.isEmpty()) target = dir + u'/' + target;
      // Only targets existing under the root become edges, so system and Qt headers drop out.
      if (!rootDir.exists(target)) continue;
      const QString to = componentOf(target);
      // Skips a header and its .cpp including each other, and duplicate edges.
      if (to != from && !edges[from].contains(to)) edges[from] << to;
    }
  }
  // Tarjan's strongly connected components; each one of more than one component is a circle.
  QHash<QString, int> index;
  QHash<QString, int> low;
  QStringList stack;
  QSet<QString> onStack;
  int next = 0;
  // std::function lets the lambda call itself recursively.
  std::function<void(const QString&)> visit = [&](const QString& v) {
    index[v] = low[v] = next++;
    stack << v;
    onStack << v;
    for (const QString& w : edges.value(v)) {
      if (!index.contains(w)) {
        visit(w);
        low[v] = qMin(low[v], low[w]);
      } else if (onStack.contains(w)) {
        low[v] = qMin(low[v], index[w]);
      }
    }
    // v roots a strongly connected component only when no reachable node on the stack has a
    // smaller index.
    if (low[v] != index[v]) return;
    QStringList circle;
    QString w;
    do {
      w = stack.takeLast();
      onStack.remove(w);
      circle.prepend(w);
    } while (w != v);
    // A single component is no circle, since self-edges were never recorded.
    if (circle.size() > 1) {
      errors << QStringLiteral("include circle: %1 (a header and its .cpp count as one)")
                    .arg(circle.join(QStringLiteral(" <-> ")));
    }
  };
  // Components without outgoing edges are reached, if at all, through recursion; they cannot lie
  // on a circle alone, and QMap order keeps the output stable.
  for (auto it = edges.cbegin(); it != edges.cend(); ++it) {
    if (!index.contains(it.key())) visit(it.key());
  }
  return errors;
}

}  // namespace layers
