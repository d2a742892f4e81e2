#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "history/KeywordTags.h"

class ResultGrid;

// grid1's groups (分组) and devices, which the client keeps itself (history::KeywordTag): the
// columns, the group filter and the keywords an action is for.
namespace mainwindow::groups {

// The filter's first entry (every row) and the entry for rows without a group.
QString allGroups();
QString noGroup();

// Writes the group and device columns of every row from the tags (a row without one: no group,
// 电脑).
void fillTagColumns(ResultGrid& grid, const QHash<qint64, history::KeywordTag>& tags);
// The groups the rows carry, sorted, each once.
QStringList groupNames(const ResultGrid& grid);
// Shows only the rows of this group (allGroups(): every row; noGroup(): rows without one).
void showGroup(ResultGrid& grid, const QString& group);
// The keyword ids of a group's rows, whatever the filter shows.
QList<qint64> idsOfGroup(const ResultGrid& grid, const QString& group);
// The keyword ids an action is for: the rows whose check box is set, else the current row.
QList<qint64> chosenIds(const ResultGrid& grid);

}  // namespace mainwindow::groups
