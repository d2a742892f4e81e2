#include "mainwindow/RankUpdate.h"

#include "common/Dialogs.h"
#include "common/StatusBox.h"
#include "common/Wait.h"
#include "database/ServiceDatabase.h"
#include "history/Progress.h"
#include "mainwindow/KeywordStatements.h"
#include "mainwindow/VerdictRecording.h"

namespace {
const QString kRunning = QStringLiteral("正在进行关键词排名更新，请稍候。。。");
}

int RankUpdate::checkPage(int page, int number, int count, const QString& keyword,
                          const QString& target, const QString& base) {
  ctx_.status.showText(kRunning + QStringLiteral("\n第 %1/%2 个关键词：%3，第 %4 页")
                                      .arg(number)
                                      .arg(count)
                                      .arg(keyword)
                                      .arg(page));
  return check_(page, keyword, target, base);
}

RankUpdate::Outcome RankUpdate::updateOne(int number, int count) {
  Recordset& rs = ctx_.db.rswork;
  wait::yield();
  const qint64 lid = rs.value(QStringLiteral("lid")).toLongLong();
  const QString keyword = rs.text(QStringLiteral("lkeyword"));
  const QString target = rs.text(QStringLiteral("ltarget"));
  const QVariant stored = rs.value(QStringLiteral("lnowpage"));
  if (stored.isNull()) throw DbError(QStringLiteral("无效使用 Null"));
  const int s = stored.toInt();
  const QString base = rs.text(QStringLiteral("lsearchurl"));
  int r = walker::kNotFound;

  for (int p = s; p >= 1; --p) {
    if (ctx_.stop.isSet()) return Outcome::Stopped;
    wait::yield();
    r = checkPage(p, number, count, keyword, target, base);
    if (r > 0) break;
  }
  if (ctx_.stop.isSet()) return Outcome::Stopped;
  if (r == walker::kNotFound || r == walker::kListEnded) {
    // The list proved shorter than s pages: search it from its start.
    const int start = r == walker::kListEnded ? 1 : s + 1;
    for (int p = start; p <= kLastPage; ++p) {
      if (ctx_.stop.isSet()) return Outcome::Stopped;
      wait::yield();
      r = checkPage(p, number, count, keyword, target, base);
      if (r > 0) break;
    }
  }
  if (ctx_.stop.isSet()) return Outcome::Stopped;

  verdicts::recordWalkerResult(ctx_.verdicts, history::Source::RankUpdate,
                               {rs.text(QStringLiteral("lcode_disc")), lid, keyword, target,
                                rs.text(QStringLiteral("lkind"))},
                               r);
  const QString d = ctx_.todayText();
  Statement statement;
  // Not found is tested first, so that a keyword stored on page 0 and not found is suspended.
  if (r == walker::kNotFound || r > walker::kFoundThreshold) {
    statement = keywordsql::rankSuspend(d, lid);
  } else if (r == s) {
    statement = keywordsql::rankSamePage(d, lid);
  } else {
    statement = keywordsql::rankMoved(r, d, lid);
  }
  if (ctx_.stop.isSet()) return Outcome::Stopped;
  if (!ctx_.db.query(ctx_.db.rslist, statement)) return Outcome::Stopped;
  return Outcome::Done;
}

void RankUpdate::UpdateRanks() {
  try {
    ctx_.stop.clear();
    ctx_.status.showText(kRunning);
    if (!ctx_.db.isOpen()) ctx_.db.EnsureConnected();
    const QString code = ctx_.confirmCode ? ctx_.confirmCode() : QString();
    if (code.size() < 2) {
      ctx_.status.hideBox();  // the confirmation has told the user why
      return;
    }
    Recordset& rs = ctx_.db.rswork;
    if (!ctx_.db.query(rs, keywordsql::rankKeywords(code))) {
      ctx_.status.hideBox();
      return;
    }
    if (rs.recordCount() == 0) {
      dialogs::showMessage(QStringLiteral("您尚未激活关键词，请先激活拟优化的关键词再进行更新"));
    } else {
      const int count = rs.recordCount();
      int number = 1;
      history::ProgressRun progress(ctx_.progress, count);
      rs.moveFirst();
      while (!rs.eof() && !rs.bof() && !ctx_.stop.isSet()) {
        if (updateOne(number, count) == Outcome::Stopped) {
          // Stopped inside a keyword: nothing is written for it, the list is not rebuilt.
          ctx_.status.hideBox();
          return;
        }
        progress.advance(number);
        rs.moveNext();
        ++number;
      }
    }
  } catch (const DbError& e) {
    dialogs::showMessage(QStringLiteral("关键词排名更新有错误发生：") + e.description());
  }
  ctx_.status.hideBox();
  if (showList_) showList_();
  dialogs::showMessage(QStringLiteral("更新完成"));
}
