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

bool ResultGrid::isChecked(int row, int column) const {
  const QTableWidgetItem* it = item(row, column);
  return it && it->checkState() == Qt::Checked;
}

void ResultGrid::setChecked(int row, int column, bool checked) {
  QTableWidgetItem* it = item(row, column);
  if (!it) {
    it = new QTableWidgetItem;
    setItem(row, column, it);
  }
  it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
  it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void ResultGrid::clearData() {
  setRowCount(1);
}

int ResultGrid::addDataRow() {
  const int row = rowCount();
  insertRow(row);
  return row;
}
