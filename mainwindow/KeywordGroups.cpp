/*
 * Reads and writes grid1's group and device columns and picks rows by group, from row 1 on. Groups
 * are matched by exact cell text, and an empty Group cell means no group, which noGroup() selects.
 * showGroup filters by hiding rows. idsOfGroup ignores whether a row is hidden, while chosenIds
 * skips hidden rows.
 */
#include "mainwindow/KeywordGroups.h"

#include <algorithm>

#include "common/widgets/ResultGrid.h"
#include "mainwindow/KeywordColumns.h"

namespace mainwindow::groups {

namespace {
qint64 idOf(const ResultGrid& grid, int row) {
  // A non-numeric id reads as 0, which idsOfGroup and chosenIds skip.
  return grid.cellText(row, keywordcol::Id).trimmed().toLongLong();
}
bool inGroup(const ResultGrid& grid, int row, const QString& group) {
  if (group == allGroups()) return true;
  const QString own = grid.cellText(row, keywordcol::Group);
  return group == noGroup() ? own.isEmpty() : own == group;
}
}  // namespace

QString allGroups() {
  return QStringLiteral("全部分组");
}

QString noGroup() {
  return QStringLiteral("未分组");
}

void fillTagColumns(ResultGrid& grid, const QHash<qint64, history::KeywordTag>& tags) {
  const ResultGrid::QuietRows quiet(grid, 1, grid.rowCount() - 1);
  for (int row = 1; row < grid.rowCount(); ++row) {
    // A row whose id has no tag gets a default-constructed tag: an empty group and the default
    // device's text.
    const history::KeywordTag tag = tags.value(idOf(grid, row));
    grid.setCellText(row, keywordcol::Group, tag.group);
    grid.setCellText(row, keywordcol::Device, history::deviceText(tag.device));
  }
}

QStringList groupNames(const ResultGrid& grid) {
  QStringList names;
  for (int row = 1; row < grid.rowCount(); ++row) {
    const QString group = grid.cellText(row, keywordcol::Group);
    if (!group.isEmpty() && !names.contains(group)) names << group;
  }
  // Sorted by QString's code-unit order, not by locale.
  std::sort(names.begin(), names.end());
  return names;
}

void showGroup(ResultGrid& grid, const QString& group) {
  for (int row = 1; row < grid.rowCount(); ++row)
    grid.setRowHidden(row, !inGroup(grid, row, group));
}

QList<qint64> idsOfGroup(const ResultGrid& grid, const QString& group) {
  QList<qint64> ids;
  for (int row = 1; row < grid.rowCount(); ++row)
    if (idOf(grid, row) > 0 && inGroup(grid, row, group)) ids << idOf(grid, row);
  return ids;
}

QList<qint64> chosenIds(const ResultGrid& grid) {
  QList<qint64> ids;
  for (int row = 1; row < grid.rowCount(); ++row)
    if (!grid.isRowHidden(row) && grid.isChecked(row, keywordcol::Select) && idOf(grid, row) > 0)
      ids << idOf(grid, row);
  const int current = grid.currentRow();
  // The current row is the fallback only when no shown, checked row has an id, and it is taken
  // without looking at the filter.
  if (ids.isEmpty() && current >= 1 && idOf(grid, current) > 0) ids << idOf(grid, current);
  return ids;
}

}  // namespace mainwindow::groups
