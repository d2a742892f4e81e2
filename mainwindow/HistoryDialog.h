#pragma once

#include <QDialog>
#include <QVector>

#include "history/RankRecord.h"

class QLabel;
class QPushButton;
class QTableView;
class QChartView;

// lhistorygrid's columns.
namespace historycol {
enum Column : int { Time, Engine, Outcome, Source, Count };
}  // namespace historycol

// A keyword's rank history: the records (newest first) and a chart of the page over time,
// page 1 at the top, one line per engine, a gap where the target was not found. Without any
// record it says "暂无排名记录".
class HistoryDialog : public QDialog {
  Q_OBJECT
 public:
  HistoryDialog(const QString& keyword, const QString& target, QVector<history::RankRecord> records,
                QWidget* parent = nullptr);

  // The table as CSV rows, header first, in the order shown.
  QVector<QStringList> tableRows() const;
  int seriesPointCount() const;  // points drawn on the chart, over every line

  QTableView* lhistorygrid = nullptr;
  QChartView* lhistorychart = nullptr;
  QLabel* lhistoryempty = nullptr;
  QPushButton* lhistoryexport = nullptr;

 private:
  void buildChart();
  QString keyword_;
  QVector<history::RankRecord> records_;  // newest first
};
