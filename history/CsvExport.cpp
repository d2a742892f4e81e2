#include "history/CsvExport.h"

#include <QTableWidget>

#include "common/FileSave.h"
#include "common/widgets/Dialogs.h"
#include "history/Csv.h"

namespace history {

namespace {
QString cellText(const QTableWidget& grid, int row, int column) {
  const QTableWidgetItem* it = grid.item(row, column);
  if (!it) return QString();
  if (it->text().isEmpty() && (it->flags() & Qt::ItemIsUserCheckable))
    return it->checkState() == Qt::Checked ? QStringLiteral("是") : QString();
  return it->text();
}
}  // namespace

QVector<QStringList> gridRows(const QTableWidget& grid, const QVector<int>& leftOut) {
  QVector<int> columns;
  for (int c = 0; c < grid.columnCount(); ++c) {
    if (grid.isColumnHidden(c) || leftOut.contains(c)) continue;
    for (int r = 0; r < grid.rowCount(); ++r) {
      if (!cellText(grid, r, c).isEmpty()) {
        columns.append(c);
        break;
      }
    }
  }
  QVector<QStringList> rows;
  rows.reserve(grid.rowCount());
  for (int r = 0; r < grid.rowCount(); ++r) {
    QStringList row;
    for (int c : columns) row << cellText(grid, r, c);
    rows.append(row);
  }
  return rows;
}

bool exportCsv(const QVector<QStringList>& rows, const QString& initialName) {
  const QString path = common::dialogs::chooseSaveFile(
      QStringLiteral("导出CSV"), QStringLiteral("CSV 文件 (*.csv)"), initialName);
  if (path.isEmpty()) return false;
  QString error;
  if (!common::filesave::saveWholeFile(path, csvDocument(rows), &error)) {
    common::dialogs::showMessage(QStringLiteral("导出失败，原有文件保持不变：") + error);
    return false;
  }
  common::dialogs::showMessage(QStringLiteral("已导出到 ") + path);
  return true;
}

}  // namespace history
