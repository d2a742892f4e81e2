#pragma once

#include <QDate>
#include <QString>

#include "mainwindow/KeywordContext.h"

class Recordset;

// The keyword list: rebuilds grid1 from the user's keyword records, one row per record.
//
// Grid columns: 2 row number, 3 lid, 4 "双击购买", 5 "双击激活" (when the state reads "失活"),
// 6 keyword, 7 target, 8/11 engine name, 9/12 engine address, 10 current page, 15 total chances,
// 16 chances left, 17 state or "会员", 18 "正常"/"挂起", 19-21 dates, 26 "双击更新".
class KeywordList {
 public:
  KeywordList(KeywordContext& context, ResultGrid& grid) : ctx_(context), grid_(grid) {}

  void ShowMyKeywords();

  // A date column as "YYYY-MM-DD" ("" for NULL).
  static QString dateText(const Recordset& rs, const QString& column);
  // "会员" while the paid period has not ended (inclusive of its last day). A keyword without an
  // end date has no paid period.
  static bool paidPeriodRuns(const QString& endDateText, const QDate& today);

 private:
  void fillRow(int row, int number, const Recordset& rs);
  void rebuild();

  KeywordContext& ctx_;
  ResultGrid& grid_;
  bool rebuilding_ = false;
  bool again_ = false;
};
