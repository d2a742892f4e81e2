#include "mainwindow/KeywordRankColumns.h"

#include "common/widgets/ResultGrid.h"
#include "history/HistoryStore.h"
#include "history/RankSummary.h"
#include "mainwindow/KeywordColumns.h"

namespace {

// "site：第 p 页 第 n 位（总第 m 名）", or "site：第1–N页内未找到".
QString competitorText(const history::SiteRank& r) {
  QString text = r.site + QStringLiteral("：") + history::siteRankText(r);
  if (r.isRank() && r.place > 0) text += QStringLiteral(" 第 %1 位").arg(r.place);
  if (r.isRank() && r.overall > 0) text += QStringLiteral("（总第 %1 名）").arg(r.overall);
  return text;
}

}  // namespace

void fillRankColumns(ResultGrid& grid, const history::HistoryStore* store, const QString& account) {
  const bool kept = store && store->isOpen();
  const history::RankSummaries summaries(kept ? store->observedRecords(account)
                                              : QVector<history::RankRecord>());
  const QHash<qint64, QVector<history::SiteRank>> rivals =
      kept ? store->latestCompetitorRanks(account) : QHash<qint64, QVector<history::SiteRank>>();
  const ResultGrid::QuietRows quiet(grid, 1, grid.rowCount() - 1);
  for (int row = 1; row < grid.rowCount(); ++row) {
    const history::RankSummary s =
        summaries.summaryFor(grid.cellText(row, mainwindow::keywordcol::Id).trimmed().toLongLong(),
                             grid.cellText(row, mainwindow::keywordcol::Keyword),
                             grid.cellText(row, mainwindow::keywordcol::Target));
    grid.setCellText(row, mainwindow::keywordcol::BestPage, s.bestText());
    grid.setCellText(row, mainwindow::keywordcol::Change, s.changeText());
    // The change as a number, for the spreadsheet export.
    if (QTableWidgetItem* change = grid.item(row, mainwindow::keywordcol::Change))
      change->setData(Qt::UserRole, s.changeNumber());
    const QVector<history::SiteRank> ranks =
        rivals.value(grid.cellText(row, mainwindow::keywordcol::Id).trimmed().toLongLong());
    for (int i = 0; i <= mainwindow::keywordcol::Competitor5 - mainwindow::keywordcol::Competitor1;
         ++i) {
      const int column = mainwindow::keywordcol::Competitor1 + i;
      const history::SiteRank r = ranks.value(i);
      grid.setCellText(row, column, r.site.isEmpty() ? QString() : competitorText(r));
      // The figures apart, for the spreadsheet export.
      if (QTableWidgetItem* it = grid.item(row, column)) {
        it->setData(kCompetitorSite, r.site);
        it->setData(kCompetitorPage, r.isRank() ? QVariant(r.page) : QVariant());
        it->setData(kCompetitorOverall, r.overall > 0 ? QVariant(r.overall) : QVariant());
      }
    }
    grid.setCellText(row, mainwindow::keywordcol::Place,
                     s.place > 0 ? QString::number(s.place) : QString());
    grid.setCellText(row, mainwindow::keywordcol::Overall,
                     s.overall > 0 ? QString::number(s.overall) : QString());
    if (QTableWidgetItem* best = grid.item(row, mainwindow::keywordcol::BestPage))
      best->setToolTip(s.bestTime.isValid()
                           ? s.bestTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))
                           : QString());
  }
}
