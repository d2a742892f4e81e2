#include "common/widgets/ResultGrid.h"

#include <QFont>
#include <QHeaderView>

ResultGrid::ResultGrid(const QString& objectName, const QVector<GridColumn>& columns,
                       QWidget* parent)
    : QTableWidget(1, static_cast<int>(columns.size()), parent) {
  setObjectName(objectName);
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  horizontalHeader()->setVisible(false);
  verticalHeader()->setVisible(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  for (int c = 0; c < columns.size(); ++c) {
    if (columns[c].width == 0) {
      setColumnHidden(c, true);
    } else if (columns[c].width > 0) {
      setColumnWidth(c, columns[c].width);
    }
    setCellText(0, c, columns[c].header);
  }
  connect(this, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int column) { emit cellDoubleClicked2(row, column); });
}

QString ResultGrid::cellText(int row, int column) const {
  const QTableWidgetItem* it = item(row, column);
  return it ? it->text() : QString();
}

void ResultGrid::setCellText(int row, int column, const QString& text) {
  if (QTableWidgetItem* it = item(row, column)) {
    it->setText(text);
    return;
  }
  // A new cell gets its text before it joins the grid: one change for the view instead of two.
  setItem(row, column, new QTableWidgetItem(text));
}

void ResultGrid::setSparseCellText(int row, int column, const QString& text) {
  if (text.isEmpty() && !item(row, column)) return;
  setCellText(row, column, text);
}

bool ResultGrid::isChecked(int row, int column) const {
  const QTableWidgetItem* it = item(row, column);
  return it && it->checkState() == Qt::Checked;
}

void ResultGrid::setChecked(int row, int column, bool checked) {
  QTableWidgetItem* it = item(row, column);
  const bool fresh = !it;
  if (fresh) it = new QTableWidgetItem;
  it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
  it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  if (fresh) setItem(row, column, it);
}

void ResultGrid::clearData() {
  setRowCount(1);
}

int ResultGrid::addDataRow() {
  const int row = rowCount();
  insertRow(row);
  return row;
}

ResultGrid::QuietRows::QuietRows(ResultGrid& grid, int first, int last)
    : grid_(grid), first_(first), last_(last), wasBlocked_(grid.model()->blockSignals(true)) {
  Q_ASSERT(!grid.isSortingEnabled());
}

ResultGrid::QuietRows::~QuietRows() {
  QAbstractItemModel* model = grid_.model();
  model->blockSignals(wasBlocked_);
  const int last = qMin(last_, grid_.rowCount() - 1);
  if (wasBlocked_ || first_ > last || grid_.columnCount() == 0) return;
  // The change the model kept back, as QTableWidget's model reports a cell's change.
  emit model->dataChanged(model->index(first_, 0), model->index(last, grid_.columnCount() - 1));
}
