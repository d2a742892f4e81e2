#pragma once

#include <QString>
#include <QTableWidget>
#include <QVector>

// The result grids (keyword list, keyword densities, page links): row 0 is the header row
// written into the cells, column 0 the fixed row-header column; a width of 0 hides a column
// but its cells keep the data the operations read.
struct GridColumn {
  QString header;
  int width = -1;  // -1: the grid's default width; 0: hidden
};

class ResultGrid : public QTableWidget {
  Q_OBJECT
 public:
  ResultGrid(const QString& objectName, const QVector<GridColumn>& columns,
             QWidget* parent = nullptr);

  // Cell text ("" for an empty cell); rows count the header row 0 like the original grid.
  QString cellText(int row, int column) const;
  void setCellText(int row, int column, const QString& text);
  // As setCellText, but an empty text for a cell that has no item makes none (it reads, shows and
  // exports as empty all the same): for the columns most rows of a long list leave empty, where
  // an item a cell was a good part of the list's time.
  void setSparseCellText(int row, int column, const QString& text);
  // Column 1 of the keyword grid holds a check box per row.
  bool isChecked(int row, int column) const;
  void setChecked(int row, int column, bool checked);
  // Keeps the header row; removes every data row.
  void clearData();
  // Appends an empty data row; returns its index.
  int addDataRow();

  // Cell writes the view hears of once: while a QuietRows lives, writes to the grid's cells
  // send no change each; when it ends, the view is told once that rows first..last changed. For
  // filling many rows at once (a cell signal per write was a good part of a long list's time);
  // only for writes to cells, not for adding or removing rows. The grids do not sort.
  class QuietRows {
   public:
    QuietRows(ResultGrid& grid, int first, int last);
    ~QuietRows();
    QuietRows(const QuietRows&) = delete;
    QuietRows& operator=(const QuietRows&) = delete;

   private:
    ResultGrid& grid_;
    int first_, last_;
    bool wasBlocked_;
  };

 signals:
  // A double-click on a cell (row, column as above).
  void cellDoubleClicked2(int row, int column);
};
