// The keyword tab's retries of keywords the rank update could not check.
#include <QScopedValueRollback>

#include "common/widgets/ResultGrid.h"
#include "mainwindow/KeywordColumns.h"
#include "mainwindow/KeywordPage.h"
#include "mainwindow/RankUpdate.h"

history::RetryQueue::Attempt KeywordPage::retryKeyword(qint64 id) {
  bool gone = false;
  // Nobody started it: no box, no window; a verification page waits in the 待验证 list.
  installVerificationHandlers();
  std::optional<web::KeywordVerdict> verdict;
  {
    const QScopedValueRollback<bool> unattended(unattended_, true);
    verdict = rankUpdate_->updateOne(id, &gone);
  }
  ctx_.stop.set();
  if (verdict) return history::RetryQueue::Attempt::Checked;
  // Stopped, or a statement failed: asked again later.
  return gone ? history::RetryQueue::Attempt::Gone : history::RetryQueue::Attempt::Again;
}

void KeywordPage::showRetryNotes() {
  if (!ctx_.retryNote) return;
  for (int row = 1; row < grid1->rowCount(); ++row) {
    const qint64 lid = grid1->cellText(row, mainwindow::keywordcol::Id).trimmed().toLongLong();
    if (lid > 0) grid1->setCellText(row, mainwindow::keywordcol::Retry, ctx_.retryNote(lid));
  }
}
