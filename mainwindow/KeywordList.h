#pragma once

#include <QDate>
#include <QString>
#include <functional>

#include "mainwindow/KeywordContext.h"

class Recordset;

// The keyword list: rebuilds grid1 from the user's keyword records, one row per record, in the
// columns of mainwindow/KeywordColumns.h.
class KeywordList {
 public:
  KeywordList(KeywordContext& context, ResultGrid& grid) : ctx_(context), grid_(grid) {}

  // sayWhenEmpty false: an account without keywords gets an empty grid and no message (the
  // list shown at sign-in).
  void ShowMyKeywords(bool sayWhenEmpty = true);
  // Runs after the rows are filled (also when the stop flag cut the list short).
  void setRowsFilled(std::function<void()> filled) { rowsFilled_ = std::move(filled); }

  // A date column as "YYYY-MM-DD" ("" for NULL).
  static QString dateText(const Recordset& rs, const QString& column);
  // The same for the column's text.
  static QString dateText(const QString& text, const QString& column);
  // "会员" while the paid period has not ended (inclusive of its last day). A keyword without an
  // end date has no paid period.
  static bool paidPeriodRuns(const QString& endDateText, const QDate& today);

 private:
  // The positions of the columns a row reads.
  struct Fields {
    explicit Fields(const Recordset& rs);
    int lid, lkeyword, ltarget, lkind, lnowpage, lsearchurl, lnumall, lnumremain, lstate, lup,
        ltime, luptime, lmemtimeend;
  };
  void fillRow(int row, int number, const Recordset& rs, const Fields& fields);
  void rebuild();

  KeywordContext& ctx_;
  ResultGrid& grid_;
  bool rebuilding_ = false;
  bool again_ = false;
  bool sayWhenEmpty_ = true;
  QDate today_;
  std::function<void()> rowsFilled_;
};
