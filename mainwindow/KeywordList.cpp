#include "mainwindow/KeywordList.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QScopedValueRollback>
#include <algorithm>

#include "common/StatusBox.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "database/ServiceDatabase.h"
#include "mainwindow/KeywordColumns.h"
#include "mainwindow/KeywordStatements.h"

namespace {
namespace Col = mainwindow::keywordcol;
const QString kPaid = QStringLiteral("会员");
const QString kInactive = QStringLiteral("失活");
constexpr int kPaintIntervalMs = 200;
// Rows added and filled between two yields: well under a millisecond of work.
constexpr int kRowsPerYield = 8;
// The table's default end date of a keyword that was never bought: no date of the keyword's.
const QString kNeverPaidEnd = QStringLiteral("2000-01-01");

// A "yyyy-MM-dd" text in its usual form (four, two and two digits naming a real day from year
// 1000 on) read directly; Qt's parser of that format, which reads anything else, took most of the
// time of a long list when it read every date.
QDate usualDay(QStringView text) {
  auto digits = [&](qsizetype from, qsizetype count) {
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i) {
      const char16_t c = text[i].unicode();
      if (c < u'0' || c > u'9') return -1;
      n = n * 10 + (c - u'0');
    }
    return n;
  };
  if (text.size() != 10 || text[4] != u'-' || text[7] != u'-') return {};
  const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  return y >= 1000 && m > 0 && d > 0 && QDate::isValid(y, m, d) ? QDate(y, m, d) : QDate();
}

QDate dayOf(QStringView text) {
  const QDate usual = usualDay(text);
  return usual.isValid() ? usual : QDate::fromString(text.toString(), QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

QString KeywordList::dateText(const Recordset& rs, const QString& column) {
  return dateText(rs.text(column), column);
}

QString KeywordList::dateText(const QString& text, const QString& column) {
  if (text.isEmpty()) return {};
  const QStringView day = QStringView(text).left(10);
  // A day in the usual form is already written as the grid shows it.
  if (usualDay(day).isValid()) return day.toString();
  const QDate d = QDate::fromString(day.toString(), QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) throw DbError(QStringLiteral("类型不匹配：%1").arg(column));
  return d.toString(QStringLiteral("yyyy-MM-dd"));
}

bool KeywordList::paidPeriodRuns(const QString& endDateText, const QDate& today) {
  if (endDateText.isEmpty()) return false;
  const QDate end = dayOf(endDateText);
  return end.isValid() && today.daysTo(end) >= 0;
}

KeywordList::Fields::Fields(const Recordset& rs)
    // In the order a row reads them, so that a missing one is named as before.
    : lid(rs.columnIndex(QStringLiteral("lid"))),
      lkeyword(rs.columnIndex(QStringLiteral("lkeyword"))),
      ltarget(rs.columnIndex(QStringLiteral("ltarget"))),
      lkind(rs.columnIndex(QStringLiteral("lkind"))),
      lnowpage(rs.columnIndex(QStringLiteral("lnowpage"))),
      lsearchurl(rs.columnIndex(QStringLiteral("lsearchurl"))),
      lnumall(rs.columnIndex(QStringLiteral("lnumall"))),
      lnumremain(rs.columnIndex(QStringLiteral("lnumremain"))),
      lstate(rs.columnIndex(QStringLiteral("lstate"))),
      lup(rs.columnIndex(QStringLiteral("lup"))),
      ltime(rs.columnIndex(QStringLiteral("ltime"))),
      luptime(rs.columnIndex(QStringLiteral("luptime"))),
      lmemtimeend(rs.columnIndex(QStringLiteral("lmemtimeend"))) {}

void KeywordList::fillRow(int row, int number, const Recordset& rs, const Fields& f) {
  grid_.setChecked(row, Col::Select, false);  // the row's selection mark
  grid_.setCellText(row, Col::Number, QString::number(number));
  grid_.setCellText(row, Col::Id, rs.textAt(f.lid));
  grid_.setCellText(row, Col::Keyword, rs.textAt(f.lkeyword));
  grid_.setCellText(row, Col::Target, rs.textAt(f.ltarget));
  grid_.setCellText(row, Col::Engine, rs.textAt(f.lkind));
  grid_.setCellText(row, Col::EngineCopy, grid_.cellText(row, Col::Engine));
  grid_.setCellText(row, Col::Page, rs.textAt(f.lnowpage));
  grid_.setCellText(row, Col::EngineAddress, rs.textAt(f.lsearchurl));
  grid_.setCellText(row, Col::EngineAddressCopy, grid_.cellText(row, Col::EngineAddress));
  grid_.setCellText(row, Col::TotalChances, rs.textAt(f.lnumall));
  grid_.setCellText(row, Col::ChancesLeft, rs.textAt(f.lnumremain));
  grid_.setCellText(row, Col::State, rs.textAt(f.lstate));
  const QVariant up = rs.valueAt(f.lup);
  grid_.setSparseCellText(row, Col::Suspended,
                          up.isNull()            ? QString()
                          : up.toLongLong() == 0 ? QStringLiteral("正常")
                                                 : QStringLiteral("挂起"));
  grid_.setSparseCellText(row, Col::Uploaded,
                          dateText(rs.textAt(f.ltime), QStringLiteral("ltime")));
  grid_.setSparseCellText(row, Col::Updated,
                          dateText(rs.textAt(f.luptime), QStringLiteral("luptime")));
  const QString paidUntil = dateText(rs.textAt(f.lmemtimeend), QStringLiteral("lmemtimeend"));
  grid_.setSparseCellText(row, Col::PaidUntil, paidUntil <= kNeverPaidEnd ? QString() : paidUntil);
  if (paidPeriodRuns(grid_.cellText(row, Col::PaidUntil), today_))
    grid_.setCellText(row, Col::State, kPaid);
  grid_.setCellText(row, Col::Buy, QStringLiteral("双击购买"));
  if (grid_.cellText(row, Col::State) == kInactive)
    grid_.setCellText(row, Col::Activate, QStringLiteral("双击激活"));
  grid_.setCellText(row, Col::Update, QStringLiteral("双击更新"));
  if (ctx_.retryNote)
    grid_.setSparseCellText(row, Col::Retry, ctx_.retryNote(rs.valueAt(f.lid).toLongLong()));
}

void KeywordList::ShowMyKeywords(bool sayWhenEmpty) {
  // A handler that runs during a yield of the fill may ask for the list again; rebuilding inside
  // the rebuild would reopen the recordset under the running loop. The request is kept and the
  // list is rebuilt once more after the running rebuild.
  if (rebuilding_) {
    again_ = true;
    return;
  }
  const QScopedValueRollback<bool> rebuilding(rebuilding_, true);
  const QScopedValueRollback<bool> say(sayWhenEmpty_, sayWhenEmpty);
  do {
    again_ = false;
    rebuild();
  } while (again_);
}

void KeywordList::rebuild() {
  try {
    const QString code = ctx_.confirmCode ? ctx_.confirmCode() : QString();
    ctx_.busy.setText(QStringLiteral("1"));
    ctx_.stop.clear();
    ctx_.status.showText(QStringLiteral("显示我的关键词"));
    // An account that could not be confirmed has been told so; it sees no list, and no rows
    // of a list shown before (another account's, after a switch).
    if (code.size() < 2) grid_.clearData();
    if (code.size() >= 2) {
      Recordset& rs = ctx_.db.rslist;
      // The list neither reconnects first: a closed connection is reported as an error.
      ctx_.db.query(rs, keywordsql::listKeywords(code), false);
      if (rs.recordCount() >= 1) {
        today_ = ctx_.today();  // one day for the whole list
        grid_.setRowCount(1);
        const Fields fields(rs);  // each column looked up once, not per row
        int n = 1;
        rs.moveFirst();
        // Events are processed for every few rows (the stop button, the window), but the grid
        // repaints a few times a second only: a repaint per row made a long list many times
        // slower. Rows are added and filled a group at a time, one yield per group: the grid
        // laid itself out again after every row added, a third of the time of a long list.
        struct Painting {
          ResultGrid& grid;
          ~Painting() { grid.setUpdatesEnabled(true); }
        } painting{grid_};
        QElapsedTimer sincePaint;
        sincePaint.start();
        grid_.setUpdatesEnabled(false);
        while (!rs.eof() && !rs.bof() && !ctx_.stop.isSet()) {
          const bool paint = sincePaint.elapsed() >= kPaintIntervalMs;
          if (paint) grid_.setUpdatesEnabled(true);
          common::wait::yield();
          if (paint) {
            grid_.setUpdatesEnabled(false);
            sincePaint.restart();
          }
          const int group = std::min(kRowsPerYield, rs.recordCount() - rs.position());
          grid_.setRowCount(n + group);
          int filled = 0;
          try {
            const ResultGrid::QuietRows quiet(grid_, n, n + group - 1);
            for (; filled < group; ++filled) {
              fillRow(n + filled, n + filled, rs, fields);
              rs.moveNext();
            }
          } catch (const DbError&) {
            grid_.setRowCount(n + filled);  // the rows before the bad one stay
            throw;
          }
          n += group;
        }
        if (rowsFilled_) rowsFilled_();
      } else {
        grid_.clearData();  // the rows shown before are no longer the account's
        if (sayWhenEmpty_) common::dialogs::showMessage(QStringLiteral("对不起，没有找到相关资源"));
      }
    }
  } catch (const DbError& e) {
    common::dialogs::showMessage(QStringLiteral("关键词显示有错误发生，请联系管理员：") +
                                 e.description());
  }
  ctx_.busy.setText(QStringLiteral("0"));
  ctx_.status.hideBox();
}
