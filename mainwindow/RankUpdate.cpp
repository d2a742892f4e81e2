/*
 * Drives the rank update. UpdateRanks or updateOne query the keywords that take part, and readRows
 * copies them off the shared cursor. pass groups the rows into lanes for the lane runner. In each
 * lane's fiber, searchOne walks the keyword's pages through that lane's checker. On the caller's
 * stack, record writes the verdict to the local history and, for desktop observations, to the
 * service row. Each entry point clears the per-run state (verdicts_, silent_, rankChanges_,
 * changes_), which is then read for the closing texts or the summary.
 */
#include "mainwindow/RankUpdate.h"

#include <QScopeGuard>
#include <algorithm>

#include "common/Logging.h"
#include "common/StatusBox.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "database/ServiceDatabase.h"
#include "history/Progress.h"
#include "mainwindow/KeywordStatements.h"
#include "mainwindow/RankExtras.h"
#include "mainwindow/RankLanes.h"
#include "mainwindow/VerdictRecording.h"
#include "web/OverallPosition.h"

namespace {
const QString kRunning = QStringLiteral("正在进行关键词排名更新，请稍候。。。");

// Sorts the entries from `from` on by the keyword each belongs to.
template <typename T>
void inListOrder(QList<T>& entries, qsizetype from, const QList<int>& jobs) {
  // Example: entries from `from` on are [c, a, b], written for jobs [2, 0, 1]. The pairs are
  // (2,c), (0,a), (1,b); sorting by job gives a, b, c back in list order.
  QList<std::pair<int, T>> keyed;
  for (qsizetype i = from; i < entries.size() && i - from < jobs.size(); ++i)
    keyed.append({jobs[i - from], entries[i]});
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (qsizetype i = 0; i < keyed.size(); ++i) entries[from + i] = keyed[i].second;
}
}  // namespace

web::PageVerdict RankUpdate::checkPage(Lane& lane, int page, int number, int count,
                                       const QString& keyword, const QString& target,
                                       const QString& base) {
  // With lanes, the runner's line for each lane is shown instead, because several keywords run at
  // once.
  if (!laneProgress_)
    ctx_.status.showText(kRunning + QStringLiteral("\n第 %1/%2 个关键词：%3，第 %4 页")
                                        .arg(number)
                                        .arg(count)
                                        .arg(keyword)
                                        .arg(page));
  return lane.check(page, keyword, target, base);
}

std::optional<RankUpdate::Checked> RankUpdate::searchOne(const Row& row, Lane& lane, int number,
                                                         int count) {
  common::wait::yield();
  Checked checked;
  web::KeywordVerdict& v = checked.verdict;
  v.keywordId = row.id;
  v.keyword = row.keyword;
  v.target = row.target;
  // The throw passes through the lane runner, which stops the other lanes and rethrows it after
  // they end, to the DbError handlers of UpdateRanks and updateOne.
  if (row.stored.isNull()) throw DbError(QStringLiteral("无效使用 Null"));
  const int s = row.stored.toInt();
  v.engineBase = row.base;
  // With lanes, this names the keyword that started last; pass resets it to 0.
  currentKeywordId_ = v.keywordId;
  currentAccount_ = row.account;
  if (lane.starting) lane.starting(row.id, row.account);
  const history::Device device = deviceOf_ ? deviceOf_(v.keywordId) : history::Device::Desktop;
  checked.findings.device = device;
  if (lane.switchTo) lane.switchTo(device);
  // Whatever way the search ends, the next pages (an upload's, another keyword's) are desktop's.
  const auto backToDesktop = qScopeGuard([&lane] {
    if (lane.switchTo) lane.switchTo(history::Device::Desktop);
  });
  // The competitor walk and the kept page read the keyword's own device's pages.
  RankExtras* const extras = lane.extras;
  if (extras) extras->beginKeyword(row.account, v.keywordId, v.engineBase, device);
  if (silent_.givenUp(v.engineBase)) {
    // This engine gave no answer twice in a row: its other keywords are not asked again.
    v.setUnchecked(web::PageVerdict::couldNotCheck(s, web::Unchecked::NoAnswer, v.engineBase));
    return checked;
  }
  // With s = 0 the downward loop asks nothing, r stays NotFound, and the upward loop starts at
  // page 1.
  web::PageVerdict r = web::PageVerdict::notFound(s, true);
  web::OverallPosition positions;

  // Returns true when the search of this keyword is over (found, list ended or no verdict).
  auto ask = [&](int page) {
    r = checkPage(lane, page, number, count, v.keyword, v.target, v.engineBase);
    positions.note(r);
    if (extras) extras->pageChecked(r);
    return !r.searchOn();
  };
  // Example: s = 3 asks pages 3, 2, 1 and stops at the first page that ends the search. If the
  // target is now on page 5, r is NotFound after page 1, and the next loop asks 4, then 5.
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
            checkPage(lane, page, number, count, v.keyword, v.target, v.engineBase);
        positions.note(walked);
        return walked;
      }))
    return std::nullopt;

  v.setFrom(r);
  if (v.outcome == web::KeywordVerdict::Outcome::Found) v.overall = positions.of(v.page, v.place);
  // Feeds the engine's no-answer streak, which givenUp checks for that engine's later keywords.
  silent_.note(v.engineBase, v);
  // Taken now: the lane's next keyword starts before this one is written.
  if (extras) {
    // The lane's extras are reset by its next beginKeyword, so their results are copied into
    // checked here.
    checked.findings.competitors = extras->competitorRanks();
    checked.findings.evidence = extras->evidence();
  }
  return checked;
}

bool RankUpdate::record(const Row& row, const Checked& checked) {
  const web::KeywordVerdict& v = checked.verdict;
  const int storedPage = row.stored.toInt();
  const history::Device device = checked.findings.device;
  verdicts_.append(v);
  qCInfo(lcWalker).noquote() << "rank update:" << web::verdictLogText(v, row.kind);
  mainwindow::verdicts::recordVerdict(ctx_.verdicts, history::Source::RankUpdate, row.account,
                                      row.kind, v, checked.findings);
  // The service's row keeps the keyword's desktop page: a phone's page stays in the history.
  if (!v.observed() || device == history::Device::Mobile) return true;
  // A rank change: a keyword newly suspended, moved, or back from its suspension.
  const bool wasSuspended = row.wasSuspended;
  // Example: stored page 2, not suspended. Found on 3 counts as a change; found on 2 does not. Not
  // found counts only when the keyword was not already suspended. Found while suspended counts
  // even on the same page.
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
  // A false return makes the runner end the pass as WriteFailed and set the stop flag.
  if (ctx_.stop.isSet()) return false;
  ctx_.db.execute(statement);
  return !ctx_.stop.isSet();
}

QList<RankUpdate::Row> RankUpdate::readRows(qint64 onlyId) {
  QList<Row> rows;
  Recordset& rs = ctx_.db.rswork;
  for (rs.moveFirst(); !rs.eof() && !rs.bof(); rs.moveNext()) {
    const qint64 id = rs.value(QStringLiteral("lid")).toLongLong();
    // A group's update asks only its keywords: the others are passed over, uncounted.
    if (onlyId ? id != onlyId : only_ && !only_(id)) continue;
    Row row;
    row.id = id;
    row.keyword = rs.text(QStringLiteral("lkeyword"));
    row.target = rs.text(QStringLiteral("ltarget"));
    row.base = rs.text(QStringLiteral("lsearchurl"));
    row.account = rs.text(QStringLiteral("lcode_disc"));
    row.kind = rs.text(QStringLiteral("lkind"));
    row.stored = rs.value(QStringLiteral("lnowpage"));
    row.wasSuspended = rs.value(QStringLiteral("lup")).toInt() != 0;
    rows << row;
  }
  return rows;
}

bool RankUpdate::pass(const QList<Row>& rows) {
  namespace lanes = mainwindow::lanes;
  const int count = int(rows.size());
  QList<QString> keys;
  QList<QString> names;
  for (const Row& row : rows) {
    // Without setLanes every key is empty, so groupByKey makes one lane with all rows in list
    // order. With lanes the key is lkind, or the engine address when lkind is empty.
    keys << (openLane_ ? (row.kind.isEmpty() ? row.base : row.kind) : QString());
    names << row.kind;
  }
  const QList<lanes::Lane> grouped = lanes::groupByKey(keys, names);
  laneProgress_ = bool(openLane_);
  QList<std::optional<Lane>> open(grouped.size());
  QList<std::optional<Checked>> found(count);
  QList<int> numbers(count);  // each keyword's place in the list, for the status line
  for (int i = 0; i < count; ++i) numbers[i] = i + 1;
  history::ProgressRun progress(ctx_.progress, count);
  int written = 0;
  lanes::Runner runner{ctx_.stop};
  runner.search = [&](int l, int job) {
    // The lane's page is made when its first keyword starts.
    if (!open[l]) open[l] = openLane_ ? openLane_(keys[job]) : Lane{check_, switchTo_, extras_};
    found[job] = searchOne(rows[job], *open[l], numbers[job], count);
    return found[job].has_value();
  };
  // The closing texts list the keywords in the list's order, whatever order they ended in.
  QList<int> verdictJobs, changeJobs;
  const qsizetype verdictsBefore = verdicts_.size(), changesBefore = changes_.size();
  runner.write = [&](int job) {
    const qsizetype changes = changes_.size();
    const bool ok = record(rows[job], *found[job]);
    verdictJobs << job;
    // record adds at most one change line, so a longer list marks this job as a change.
    if (changes_.size() > changes) changeJobs << job;
    // Frees the kept page and the competitor ranks once they are written.
    found[job].reset();
    // Progress counts completed writes only; a write ended by the stop is not counted.
    if (ok) progress.advance(++written);
    return ok;
  };
  runner.laneEnded = [&](int l) {
    // The lane is closed by its key, taken from its first job. A lane whose first search never ran
    // has no open page and is not closed.
    if (open[l] && closeLane_) closeLane_(keys[grouped[l].jobs.first()]);
    open[l].reset();
  };
  if (laneProgress_)
    runner.progress = [&](const QString& text) {
      ctx_.status.showText(kRunning + QLatin1Char('\n') + text);
    };
  const lanes::End end = runner.run(grouped);
  currentKeywordId_ = 0;
  inListOrder(verdicts_, verdictsBefore, verdictJobs);
  inListOrder(changes_, changesBefore, changeJobs);
  return end == lanes::End::Done;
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
    // A code of fewer than two characters ends the update with no summary and no report.
    if (code.size() < 2) {
      ctx_.status.hideBox();  // the confirmation has told the user why
      return;
    }
    Recordset& rs = ctx_.db.rswork;
    if (!ctx_.db.query(rs, keywordsql::rankKeywords(code))) {
      ctx_.status.hideBox();
      return;
    }
    const QList<Row> rows = readRows(0);
    if (rows.isEmpty()) {
      summary.noKeywords = true;
      // The group message is shown only when the query gave rows but the group filter left none of
      // them.
      tell(rs.recordCount() == 0 || !only_
               ? QStringLiteral("您尚未激活关键词，请先激活拟优化的关键词再进行更新")
               : QStringLiteral("所选分组中没有已激活的关键词"));
    } else if (!pass(rows)) {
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
  } catch (const DbError& e) {
    currentKeywordId_ = 0;
    summary.failure = QStringLiteral("关键词排名更新有错误发生：") + e.description();
    tell(summary.failure);
  }
  ctx_.status.hideBox();
  if (showList_) showList_();
  summary.unchecked = web::couldNotCheckText(verdicts_);
  summary.done = doneText(verdicts_, rankChanges_);
  summary.changes = changes_;
  if (attended) {
    if (!summary.unchecked.isEmpty()) common::dialogs::showMessage(summary.unchecked);
    common::dialogs::showMessage(summary.done);
  } else if (report_) {
    report_(summary);
  }
}

QString RankUpdate::summaryLine(const Summary& s) {
  // Example: a done text of "更新完成\n检查3个…" becomes "更新完成：检查3个…", then "；" plus the failure and "；"
  // plus the changes joined by "，" are added.
  if (s.stopped) return QStringLiteral("排名更新已停止");
  QString line = s.noKeywords ? QStringLiteral("没有需要更新排名的关键词")
                              : QString(s.done).replace(QLatin1Char('\n'), QStringLiteral("："));
  if (!s.failure.isEmpty()) line += QStringLiteral("；") + s.failure;
  if (!s.changes.isEmpty()) line += QStringLiteral("；") + s.changes.join(QStringLiteral("，"));
  return line;
}

std::optional<web::KeywordVerdict> RankUpdate::updateOne(qint64 keywordId, bool* gone) {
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
      const QList<Row> rows = readRows(keywordId);
      // gone is set only when the query ran and no row matched; a declined code or a failed query
      // leaves it false.
      if (rows.isEmpty() && gone) *gone = true;
      // Only the first matching row is passed. verdicts_ was cleared, so its last entry is this
      // keyword's verdict; nothing is returned when a stop or a failed write ended the pass.
      if (!rows.isEmpty() && pass(rows.mid(0, 1)) && !verdicts_.isEmpty())
        checked = verdicts_.constLast();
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

QString RankUpdate::doneText(const QList<web::KeywordVerdict>& verdicts, int rankChanges) {
  int unchecked = 0;
  // Example: five verdicts with one not observed read "检查4个" and "未能检查1个".
  for (const auto& v : verdicts) unchecked += v.observed() ? 0 : 1;
  QString text = QStringLiteral("更新完成\n检查%1个，名次变化%2个，未能检查%3个")
                     .arg(verdicts.size() - unchecked)
                     .arg(rankChanges)
                     .arg(unchecked);
  const QString health = web::engineHealthText(verdicts);
  if (!health.isEmpty()) text += QLatin1Char('\n') + health;
  return text;
}
