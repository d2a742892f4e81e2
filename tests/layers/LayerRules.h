#pragma once

// The house's layers as README.md's Layout table states them, and the check of every #include
// between folders against them. The table is the one written source: what a folder "may use" is
// read from its third column, so the map cannot drift from the code.
//
// A cell of "it may use" is a comma-separated list; what stands in parentheses is a remark. Each
// entry is a folder of the table listed above the row (`common`, `common/widgets`), one header of
// such a folder (`browser/EngineDefaults.h`: that file only), "all of the above", "any folder"
// (the row is not checked), or a Qt module ("Qt Core only": no folder at all).

#include <QList>
#include <QString>
#include <QStringList>

namespace layers {

struct Rule {
  QStringList folders;  // the row's folders, without the trailing slash ("common/widgets")
  QStringList mayUse;   // folders it may include from
  QStringList files;    // single headers it may include ("browser/EngineDefaults.h")
  bool any = false;     // "any folder": not checked
  QString cell;         // the cell as written, for messages
};

struct Table {
  QList<Rule> rules;   // in the table's order, top to bottom
  QStringList errors;  // the table itself cannot be read as rules
  const Rule* ruleOf(const QString& folder) const;
  // The table's folder a path lies in: the longest folder of the table that holds it ("" when
  // none does). `path` is relative to the source root, with '/'.
  QString folderOf(const QString& path) const;
};

// Reads the Layout table from the README's text.
Table readTable(const QString& readme);

// Every breach of the table in the tree under `root` (its README.md and its C++ files), one line
// each: "file:line: #include "x/Y.h": folder/ may use ... (README.md, Layout)". Folders that
// hold a CMakeCache.txt (build trees) and hidden folders are not read.
QStringList check(const QString& root);

// Every circle of includes between the tree's files, a header and its .cpp taken as one
// ("browser/Browser" includes "browser/SilentPage" whose .cpp includes "browser/Browser.h"), one
// line each; empty when there is none.
QStringList includeCircles(const QString& root);

}  // namespace layers
