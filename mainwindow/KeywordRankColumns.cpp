/*
 * Fills the keyword grid's rank columns (best page, change, place, overall, competitors and the
 * current page) from the local rank history. Each call reads all observed records and the latest
 * competitor ranks once, then looks up each row's summary by its id, keyword, target and the
 * device in its 设备 cell. showDevicePage switches the 当前页 cell between the service's page and the
 * latest phone page. It keeps the service's page in the kServicePage role so that repeated fills
 * never lose it. Numbers meant for the CSV export are stored in data roles beside the shown text.
 */
#include "mainwindow/KeywordRankColumns.h"

#include "common/widgets/ResultGrid.h"
#include "history/HistoryStore.h"
#include "history/RankSummary.h"
#include "mainwindow/KeywordColumns.h"

namespace {

// "site：第 p 页 第 n 位（总第 m 名）", or "site：第1–N页内未找到".
QString competitorText(const history::SiteRank& r) {
  // The text after the site comes from siteRankText. " 第 n 位" and "（总第 m 名）" are added only for a
  // rank whose place or overall value is positive.
  QString text = r.site + QStringLiteral("：") + history::siteRankText(r);
  if (r.isRank() && r.place > 0) text += QStringLiteral(" 第 %1 位").arg(r.place);
  if (r.isRank() && r.overall > 0) text += QStringLiteral("（总第 %1 名）").arg(r.overall);
  return text;
}

// 当前页: the service's page for a desktop row; for a phone row the page of its latest phone
// check (empty without one), saying so, with the service's page beside.
void showDevicePage(ResultGrid& grid, int row, history::Device device,
                    const history::RankSummary& s) {
  QTableWidgetItem* it = grid.item(row, mainwindow::keywordcol::Page);
  if (!it) return;
  // On the first call the cell's text, which is the service's page, is saved in kServicePage.
  // Later calls read the saved value, so a phone row showing its phone page does not overwrite it.
  if (!it->data(kServicePage).isValid()) it->setData(kServicePage, it->text());
  const QString service = it->data(kServicePage).toString();
  // A desktop row gets back the service's page, and any phone tooltip is cleared.
  if (device == history::Device::Desktop) {
    grid.setCellText(row, mainwindow::keywordcol::Page, service);
    it->setToolTip(QString());
    return;
  }
  // A phone row shows its latest phone page, or an empty cell when it has none. The tooltip says
  // which case applies and gives the service's page, or 无 when the service's page is empty.
  grid.setCellText(row, mainwindow::keywordcol::Page,
                   s.lastPage > 0 ? QString::number(s.lastPage) : QString());
  it->setToolTip((s.lastPage > 0 ? QStringLiteral("手机结果页的排名")
                                 : QStringLiteral("手机结果页上尚无排名")) +
                 QStringLiteral("；服务记录的电脑排名：%1")
                     .arg(service.isEmpty() ? QStringLiteral("无") : service));
}

}  // namespace

void fillRankColumns(ResultGrid& grid, const history::HistoryStore* store, const QString& account) {
  const bool kept = store && store->isOpen();
  // With no open store, the summaries are built from no records, so every rank column comes out
  // empty.
  const history::RankSummaries summaries(kept ? store->observedRecords(account)
                                              : QVector<history::RankRecord>());
  const QHash<qint64, QVector<history::SiteRank>> rivals =
      kept ? store->latestCompetitorRanks(account) : QHash<qint64, QVector<history::SiteRank>>();
  const ResultGrid::QuietRows quiet(grid, 1, grid.rowCount() - 1);
  for (int row = 1; row < grid.rowCount(); ++row) {
    // The device comes from the row's 设备 cell, which fillTags fills before this runs.
    const history::Device shown =
        history::deviceFromText(grid.cellText(row, mainwindow::keywordcol::Device));
    const qint64 id = grid.cellText(row, mainwindow::keywordcol::Id).trimmed().toLongLong();
    const history::RankSummary s =
        summaries.summaryFor(id, grid.cellText(row, mainwindow::keywordcol::Keyword),
                             grid.cellText(row, mainwindow::keywordcol::Target), shown);
    showDevicePage(grid, row, shown, s);
    grid.setCellText(row, mainwindow::keywordcol::BestPage, s.bestText());
    grid.setCellText(row, mainwindow::keywordcol::Change, s.changeText());
    // The change as a number, for the spreadsheet export.
    if (QTableWidgetItem* change = grid.item(row, mainwindow::keywordcol::Change))
      change->setData(Qt::UserRole, s.changeNumber());
    const QVector<history::SiteRank> ranks = rivals.value(id);
    // i runs from 0 to 4, one value per competitor column. ranks.value(i) past the end of the list
    // gives a default SiteRank with an empty site.
    for (int i = 0; i <= mainwindow::keywordcol::Competitor5 - mainwindow::keywordcol::Competitor1;
         ++i) {
      const int column = mainwindow::keywordcol::Competitor1 + i;
      const history::SiteRank r = ranks.value(i);
      // Most rows have no competitor: an empty cell needs no item (it reads and exports as one).
      if (r.site.isEmpty() && !grid.item(row, column)) continue;
      grid.setCellText(row, column, r.site.isEmpty() ? QString() : competitorText(r));
      // The figures apart, for the spreadsheet export.
      if (QTableWidgetItem* it = grid.item(row, column)) {
        it->setData(kCompetitorSite, r.site);
        // The page is stored only for a rank, and the overall place only when it is positive.
        // Otherwise an invalid QVariant marks the value as unknown.
        it->setData(kCompetitorPage, r.isRank() ? QVariant(r.page) : QVariant());
        it->setData(kCompetitorOverall, r.overall > 0 ? QVariant(r.overall) : QVariant());
      }
    }
    grid.setSparseCellText(row, mainwindow::keywordcol::Place,
                           s.place > 0 ? QString::number(s.place) : QString());
    grid.setSparseCellText(row, mainwindow::keywordcol::Overall,
                           s.overall > 0 ? QString::number(s.overall) : QString());
    if (QTableWidgetItem* best = grid.item(row, mainwindow::keywordcol::BestPage))
      best->setToolTip(s.bestTime.isValid()
                           ? s.bestTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))
                           : QString());
  }
}
