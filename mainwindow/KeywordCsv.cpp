/*
 * Turns grid1's shown rows, from row 1 on, into CSV rows. A fixed list of columns, each with its
 * own header, comes first, then three columns for each competitor slot that at least one shown row
 * fills. The change is written twice: once as the number kept in the item's UserRole data, and
 * once as the cell's visible text under the key -Change. Rows the group filter hides are left out
 * of both the slot scan and the body.
 */
#include "mainwindow/KeywordCsv.h"

#include "common/widgets/ResultGrid.h"
#include "mainwindow/KeywordColumns.h"
#include "mainwindow/KeywordRankColumns.h"

namespace {

using namespace mainwindow::keywordcol;

// The columns written, in order; a header of its own where the grid's would mislead.
struct CsvColumn {
  // A keywordcol::Column, or -Change for the change's visible label instead of its number.
  int column;
  QString header;
};

QVector<CsvColumn> csvColumns() {
  // -Change is negative and every real column is 0 or above, so it cannot clash with one; cell()
  // reads it as Change's text.
  return {{Number, QStringLiteral("编号")},
          {Keyword, QStringLiteral("关键词")},
          {Target, QStringLiteral("目标网址")},
          {Engine, QStringLiteral("引擎")},
          {EngineAddress, QStringLiteral("引擎网址")},
          {Group, QStringLiteral("分组")},
          {Device, QStringLiteral("设备")},
          {Page, QStringLiteral("当前页")},
          {Place, QStringLiteral("页内位置")},
          {Overall, QStringLiteral("总排名")},
          {BestPage, QStringLiteral("最佳排名")},
          {Change, QStringLiteral("变化")},
          {-Change, QStringLiteral("变化说明")},
          {TotalChances, QStringLiteral("累计")},
          {ChancesLeft, QStringLiteral("剩余")},
          {State, QStringLiteral("状态")},
          {Suspended, QStringLiteral("挂起")},
          {Uploaded, QStringLiteral("上传日期")},
          {Updated, QStringLiteral("更新日期")},
          {PaidUntil, QStringLiteral("会员日期")}};
}

// A competitor slot's figure (the site, its page or its place overall) of a row.
QString competitorCell(const ResultGrid& grid, int row, int column, int role) {
  // A slot that was never filled has no item, and its figure is then empty.
  const QTableWidgetItem* it = grid.item(row, column);
  return it ? it->data(role).toString() : QString();
}

QString cell(const ResultGrid& grid, int row, int column) {
  // The number comes from the item's UserRole data, not its text, and is not trimmed; a row
  // without an item gives an empty cell.
  if (column == Change) {
    const QTableWidgetItem* it = grid.item(row, Change);
    return it ? it->data(Qt::UserRole).toString() : QString();
  }
  // The change's label as the grid shows it, also untrimmed; every other column is trimmed below.
  if (column == -Change) return grid.cellText(row, Change);
  return grid.cellText(row, column).trimmed();
}

}  // namespace

QVector<QStringList> keywordCsvRows(const ResultGrid& grid) {
  const QVector<CsvColumn> columns = csvColumns();
  // The competitor rivalSlots some row shown has: its site, page and place overall, three columns.
  QVector<int> rivalSlots;
  // Slots are scanned in enum order. For example, if only Competitor2 and Competitor4 have a site
  // in some shown row, rivalSlots is {Competitor2, Competitor4} and six columns follow the fixed
  // ones.
  for (int c = Competitor1; c <= Competitor5; ++c)
    for (int row = 1; row < grid.rowCount(); ++row)
      if (!grid.isRowHidden(row) && !competitorCell(grid, row, c, kCompetitorSite).isEmpty()) {
        rivalSlots << c;
        // One shown row with a site is enough to keep the slot.
        break;
      }
  QVector<QStringList> rows;
  QStringList header;
  for (const CsvColumn& c : columns) header << c.header;
  for (int c : rivalSlots) {
    const QString name = QStringLiteral("竞争对手%1").arg(c - Competitor1 + 1);
    // For example, Competitor2 gives 竞争对手2, 竞争对手2页 and 竞争对手2总排名, in the same order as the roles
    // written for each row.
    header << name << name + QStringLiteral("页") << name + QStringLiteral("总排名");
  }
  rows.append(header);
  for (int row = 1; row < grid.rowCount(); ++row) {
    // A hidden row is skipped here, just as the slot scan above skipped it.
    if (grid.isRowHidden(row)) continue;
    QStringList out;
    for (const CsvColumn& c : columns) out << cell(grid, row, c.column);
    for (int c : rivalSlots)
      for (int role : {kCompetitorSite, kCompetitorPage, kCompetitorOverall})
        out << competitorCell(grid, row, c, role);
    rows.append(out);
  }
  return rows;
}
