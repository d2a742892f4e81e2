#pragma once

#include <QStringList>
#include <QVector>

class ResultGrid;

// grid1 as a spreadsheet reads it: one header row, then one row per keyword shown (a group
// filter leaves the others out). Pages, places, changes and counts are bare numbers (empty when
// unknown), the change's sign says up (+) or down (−); texts stand only in the label columns
// (keyword, target, engine, group, device, state, the change's label).
QVector<QStringList> keywordCsvRows(const ResultGrid& grid);
