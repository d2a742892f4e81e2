#pragma once

#include <QString>
#include <Qt>

class ResultGrid;
namespace history {
class HistoryStore;
}

// The data roles of a competitor cell beside its text: the site, its page and its place overall
// (invalid when not known).
inline constexpr int kCompetitorSite = Qt::UserRole + 1;
inline constexpr int kCompetitorPage = Qt::UserRole + 2;
inline constexpr int kCompetitorOverall = Qt::UserRole + 3;
// The 当前页 cell's role: the page the service keeps (the desktop's), whatever the cell shows.
inline constexpr int kServicePage = Qt::UserRole + 4;

// grid1's 最佳排名, 变化, 位置, 总排名 and competitor columns, drawn from the local rank history of
// the signed-in account (left empty when no history is kept), each from the records of the row's
// device (its 设备 cell, filled before). A 手机 row's 当前页 is its latest phone page, with the
// service's desktop page in its tooltip and kServicePage. One read of the history for the list.
void fillRankColumns(ResultGrid& grid, const history::HistoryStore* store, const QString& account);
