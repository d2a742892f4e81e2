#pragma once

#include <QVector>

#include "common/widgets/ResultGrid.h"

// grid1's columns, in order. Column 0 is the grid's row-header column; the hidden columns keep
// data the operations read (the record id, the engine copies) or are spare.
namespace mainwindow::keywordcol {
enum Column : int {
  RowHeader,          // 0
  Select,             // 1: the row's check box
  Number,             // 2: row number
  Id,                 // 3: lid, hidden
  Buy,                // 4: "双击购买"
  Activate,           // 5: "双击激活" while the state reads "失活"
  Keyword,            // 6
  Target,             // 7
  Engine,             // 8: engine name
  EngineAddress,      // 9
  Page,               // 10: current page
  EngineCopy,         // 11: engine name, hidden
  EngineAddressCopy,  // 12: engine address, hidden
  BestPage,           // 13: the best page in the rank history, its date as tooltip
  Change,             // 14: the change since the previous observed check
  TotalChances,       // 15
  ChancesLeft,        // 16
  State,              // 17: state, or "会员" while paid
  Suspended,          // 18: "正常" / "挂起"
  Uploaded,           // 19: date
  Updated,            // 20: date
  PaidUntil,          // 21: date
  Place,              // 22: the target's place on its page at the latest observed check
  Overall,            // 23: its place in the whole list (empty when a page before was not shown)
  Group,              // 24: the keyword's group (分组), kept locally
  Retry,              // 25: "未能检查，hh:mm 重试" while a retry is queued
  Update,             // 26: "双击更新"
  Device,             // 27: 电脑 or 手机, kept locally
  Competitor1,        // 28-32: where the competitors stood at the latest check; hidden until
  Competitor2,        //        the user shows them (the grid's context menu)
  Competitor3,
  Competitor4,
  Competitor5,
  Count
};
// The competitor columns' width once shown.
inline constexpr int kCompetitorWidth = 150;
}  // namespace mainwindow::keywordcol

// Headers and widths of grid1, one entry per mainwindow::keywordcol::Column.
QVector<GridColumn> keywordColumns();
