#pragma once

#include <QDialog>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

#include "history/Evidence.h"

#include "history/RankRecord.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QChartView;
class EvidenceView;

// lhistorygrid's columns; one column per competitor follows them.
namespace mainwindow::historycol {
enum Column : int { Time, Engine, Outcome, Place, Overall, Source, Device, Count };
}  // namespace mainwindow::historycol

// A keyword's rank history: the records (newest first) and a chart of the page (or the place in
// the whole list) over time, the first at the top, one line per site (the target on each engine,
// each competitor), a gap where it was not found. Without any record it says "暂无排名记录".
// "为什么是这个排名" shows the results page the chosen record (or else the newest one with a page)
// was drawn from.
class HistoryDialog : public QDialog {
  Q_OBJECT
 public:
  HistoryDialog(const QString& keyword, const QString& target, QVector<history::RankRecord> records,
                QWidget* parent = nullptr);

  // The keyword's group (分组), named in the caption and the chart's title and written to the CSV.
  void setGroup(const QString& group);

  // The table as CSV rows, header first, in the order shown.
  QVector<QStringList> tableRows() const;
  int seriesPointCount() const;   // points drawn on the chart, over every line
  QStringList lineNames() const;  // the chart's lines, in order
  // The page axis's step between labels for pages 1 to deepestPage.
  static int pageTickInterval(int deepestPage);

  // Where the kept pages come from (by record id); without one the button stays off.
  using EvidenceSource = std::function<std::optional<history::EvidencePage>(qint64 recordId)>;
  void setEvidenceSource(EvidenceSource source);
  // Opens the page of the selected record, or of the newest one with a page; null (and a box
  // saying why) when there is none.
  EvidenceView* showEvidence();

  QTableView* lhistorygrid = nullptr;
  QChartView* lhistorychart = nullptr;
  QComboBox* lhistoryscale = nullptr;  // the chart's y axis: 按页码 or 按总排名
  QLabel* lhistoryempty = nullptr;
  QPushButton* lhistoryexport = nullptr;
  QPushButton* lhistoryevidence = nullptr;

 private:
  void buildChart();
  QString keyword_;
  QString target_;
  QString group_;
  QLabel* caption_ = nullptr;
  QVector<history::RankRecord> records_;  // newest first
  QStringList competitors_;               // every competitor of the records, first seen first
  EvidenceSource evidence_;
};
