/*
 * Runs a bulk-add list one line after another on the calling thread. run() first asks for the
 * owner code. It then sorts each line into stopped, malformed, already listed or repeated within
 * the list, and only the remaining lines reach addLine. addLine hands the line to
 * KeywordEditing::addKeyword and turns the result kind, or a DbError, into the outcome's text.
 * Every line in the list yields exactly one outcome, including the lines after a stop, and the
 * caller's shown callback sees each outcome as it is made.
 */
#include "mainwindow/BulkAdd.h"

#include <QHash>

#include "common/StatusBox.h"
#include "common/StopFlag.h"
#include "common/Wait.h"
#include "database/DbError.h"
#include "history/Progress.h"
#include "mainwindow/KeywordContext.h"
#include "mainwindow/KeywordEditing.h"

namespace {
// Status text for the run, and the prefix of each line's activity text, which adds "（第 n/m 行）".
const QString kActivity = QStringLiteral("正在批量添加关键词");
}

BulkAdd::Outcome BulkAdd::addLine(const QString& code, const mainwindow::bulk::BulkLine& line,
                                  int number, int count) {
  // Starts as not added with empty text; each case of the switch and the catch below fill in the
  // text.
  Outcome out{line.number, line.keyword, {}, false};
  try {
    const auto added =
        editing_.addKeyword(code, {line.keyword, line.target, line.engineName, line.engineAddress},
                            kActivity + QStringLiteral("（第 %1/%2 行）").arg(number).arg(count));
    using Kind = KeywordEditing::Added::Kind;
    switch (added.kind) {
      case Kind::Added:
        out.added = true;
        out.text = QStringLiteral("已添加（第%1页）").arg(added.page);
        break;
      case Kind::NotIndexed:
        out.text = QStringLiteral("未添加：所选关键词目前尚未被引擎收录");
        break;
      case Kind::CouldNotCheck: {
        // Read right after addKeyword returned CouldNotCheck, so it is the verdict of this line's
        // check; the address falls back to the engine base when no failing address was recorded.
        const web::KeywordVerdict& v = editing_.lastVerdict();
        out.text = QStringLiteral("未能检查，未添加：地址 %1，原因 %2")
                       .arg(v.failedAddress.isEmpty() ? v.engineBase : v.failedAddress,
                            web::uncheckedText(v.reason));
        break;
      }
      case Kind::NotStored:
        out.text = QStringLiteral("服务拒绝：服务没有保存此关键词");
        break;
      case Kind::Stopped:
        out.text = QStringLiteral("已停止，未添加");
        break;
    }
  } catch (const DbError& e) {
    // A database error while adding is reported as a service refusal for this line only, and the
    // run moves on to the next line.
    out.text = QStringLiteral("服务拒绝：") + e.description();
  }
  return out;
}

QList<BulkAdd::Outcome> BulkAdd::run(const QList<mainwindow::bulk::BulkLine>& lines,
                                     QSet<QString> listed,
                                     const std::function<void(int, int, const Outcome&)>& shown) {
  QList<Outcome> outcomes;
  // Cleared first, so a stop left set by an earlier run does not end this one before its first
  // line.
  ctx_.stop.clear();
  ctx_.status.showText(kActivity);
  QString code;
  try {
    // Without a confirmCode callback, or when it throws DbError, the code is empty and the run
    // ends below with no outcomes.
    code = ctx_.confirmCode ? ctx_.confirmCode() : QString();
  } catch (const DbError&) {
    code.clear();
  }
  if (code.size() < 2) {  // not confirmed: told already, nothing is added without an owner
    ctx_.status.hideBox();
    return outcomes;
  }
  const int count = int(lines.size());
  QHash<QString, int> inList;  // key -> the first line of the list that has it
  history::ProgressRun progress(ctx_.progress, count);
  for (int i = 0; i < count; ++i) {
    const mainwindow::bulk::BulkLine& line = lines[i];
    common::wait::yield();
    Outcome out{line.number, line.keyword, {}, false};
    const QString key = mainwindow::bulk::duplicateKey(line.keyword, line.target, line.engineName);
    // The checks run in this order, and only the first that matches sets the text; after a stop
    // every remaining line still gets an outcome, a progress step and a shown call.
    if (ctx_.stop.isSet()) {
      out.text = QStringLiteral("未处理（已停止）");
    } else if (!line.error.isEmpty()) {
      out.text = QStringLiteral("格式错误：") + line.error;
    } else if (listed.contains(key)) {
      out.text = QStringLiteral("重复：已有相同的关键词、目标网址和引擎");
    } else if (inList.contains(key)) {
      out.text = QStringLiteral("重复：与第%1行相同").arg(inList.value(key));
    } else {
      // The key is recorded before the attempt, so a later repeat is caught whatever this
      // attempt's outcome.
      inList.insert(key, line.number);
      // number is the position among the parsed lines (1..count), not the text line number kept in
      // out.line.
      out = addLine(code, line, i + 1, count);
      // Only successful adds join listed; it is this function's own copy, so the caller's set is
      // unchanged.
      if (out.added) listed.insert(key);
    }
    outcomes << out;
    progress.advance(i + 1);
    if (shown) shown(i + 1, count, out);
  }
  ctx_.status.hideBox();
  return outcomes;
}
