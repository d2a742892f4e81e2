#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QTableWidget;

namespace history {

// The grid's text as CSV rows: every row (the result grids keep their header in row 0) and every
// column that is not hidden, holds something and is not left out (columns that only tell the
// user what a double-click does). A check box without text reads "是" or "".
QVector<QStringList> gridRows(const QTableWidget& grid, const QVector<int>& leftOut = {});

// Asks for a file through the file-dialog hook and writes the rows there whole. A cancelled
// dialog does nothing; a failed write keeps any old file and tells the user so. True when written.
bool exportCsv(const QVector<QStringList>& rows, const QString& initialName);

}  // namespace history
