#include "mainwindow/RankUpdate.h"

#include <QScopeGuard>

#include "common/Logging.h"
#include "common/StatusBox.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "database/ServiceDatabase.h"
#include "history/Progress.h"
#include "mainwindow/KeywordStatements.h"
#include "mainwindow/RankExtras.h"
#include "mainwindow/VerdictRecording.h"
#include "web/OverallPosition.h"

namespace {
const QString kRunning = QStringLiteral("正在进行关键词排名更新，请稍候。。。");
}

web::PageVerdict RankUpdate::checkPage(int page, int number, int count, const QString& keyword,
                                       const QString& target, const QString& base) {
  ctx_.status.showText(kRunning + QStringLiteral("\n第 %1/%2 个关键词：%3，第 %4 页")
                                      .arg(number)
                                      .arg(count)
                                      .arg(keyword)
                                      .arg(page));
  return check_(page, keyword, target, base);
}

std::optional<web::KeywordVerdict> RankUpdate::searchOne(int number, int count, int* storedPage) {
  Recordset& rs = ctx_.db.rswork;
  common::wait::yield();
  web::KeywordVerdict v;
  v.keywordId = rs.value(QStringLiteral("lid")).toLongLong();
  v.keyword = rs.text(QStringLiteral("lkeyword"));
  v.target = rs.text(QStringLiteral("ltarget"));
  const QVariant stored = rs.value(QStringLiteral("lnowpage"));
  if (stored.isNull()) throw DbError(QStringLiteral("无效使用 Null"));
  const int s = stored.toInt();
  *storedPage = s;
  v.engineBase = rs.text(QStringLiteral("lsearchurl"));
  currentKeywordId_ = v.keywordId;
  currentAccount_ = rs.text(QStringLiteral("lcode_disc"));
  device_ = deviceOf_ ? deviceOf_(v.keywordId) : history::Device::Desktop;
  if (switchTo_) switchTo_(device_);
  // Whatever way the search ends, the next pages (an upload's, another keyword's) are desktop's.
  const auto backToDesktop = qScopeGuard([this] {
    if (switchTo_) switchTo_(history::Device::Desktop);
  });
  // The competitor walk and the kept page read the keyword's own device's pages.
  RankExtras* const extras = extras_;
  if (extras)
    extras->beginKeyword(rs.text(QStringLiteral("lcode_disc")), v.keywordId, v.engineBase, device_);
  if (silent_.givenUp(v.engineBase)) {
    // This engine gave no answer twice in a row: its other keywords are not asked again.
    v.setUnchecked(web::PageVerdict::couldNotCheck(s, web::Unchecked::NoAnswer, v.engineBase));
    return v;
  }
  web::PageVerdict r = web::PageVerdict::notFound(s, true);
  web::OverallPosition positions;

  // Returns true when the search of this keyword is over (found, list ended or no verdict).
  auto ask = [&](int page) {
    r = checkPage(page, number, count, v.keyword, v.target, v.engineBase);
    positions.note(r);
    if (extras) extras->pageChecked(r);
    return !r.searchOn();
  };
  for (int page = s; page >= 1; --page) {
    if (ctx_.stop.isSet()) return std::nullopt;
    common::wait::yield();
    if (ask(page)) break;
  }
  if (ctx_.stop.isSet()) return std::nullopt;
  if (r.kind == web::PageVerdict::Kind::NotFound || r.kind == web::PageVerdict::Kind::ListEnded) {
    // The list proved shorter than s pages: search it from its start.
    const int start = r.kind == web::PageVerdict::Kind::ListEnded ? 1 : s + 1;
    for (int page = start; page <= kLastPage; ++page) {
      if (ctx_.stop.isSet()) return std::nullopt;
      common::wait::yield();
      if (ask(page)) break;
    }
  }
  if (ctx_.stop.isSet()) return std::nullopt;
  // The competitors' walk shows the first pages too: the target's place overall may follow.
  if (extras && !extras->finishKeyword(r, [&](int page) {
        const web::PageVerdict walked =
            checkPage(page, number, count, v.keyword, v.target, v.engineBase);
        positions.note(walked);
        return walked;
      }))
    return std::nullopt;

  v.setFrom(r);
  if (v.outcome == web::KeywordVerdict::Outcome::Found) v.overall = positions.of(v.page, v.place);
  silent_.note(v.engineBase, v);
  return v;
}

bool RankUpdate::record(const web::KeywordVerdict& v, int storedPage) {
  verdicts_.append(v);
  const Recordset& rs = ctx_.db.rswork;
  qCInfo(lcWalker).noquote() << "rank update:"
                             << web::verdictLogText(v, rs.text(QStringLiteral("lkind")));
  mainwindow::verdicts::CheckFindings findings;
  if (extras_) findings = {extras_->competitorRanks(), extras_->evidence()};
  findings.device = device_;
  mainwindow::verdicts::recordVerdict(ctx_.verdicts, history::Source::RankUpdate,
                                      rs.text(QStringLiteral("lcode_disc")),
                                      rs.text(QStringLiteral("lkind")), v, findings);
  // The service's row keeps the keyword's desktop page: a phone's page stays in the history.
  if (!v.observed() || device_ == history::Device::Mobile) return true;
  // A rank change: a keyword newly suspended, moved, or back from its suspension.
  const bool wasSuspended = rs.value(QStringLiteral("lup")).toInt() != 0;
  if (v.outcome == web::KeywordVerdict::Outcome::NotFound ? !wasSuspended
                                                          : v.page != storedPage || wasSuspended) {
    ++rankChanges_;
    const QString before = wasSuspended     ? QStringLiteral("未找到（挂起）")
                           : storedPage > 0 ? QStringLiteral("第%1页").arg(storedPage)
                                            : QStringLiteral("未收录");
    const QString after = v.outcome == web::KeywordVerdict::Outcome::NotFound
                              ? QStringLiteral("未找到（挂起）")
                              : QStringLiteral("第%1页").arg(v.page);
    changes_ << QStringLiteral("%1：%2 → %3").arg(v.keyword, before, after);
  }
  const QString d = ctx_.todayText();
  Statement statement;
  if (v.outcome == web::KeywordVerdict::Outcome::NotFound) {
    statement = keywordsql::rankSuspend(d, v.keywordId);
  } else if (v.page == storedPage) {
    statement = keywordsql::rankSamePage(d, v.keywordId);
  } else {
    statement = keywordsql::rankMoved(v.page, d, v.keywordId);
  }
  if (ctx_.stop.isSet()) return false;
  ctx_.db.execute(statement);
  return !ctx_.stop.isSet();
}

void RankUpdate::UpdateRanks(bool attended) {
  verdicts_.clear();
  silent_ = {};
  rankChanges_ = 0;
  changes_.clear();
  Summary summary;
  // A box for the user who started it; the summary for a run nobody watches.
  auto tell = [&](const QString& text) {
    if (attended) common::dialogs::showMessage(text);
  };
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
    // A group's update asks only its keywords: the others are passed over, uncounted.
    const auto takesPart = [&] {
      return !only_ || only_(rs.value(QStringLiteral("lid")).toLongLong());
    };
    int count = 0;
    for (rs.moveFirst(); !rs.eof() && !rs.bof(); rs.moveNext()) count += takesPart() ? 1 : 0;
    if (count == 0) {
      summary.noKeywords = true;
      tell(rs.recordCount() == 0 || !only_
               ? QStringLiteral("您尚未激活关键词，请先激活拟优化的关键词再进行更新")
               : QStringLiteral("所选分组中没有已激活的关键词"));
    } else {
      int number = 1;
      history::ProgressRun progress(ctx_.progress, count);
      rs.moveFirst();
      while (!rs.eof() && !rs.bof() && !ctx_.stop.isSet()) {
        if (!takesPart()) {
          rs.moveNext();
          continue;
        }
        int storedPage = 0;
        const auto verdict = searchOne(number, count, &storedPage);
        currentKeywordId_ = 0;
        if (!verdict || !record(*verdict, storedPage)) {
          // Stopped inside a keyword: nothing is written for it, the list is not rebuilt. The
          // status box goes too: it would claim an update that no longer runs.
          ctx_.status.hideBox();
          if (!attended && report_) {
            summary.stopped = true;
            summary.changes = changes_;
            report_(summary);
          }
          return;
        }
        progress.advance(number);
        rs.moveNext();
        ++number;
      }
    }
  } catch (const DbError& e) {
    currentKeywordId_ = 0;
    summary.failure = QStringLiteral("关键词排名更新有错误发生：") + e.description();
    tell(summary.failure);
  }
  ctx_.status.hideBox();
  if (showList_) showList_();
  summary.unchecked = web::couldNotCheckText(verdicts_);
  summary.done = DoneText(verdicts_, rankChanges_);
  summary.changes = changes_;
  if (attended) {
    if (!summary.unchecked.isEmpty()) common::dialogs::showMessage(summary.unchecked);
    common::dialogs::showMessage(summary.done);
  } else if (report_) {
    report_(summary);
  }
}

QString RankUpdate::SummaryLine(const Summary& s) {
  if (s.stopped) return QStringLiteral("排名更新已停止");
  QString line = s.noKeywords ? QStringLiteral("没有需要更新排名的关键词")
                              : QString(s.done).replace(QLatin1Char('\n'), QStringLiteral("："));
  if (!s.failure.isEmpty()) line += QStringLiteral("；") + s.failure;
  if (!s.changes.isEmpty()) line += QStringLiteral("；") + s.changes.join(QStringLiteral("，"));
  return line;
}

std::optional<web::KeywordVerdict> RankUpdate::UpdateOne(qint64 keywordId, bool* gone) {
  if (gone) *gone = false;
  verdicts_.clear();
  silent_ = {};
  rankChanges_ = 0;
  changes_.clear();
  std::optional<web::KeywordVerdict> checked;
  try {
    ctx_.stop.clear();
    if (!ctx_.db.isOpen()) ctx_.db.EnsureConnected();
    const QString code = ctx_.confirmCode ? ctx_.confirmCode() : QString();
    Recordset& rs = ctx_.db.rswork;
    if (code.size() >= 2 && ctx_.db.query(rs, keywordsql::rankKeywords(code))) {
      rs.moveFirst();
      while (!rs.eof() && !rs.bof() && rs.value(QStringLiteral("lid")).toLongLong() != keywordId)
        rs.moveNext();
      int storedPage = 0;
      std::optional<web::KeywordVerdict> verdict;
      if (!rs.eof() && !rs.bof())
        verdict = searchOne(1, 1, &storedPage);
      else if (gone)
        *gone = true;
      currentKeywordId_ = 0;
      if (verdict && record(*verdict, storedPage)) checked = verdict;
    }
  } catch (const DbError& e) {
    currentKeywordId_ = 0;
    qCWarning(lcWalker).noquote() << "retry of keyword" << keywordId
                                  << "failed:" << e.description();
  }
  ctx_.status.hideBox();
  if (checked && showList_) showList_();
  return checked;
}

QString RankUpdate::DoneText(const QList<web::KeywordVerdict>& verdicts, int rankChanges) {
  int unchecked = 0;
  for (const auto& v : verdicts) unchecked += v.observed() ? 0 : 1;
  QString text = QStringLiteral("更新完成\n检查%1个，名次变化%2个，未能检查%3个")
                     .arg(verdicts.size() - unchecked)
                     .arg(rankChanges)
                     .arg(unchecked);
  const QString health = web::engineHealthText(verdicts);
  if (!health.isEmpty()) text += QLatin1Char('\n') + health;
  return text;
}
