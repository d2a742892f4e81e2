// The keyword tab's 批量添加: the list dialog, the run over its lines, and the groups and devices
// the lines name, kept once the list has been rebuilt with the new keywords' ids.
#include <QSet>

#include "common/StopFlag.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "history/HistoryStore.h"
#include "mainwindow/BulkAddDialog.h"
#include "mainwindow/KeywordColumns.h"
#include "mainwindow/KeywordList.h"
#include "mainwindow/KeywordPage.h"
#include "mainwindow/PresentDialog.h"

namespace {

QString rowKey(const ResultGrid& grid, int row) {
  return mainwindow::bulk::duplicateKey(grid.cellText(row, mainwindow::keywordcol::Keyword),
                                        grid.cellText(row, mainwindow::keywordcol::Target),
                                        grid.cellText(row, mainwindow::keywordcol::EngineCopy));
}

}  // namespace

BulkAddDialog* KeywordPage::bulkAddKeywords(bool modal) {
  // The dialog gets two callbacks. The run callback hands its lines, with a per-line report
  // callback, to runBulk. The stop callback sets the shared stop flag.
  auto* dialog = new BulkAddDialog(
      [this](const QList<mainwindow::bulk::BulkLine>& lines,
             const std::function<void(int, int, const BulkAdd::Outcome&)>& shown) {
        return runBulk(lines, shown);
      },
      [this] { ctx_.stop.set(); }, this);
  return mainwindow::present(dialog, modal);
}

QList<BulkAdd::Outcome> KeywordPage::runBulk(
    const QList<mainwindow::bulk::BulkLine>& lines,
    const std::function<void(int, int, const BulkAdd::Outcome&)>& shown) {
  // While the list is busy nothing runs, and the dialog gets an empty outcome list.
  if (ctx_.listBusy()) return {};
  skippedEngines_.clear();
  QSet<QString> listed;
  // Row 0 is not a data row. The keys of the rows already listed go to BulkAdd so that it can tell
  // which lines are already in the list.
  for (int row = 1; row < grid1->rowCount(); ++row) listed.insert(rowKey(*grid1, row));
  BulkAdd bulk(ctx_, *editing_);
  const QList<BulkAdd::Outcome> outcomes = bulk.run(lines, listed, shown);
  // The stop flag is left set after the run, as after the group rank update.
  ctx_.stop.set();
  int added = 0;
  for (const BulkAdd::Outcome& o : outcomes) added += o.added ? 1 : 0;
  // With nothing added, the list is not rebuilt and no tags are saved.
  if (added == 0) return outcomes;
  // The list is rebuilt so that the new keywords get their ids in the Id column.
  list_->ShowMyKeywords(false);
  ctx_.stop.set();

  // The groups and devices the added lines name, by the ids the rebuilt list gives them.
  QHash<QString, history::KeywordTag> wanted;
  // Outcomes and lines are paired by index, so the loop stops at the shorter of the two.
  for (int i = 0; i < outcomes.size() && i < lines.size(); ++i) {
    const auto& line = lines[i];
    // A desktop line without a group needs no tag. A line with group "" and device Mobile still
    // gets one.
    if (outcomes[i].added && (!line.group.isEmpty() || line.device != history::Device::Desktop))
      wanted.insert(mainwindow::bulk::duplicateKey(line.keyword, line.target, line.engineName),
                    history::KeywordTag{line.group, line.device});
  }
  if (wanted.isEmpty()) return outcomes;
  QHash<qint64, history::KeywordTag> tags;
  // If two rows share a key, both ids get the tag. A row whose Id cell is not a number gives id 0.
  for (int row = 1; row < grid1->rowCount(); ++row) {
    const auto it = wanted.constFind(rowKey(*grid1, row));
    if (it != wanted.constEnd())
      tags.insert(grid1->cellText(row, mainwindow::keywordcol::Id).trimmed().toLongLong(), *it);
  }
  QString error;
  // The keywords stay added even when their tags cannot be kept; the user is told what was lost.
  if (!history_ || !history_->isOpen() || !accountCode_) {
    common::dialogs::showMessage(
        QStringLiteral("关键词已添加，但没有排名历史文件，分组和设备未能保存"));
  } else if (!history_->setKeywordTags(accountCode_(), tags, &error)) {
    common::dialogs::showMessage(QStringLiteral("关键词已添加，但分组和设备未能保存：") + error);
  } else {
    // Reloads the tags from the history, which also rebuilds the group filter so it shows any new
    // group.
    fillTags();
  }
  return outcomes;
}
