#include "mainwindow/KeywordRankColumns.h"

#include "common/widgets/ResultGrid.h"
#include "history/HistoryStore.h"
#include "history/RankSummary.h"
#include "mainwindow/KeywordColumns.h"

void fillRankColumns(ResultGrid& grid, const history::HistoryStore* store, const QString& account) {
  const history::RankSummaries summaries(store && store->isOpen() ? store->observedRecords(account)
                                                                  : QVector<history::RankRecord>());
  const ResultGrid::QuietRows quiet(grid, 1, grid.rowCount() - 1);
  for (int row = 1; row < grid.rowCount(); ++row) {
    const history::RankSummary s =
        summaries.summaryFor(grid.cellText(row, mainwindow::keywordcol::Id).trimmed().toLongLong(),
                             grid.cellText(row, mainwindow::keywordcol::Keyword),
                             grid.cellText(row, mainwindow::keywordcol::Target));
    grid.setCellText(row, mainwindow::keywordcol::BestPage, s.bestText());
    grid.setCellText(row, mainwindow::keywordcol::Change, s.changeText());
    if (QTableWidgetItem* best = grid.item(row, mainwindow::keywordcol::BestPage))
      best->setToolTip(s.bestTime.isValid()
                           ? s.bestTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))
                           : QString());
  }
}
