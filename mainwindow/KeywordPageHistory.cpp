// The keyword tab's rank history and export: the 排名历史 and 导出CSV buttons, grid1's
// context menu and its columns drawn from the history.
#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "history/CsvExport.h"
#include "history/HistoryStore.h"
#include "mainwindow/CompetitorDialog.h"
#include "mainwindow/HistoryDialog.h"
#include "mainwindow/KeywordColumns.h"
#include "mainwindow/KeywordCsv.h"
#include "mainwindow/KeywordList.h"
#include "mainwindow/KeywordPage.h"
#include "mainwindow/KeywordRankColumns.h"
#include "mainwindow/PresentDialog.h"
#include "mainwindow/RankExtras.h"
#include "web/TargetMatch.h"

namespace {

// The data row chosen in the grid, or -1 (the user is told to choose one).
int chosenRow(const ResultGrid& grid) {
  // A chosen row must be a data row (row 1 or later) with a positive id in its Id cell.
  const int row = grid.currentRow();
  if (row >= 1 && grid.cellText(row, mainwindow::keywordcol::Id).trimmed().toLongLong() > 0)
    return row;
  common::dialogs::showMessage(QStringLiteral("请先在关键词列表中选择关键词"));
  return -1;
}

}  // namespace

void KeywordPage::wireHistory() {
  // Runs after the list fills its rows. The tags come first because fillRankColumns reads each
  // row's device cell.
  list_->setRowsFilled([this] {
    fillTags();  // first: the rank columns are read by each row's device
    fillRankColumns(*grid1, history_, accountCode_ ? accountCode_() : QString());
  });
  connect(lhistory, &QPushButton::clicked, this, [this] { showKeywordHistory(); });
  connect(lexportkeys, &QPushButton::clicked, this, &KeywordPage::exportKeywordGrid);
  grid1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // rowAt gives -1 below the last row, so there the row actions are disabled and no row is
    // selected.
    const int row = grid1->rowAt(at.y());
    if (row >= 1) grid1->selectRow(row);
    QMenu menu(grid1);
    QAction* show = menu.addAction(QStringLiteral("查看排名历史"));
    show->setEnabled(row >= 1);
    QAction* competitors = menu.addAction(QStringLiteral("竞争对手网址…"));
    competitors->setEnabled(row >= 1);
    QAction* exportAll = menu.addAction(QStringLiteral("导出CSV"));
    QAction* rivals = menu.addAction(QStringLiteral("显示竞争对手列"));
    rivals->setCheckable(true);
    // The check mark mirrors whether the first competitor column is shown; toggling it shows or
    // hides all five.
    rivals->setChecked(!grid1->isColumnHidden(mainwindow::keywordcol::Competitor1));
    // exec blocks until the menu closes. It returns null when the menu is dismissed, so none of
    // the branches below run.
    QAction* chosen = menu.exec(grid1->viewport()->mapToGlobal(at));
    if (chosen == show) showKeywordHistory();
    if (chosen == competitors) editCompetitors();
    if (chosen == exportAll) exportKeywordGrid();
    if (chosen == rivals) showCompetitorColumns(rivals->isChecked());
  });
}

// The store may be null. It is also handed to the verdict context, the rank extras and, when
// present, the engine lanes, so they all share one history.
void KeywordPage::setHistory(history::HistoryStore* store, std::function<QString()> accountCode) {
  history_ = store;
  accountCode_ = std::move(accountCode);
  ctx_.verdicts = store;
  rankExtras_->setStore(store);
  if (engineLanes_) engineLanes_->setStore(store);
}

HistoryDialog* KeywordPage::showKeywordHistory(bool modal) {
  const int row = chosenRow(*grid1);
  if (row < 1) return nullptr;
  // Only a store that exists, is closed and has an error message blocks the dialog. Without a
  // store, the dialog opens with no records.
  if (history_ && !history_->isOpen() && !history_->errorMessage().isEmpty()) {
    common::dialogs::showMessage(history_->errorMessage());
    return nullptr;
  }
  const qint64 id = grid1->cellText(row, mainwindow::keywordcol::Id).trimmed().toLongLong();
  const QString keyword = grid1->cellText(row, mainwindow::keywordcol::Keyword);
  const QString target = grid1->cellText(row, mainwindow::keywordcol::Target);
  QVector<history::RankRecord> records;
  // Records are looked up by the row's id together with its keyword and target.
  if (history_ && accountCode_) records = history_->recordsFor(accountCode_(), id, keyword, target);
  auto* dialog = new HistoryDialog(keyword, target, std::move(records), this);
  dialog->setGroup(grid1->cellText(row, mainwindow::keywordcol::Group));
  if (history_) {
    history::HistoryStore* store = history_;
    // The callback captures the store pointer, not the page, and fetches each record's evidence
    // when the dialog asks for it.
    dialog->setEvidenceSource([store](qint64 record) { return store->evidenceFor(record); });
  }
  return mainwindow::present(dialog, modal);
}

CompetitorDialog* KeywordPage::editCompetitors(bool modal) {
  const int row = chosenRow(*grid1);
  if (row < 1) return nullptr;
  if (!history_ || !history_->isOpen() || !accountCode_) {
    // Competitors live in the rank history: without it there is nowhere to keep them.
    common::dialogs::showMessage(history_ && !history_->errorMessage().isEmpty()
                                     ? history_->errorMessage()
                                     : QStringLiteral("没有排名历史文件，无法保存竞争对手网址"));
    return nullptr;
  }
  auto* dialog =
      new CompetitorDialog(*history_, accountCode_(),
                           grid1->cellText(row, mainwindow::keywordcol::Id).trimmed().toLongLong(),
                           grid1->cellText(row, mainwindow::keywordcol::Keyword),
                           grid1->cellText(row, mainwindow::keywordcol::Target), this);
  // The keyword's group, and every keyword of its target, may share its list.
  const QString group = grid1->cellText(row, mainwindow::keywordcol::Group);
  const QString target = grid1->cellText(row, mainwindow::keywordcol::Target);
  // Two scopes are offered. The group scope is added only if it found keywords, which never
  // happens when the row has no group. The target scope is always added and includes the row
  // itself.
  CompetitorDialog::Scope ofGroup{QStringLiteral("本组（%1）全部关键词").arg(group), {}};
  CompetitorDialog::Scope ofTarget{QStringLiteral("同一目标网址的全部关键词"), {}};
  for (int r = 1; r < grid1->rowCount(); ++r) {
    const qint64 id = grid1->cellText(r, mainwindow::keywordcol::Id).trimmed().toLongLong();
    const QString own = grid1->cellText(r, mainwindow::keywordcol::Target);
    if (id <= 0) continue;
    if (!group.isEmpty() && grid1->cellText(r, mainwindow::keywordcol::Group) == group)
      ofGroup.keywords.append({id, own});
    // Targets are compared through TargetMatchStrings, so the comparison is not on the raw cell
    // text.
    if (web::TargetMatchStrings(own) == web::TargetMatchStrings(target))
      ofTarget.keywords.append({id, own});
  }
  if (!ofGroup.keywords.isEmpty()) dialog->addScope(ofGroup);
  dialog->addScope(ofTarget);
  return mainwindow::present(dialog, modal);
}

void KeywordPage::showCompetitorColumns(bool shown) {
  // Competitor1 to Competitor5 are consecutive columns. Their width is reset whenever they are
  // shown.
  for (int c = mainwindow::keywordcol::Competitor1; c <= mainwindow::keywordcol::Competitor5; ++c) {
    grid1->setColumnHidden(c, !shown);
    if (shown) grid1->setColumnWidth(c, mainwindow::keywordcol::kCompetitorWidth);
  }
}

void KeywordPage::exportKeywordGrid() {
  // The rows come from keywordCsvRows, so the export follows what that function takes from the
  // grid.
  history::exportCsv(keywordCsvRows(*grid1), QStringLiteral("关键词列表.csv"));
}
