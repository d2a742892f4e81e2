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

// grid1's 最佳排名, 变化, 位置, 总排名 and competitor columns, drawn from the local rank history of
// the signed-in account (left empty when no history is kept). One read of the history for the whole
// list.
void fillRankColumns(ResultGrid& grid, const history::HistoryStore* store, const QString& account);
