#pragma once

#include <QString>

class ResultGrid;
namespace history {
class HistoryStore;
}

// grid1's 最佳排名 and 变化 columns, drawn from the local rank history of the signed-in account
// (left empty when no history is kept). One read of the history for the whole list.
void fillRankColumns(ResultGrid& grid, const history::HistoryStore* store, const QString& account);
