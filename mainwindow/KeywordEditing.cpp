/*
 * Uploads, changes, deletes and activates the user's keywords in the service database. Upload and
 * change first walk the engine's result pages 1 to 100 through the injected page checker. They
 * keep what was seen as lastVerdict_, with the place in the whole list and the kept page, and hand
 * it to the rank history before anything is written to the record. An account code shorter than
 * two characters means the confirmation was refused, and nothing is written then. Upload, change
 * and delete set the stop flag again when they end.
 */
#include "mainwindow/KeywordEditing.h"

#include "common/Logging.h"
#include "common/StatusBox.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "database/ServiceDatabase.h"
#include "database/Transaction.h"
#include "mainwindow/KeywordColumns.h"
#include "mainwindow/KeywordList.h"
#include "mainwindow/KeywordStatements.h"
#include "mainwindow/VerdictRecording.h"

namespace {
const QString kNotIndexed = QStringLiteral("所选关键词目前尚未被引擎收录");
// The service stored no row (the guarded deployment's functions may refuse without an error).
const QString kUploadNotStored = QStringLiteral("所选关键词未能上传：服务没有保存此关键词，请重试");
// A row of a list shown before: deleted since, or another account's.
const QString kNotOwnKeyword =
    QStringLiteral("所选关键词不在当前帐号的关键词列表中，未激活任何关键词");
}  // namespace

std::optional<web::PageVerdict> KeywordEditing::searchFirstPage(const QString& keyword,
                                                                const QString& target,
                                                                const QString& base,
                                                                const QString& activity) {
  // This start value is returned only if the loop checks no page, and that happens only when stop
  // is already set, which returns nothing below.
  web::PageVerdict r = web::PageVerdict::notFound(0, true);
  // The kept page and the noted positions are cleared so that both describe this search only.
  shownPage_.reset();
  positions_ = {};
  for (int p = 1; p <= kLastPage && !ctx_.stop.isSet(); ++p) {
    // Lets the stop button and window events run between two pages.
    common::wait::yield();
    ctx_.status.showText(activity + QStringLiteral("\n关键词：%1，第 %2 页").arg(keyword).arg(p));
    r = check_(p, keyword, target, base);
    // Every page seen is noted, so that keepVerdict can later turn a page and a place on it into a
    // place in the whole list.
    positions_.note(r);
    // An unanswered verdict with no address gets the engine base, so the could-not-check text has
    // an address to name.
    if (!r.answered() && r.address.isEmpty()) r.address = base;
    // Any verdict that does not ask for the next page ends the search; if all 100 pages ask for
    // more, the search ends with page 100's not-found verdict.
    if (!r.searchOn()) break;
  }
  // A stop that arrives during the last check still returns nothing: the stop wins over what was
  // seen.
  if (ctx_.stop.isSet()) return std::nullopt;
  // A page is kept only for a verdict the engine answered, and only when a keeper is set;
  // otherwise shownPage_ stays empty from the reset above.
  if (r.answered() && keepPage_) shownPage_ = keepPage_();
  return r;
}

QString KeywordEditing::keepVerdict(qint64 id, const QString& keyword, const QString& target,
                                    const QString& base, const web::PageVerdict& r) {
  web::KeywordVerdict v;
  v.keywordId = id;
  v.keyword = keyword;
  v.target = target;
  v.engineBase = base;
  v.setFrom(r);
  // Only a found target gets a place in the whole list, read from the pages noted during the
  // search.
  if (v.outcome == web::KeywordVerdict::Outcome::Found) v.overall = positions_.of(v.page, v.place);
  // addKeyword, the history recording and the could-not-check messages all read this copy
  // afterwards.
  lastVerdict_ = v;
  qCInfo(lcWalker).noquote() << "upload:" << web::verdictLogText(v);
  return web::couldNotCheckText({v});
}

void KeywordEditing::finish() {
  // Setting the flag ends any search or list fill that tests it.
  ctx_.stop.set();
  if (ctx_.db.rsmain.isOpen()) ctx_.db.rsmain.close();
  ctx_.status.hideBox();
}

KeywordEditing::Added KeywordEditing::addKeyword(const QString& code, const KeywordInput& input,
                                                 const QString& activity) {
  // Nothing means stopped; the empty Added that is returned is Kind::Stopped with page 0.
  const auto r = searchFirstPage(input.keyword, input.target, input.engineAddress, activity);
  if (!r) return {};
  // Id 0, because no record exists yet.
  keepVerdict(0, input.keyword, input.target, input.engineAddress, *r);
  // This is recorded before the checks below, so the history also holds uploads that could not be
  // checked or were not found.
  mainwindow::verdicts::recordVerdict(ctx_.verdicts, history::Source::Upload, code,
                                      input.engineName, lastVerdict_, {{}, shownPage_});
  // With no results page observed, nothing is stored.
  if (!lastVerdict_.observed()) return {Added::Kind::CouldNotCheck, 0};
  // The page was observed but the target was not on it: nothing is stored.
  if (!r->isFound()) return {Added::Kind::NotIndexed, 0};
  const int stored =
      ctx_.db.execute(keywordsql::insertKeyword(code, input.keyword, input.target, input.engineName,
                                                input.engineAddress, web::storedPage(*r)),
                      false);
  // Exactly one affected row counts as stored. For example, a target found on page 3 with one row
  // inserted gives {Added, 3}; zero rows gives NotStored.
  return {stored == 1 ? Added::Kind::Added : Added::Kind::NotStored, r->page};
}

KeywordEditing::Result KeywordEditing::UploadKeyword(const KeywordInput& input) {
  const QString activity = QStringLiteral("正在进行关键词分析");
  try {
    // Cleared so that the stop left set by the previous operation does not end this search at
    // once.
    ctx_.stop.clear();
    ctx_.status.showText(activity);
    const QString code = ctx_.confirmCode ? ctx_.confirmCode() : QString();
    if (code.size() < 2) {  // not confirmed: told already, nothing is stored without an owner
      finish();
      return {};
    }
    // Trimmed before the empty checks, so a keyword made only of spaces counts as missing.
    const QString keyword = input.keyword.trimmed();
    const QString target = input.target.trimmed();
    if (keyword.isEmpty()) {
      ctx_.status.hideBox();
      common::dialogs::showMessage(QStringLiteral("请输入关键词"));
      // No search runs on this path, so the box is hidden here and the window puts the cursor
      // where Focus says.
      return {Focus::Keyword};
    }
    if (target.isEmpty()) {
      ctx_.status.hideBox();
      common::dialogs::showMessage(QStringLiteral("请输入目标网址"));
      return {Focus::Target};
    }
    // Keyword and target go in trimmed; the engine name and address go in as typed.
    const Added added =
        addKeyword(code, {keyword, target, input.engineName, input.engineAddress}, activity);
    switch (added.kind) {
      case Added::Kind::Stopped:  // by the user: nothing stored, nothing claimed about the engine
        break;
      case Added::Kind::CouldNotCheck:  // no results page: nothing stored, nothing claimed
        common::dialogs::showMessage(web::couldNotCheckText({lastVerdict_}));
        break;
      case Added::Kind::Added:
        if (showList_) showList_();
        common::dialogs::showMessage(QStringLiteral("所选关键词已上传成功"));
        break;
      case Added::Kind::NotStored:
        common::dialogs::showMessage(kUploadNotStored);
        break;
      case Added::Kind::NotIndexed:
        common::dialogs::showMessage(kNotIndexed);
        break;
    }
  } catch (const DbError& e) {
    common::dialogs::showMessage(QStringLiteral("关键词上传错误发生，请重试：") + e.description());
  }
  // The missing-input returns above skip this step, having hidden the box themselves.
  finish();
  return {};
}

KeywordEditing::Result KeywordEditing::ChangeKeyword(const KeywordInput& input,
                                                     const QString& idText) {
  const QString activity = QStringLiteral("正在进行关键词更新，请稍候...");
  Result result;
  try {
    ctx_.stop.clear();
    ctx_.status.showText(activity);
    const QString code = ctx_.confirmCode ? ctx_.confirmCode() : QString();
    if (code.size() < 2) {
      finish();
      return {};
    }
    const QString keyword = input.keyword.trimmed();
    const QString target = input.target.trimmed();
    // A missing or non-numeric id reads as 0, which the check below refuses.
    const qint64 id = idText.trimmed().toLongLong();
    // Problems are reported in this order: keyword, then target, then id; a missing target and a
    // missing id both put the focus on the target field.
    if (keyword.isEmpty() || target.isEmpty() || id < 1) {
      ctx_.status.hideBox();
      if (keyword.isEmpty()) {
        common::dialogs::showMessage(QStringLiteral("请输入关键词"));
        return {Focus::Keyword};
      }
      common::dialogs::showMessage(target.isEmpty() ? QStringLiteral("请输入目标网址")
                                                    : QStringLiteral("请先选择拟更新关键词"));
      return {Focus::Target};
    }
    const auto r = searchFirstPage(keyword, target, input.engineAddress, activity);
    // keepVerdict runs only when the search was not stopped, and the verdict carries the record's
    // id.
    const QString unchecked =
        r ? keepVerdict(id, keyword, target, input.engineAddress, *r) : QString();
    // Any search that was not stopped goes to the history, before the record is changed.
    if (r)
      mainwindow::verdicts::recordVerdict(ctx_.verdicts, history::Source::Change, code,
                                          input.engineName, lastVerdict_, {{}, shownPage_});
    if (!r) {
      // Stopped by the user: the record keeps its values.
    } else if (!unchecked.isEmpty()) {
      common::dialogs::showMessage(unchecked);  // no results page: the record keeps its values
    } else if (r->kind != web::PageVerdict::Kind::ListEnded) {
      // Found on a page, or answered on all 100 pages without the target: that page, or the
      // stored number for "not listed", is stored and the user is told the engine does not list
      // it.
      const int changed = ctx_.db.execute(
          keywordsql::changeKeyword(keyword, target, input.engineName, input.engineAddress,
                                    web::storedPage(*r), id, code),
          false);
      // 0 affected rows means the statement left the keyword as it was.
      if (changed > 0) {
        // Only a stored change empties the editor; every other path returns Focus::None without
        // clearing it.
        result.clearEditor = true;
        if (showList_) showList_();
        common::dialogs::showMessage(QStringLiteral("关键词更新成功"));
        if (!r->isFound()) common::dialogs::showMessage(kNotIndexed);
      } else {
        // A keyword in its paid period (or not the user's) is left as it is; say so.
        common::dialogs::showMessage(QStringLiteral("会员有效期内的关键词无法更换，关键词未更新"));
      }
    } else {
      // The list ended before the target: the record keeps its values.
      common::dialogs::showMessage(kNotIndexed);
    }
  } catch (const DbError& e) {
    common::dialogs::showMessage(QStringLiteral("关键词更新有错误发生，请重试：") +
                                 e.description());
  }
  finish();
  return result;
}

// For example, deleted 0 and kept 3 reports that all three are in a paid period; deleted 2 and
// kept 1 reports two deleted and one paid keyword kept.
QString KeywordEditing::deletionText(int deleted, int kept) {
  if (deleted <= 0)
    return QStringLiteral("所选的%1个关键词均在会员有效期内，未删除任何关键词").arg(kept);
  QString text = QStringLiteral("删除成功，共删除%1个关键词").arg(deleted);
  if (kept > 0) text += QStringLiteral("，%1个会员有效期内的关键词已保留").arg(kept);
  return text;
}

void KeywordEditing::DeleteSelectedKeywords(const ResultGrid& grid) {
  // While the list is being rebuilt, the request is dropped without a message.
  if (ctx_.listBusy()) return;
  try {
    ctx_.stop.clear();
    const QString code = ctx_.confirmCode ? ctx_.confirmCode() : QString();
    if (code.size() < 2) {
      // Only the stop flag is set here; no status box was shown.
      ctx_.stop.set();
      return;
    }
    QList<qint64> ids;
    // Row 0 is never read, and a stop ends the scan early.
    for (int row = 1; row < grid.rowCount() && !ctx_.stop.isSet(); ++row) {
      // A row the group filter hides is not deleted, whatever its check box says.
      if (grid.isRowHidden(row) || !grid.isChecked(row, mainwindow::keywordcol::Select)) continue;
      bool ok = false;
      // A row whose id cell is not a number is skipped.
      const qint64 id = grid.cellText(row, mainwindow::keywordcol::Id).trimmed().toLongLong(&ok);
      if (ok) ids.append(id);
    }
    if (ids.isEmpty()) {
      common::dialogs::showMessage(QStringLiteral("请选择拟删除关键词"));
    } else {
      // Reconnects only when the connection is closed, before the delete statement runs.
      if (!ctx_.db.isOpen()) ctx_.db.EnsureConnected();
      // A stop during the scan or the reconnect returns before anything is deleted; the flag is
      // already set then.
      if (ctx_.stop.isSet()) return;
      const int deleted = ctx_.db.execute(keywordsql::deleteKeywords(code, ids), false);
      // The list is rebuilt before the message, so the count refers to rows already gone from the
      // grid.
      if (showList_) showList_();
      // Keywords in a paid period are spared by the statement; the user learns how many.
      common::dialogs::showMessage(deletionText(deleted, int(ids.size()) - deleted));
    }
  } catch (const DbError& e) {
    common::dialogs::showMessage(QStringLiteral("关键词操作有错误发生,请联系管理员：") +
                                 e.description());
  }
  // Every path that reaches here ends with the stop flag set, errors included.
  ctx_.stop.set();
}

void KeywordEditing::ActivateKeyword(qint64 id) {
  try {
    // The code is asked for before the busy check, so the confirmation runs even when the request
    // is then dropped.
    const QString code = ctx_.confirmCode ? ctx_.confirmCode() : QString();
    if (ctx_.listBusy()) return;
    if (code.size() < 2) return;
    ctx_.stop.clear();
    // Success is reported only when the keyword really became the active one.
    QString message = kNotOwnKeyword;
    // An id of 0 or less skips the query and reports kNotOwnKeyword.
    if (id > 0) {
      Recordset& rs = ctx_.db.rsmain;
      // An empty result keeps the not-own message.
      ctx_.db.query(rs, keywordsql::ownKeyword(id, code), false);
      if (rs.recordCount() > 0) {
        rs.moveFirst();
        // Read before the recordset is closed on the next line.
        const QString end = KeywordList::dateText(rs, QStringLiteral("lmemtimeend"));
        rs.close();
        // paidPeriodRuns is true when the end date is today or later; an end date equal to today
        // gives daysTo 0 and still counts as running.
        if (KeywordList::paidPeriodRuns(end, ctx_.today())) {
          message = QStringLiteral("会员有效期内的关键词无需激活");
        } else {
          // Both or neither: a failure between them would leave the user no active free keyword.
          Transaction both(ctx_.db);
          // The count returned by the deactivation is not checked; only the activation's count
          // decides.
          ctx_.db.execute(keywordsql::deactivateFreeKeywords(code), false);
          // Unless exactly one row was activated, commit() is never called and the message stays
          // kNotOwnKeyword.
          if (ctx_.db.execute(keywordsql::activateKeyword(id), false) == 1) {
            both.commit();
            message =
                QStringLiteral("关键词激活成功，请及时更新关键词排名，以免因挂起而失去优化机会");
          }
        }
      }
    }
    common::dialogs::showMessage(message);
    // The list is rebuilt whatever the message, so the grid shows what the database now holds.
    if (showList_) showList_();
  } catch (const DbError& e) {
    common::dialogs::showMessage(QStringLiteral("关键词激活有错误发生,请联系管理员：") +
                                 e.description());
    // The list is rebuilt after an error as well.
    if (showList_) showList_();
  }
}
