// The keyword tab's rank history and export: the 排名历史 and 导出CSV buttons and grid1's
// context menu.
#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "history/CsvExport.h"
#include "history/HistoryStore.h"
#include "mainwindow/HistoryDialog.h"
#include "mainwindow/KeywordColumns.h"
#include "mainwindow/KeywordPage.h"

void KeywordPage::wireHistory() {
  connect(lhistory, &QPushButton::clicked, this, [this] { ShowKeywordHistory(); });
  connect(lexportkeys, &QPushButton::clicked, this, &KeywordPage::ExportKeywordGrid);
  grid1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const int row = grid1->rowAt(at.y());
    if (row >= 1) grid1->selectRow(row);
    QMenu menu(grid1);
    QAction* show = menu.addAction(QStringLiteral("查看排名历史"));
    show->setEnabled(row >= 1);
    QAction* exportAll = menu.addAction(QStringLiteral("导出CSV"));
    QAction* chosen = menu.exec(grid1->viewport()->mapToGlobal(at));
    if (chosen == show) ShowKeywordHistory();
    if (chosen == exportAll) ExportKeywordGrid();
  });
}

void KeywordPage::setHistory(history::HistoryStore* store, std::function<QString()> accountCode) {
  history_ = store;
  accountCode_ = std::move(accountCode);
  ctx_.verdicts = store;
}

HistoryDialog* KeywordPage::ShowKeywordHistory(bool modal) {
  const int row = grid1->currentRow();
  const qint64 id = row >= 1 ? grid1->cellText(row, keywordcol::Id).trimmed().toLongLong() : 0;
  if (id <= 0) {
    dialogs::showMessage(QStringLiteral("请先在关键词列表中选择关键词"));
    return nullptr;
  }
  if (history_ && !history_->isOpen() && !history_->errorMessage().isEmpty()) {
    dialogs::showMessage(history_->errorMessage());
    return nullptr;
  }
  const QString keyword = grid1->cellText(row, keywordcol::Keyword);
  const QString target = grid1->cellText(row, keywordcol::Target);
  QVector<history::RankRecord> records;
  if (history_ && accountCode_) records = history_->recordsFor(accountCode_(), id, keyword, target);
  auto* dialog = new HistoryDialog(keyword, target, std::move(records), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (modal) {
    dialog->exec();
    return nullptr;
  }
  dialog->show();
  return dialog;
}

void KeywordPage::ExportKeywordGrid() {
  // The 双击… columns are hints for the grid, no data.
  history::exportCsv(
      history::gridRows(*grid1, {keywordcol::Buy, keywordcol::Activate, keywordcol::Update}),
      QStringLiteral("关键词列表.csv"));
}
