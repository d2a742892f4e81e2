/*
 * Shows one keyword's rank history as a chart and a table, with CSV export and a view of the saved
 * results page behind a record. The constructor sorts the records newest first and collects the
 * competitor sites in first-seen order; these order the table's rows and extra columns and the CSV
 * export. With no records it shows only a notice and leaves the chart, table and buttons null,
 * which is why the later methods check them. buildChart turns the records into one coloured series
 * group per engine line and replaces the view's chart each time the scale or group changes. The
 * table model reads the dialog's record vector, and showEvidence maps a selected table row
 * straight to the same index in that vector.
 */
#include "mainwindow/HistoryDialog.h"

#include <QAbstractTableModel>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "common/Named.h"
#include "common/widgets/Dialogs.h"
#include "history/ChartSeries.h"
#include "history/CsvExport.h"
#include "mainwindow/EvidenceView.h"

namespace {

// One header per mainwindow::historycol::Column, in order.
const QStringList kHeaders{QStringLiteral("时间"),   QStringLiteral("引擎"),
                           QStringLiteral("结果"),   QStringLiteral("页内位置"),
                           QStringLiteral("总排名"), QStringLiteral("来源"),
                           QStringLiteral("设备")};

// Zero or negative places are shown as empty cells, not as numbers.
QString number(int value) {
  return value > 0 ? QString::number(value) : QString();
}

// Times as numbers in a fixed order, whatever the machine's locale (its month names may be
// English); in the CSV file in ISO 8601, which spreadsheets read as a date and time.
const QString kShownTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kCsvTime = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");

// Columns from mainwindow::historycol::Count on are the competitors, in order.
QString cell(const history::RankRecord& r, int column, const QStringList& competitors,
             const QString& timeFormat = kShownTime) {
  // Example: column Count + 1 is the second competitor; a record that lacks that site gives an
  // empty cell.
  if (column >= mainwindow::historycol::Count) {
    const QString& site = competitors.value(column - mainwindow::historycol::Count);
    for (const history::SiteRank& c : r.competitors)
      if (c.site == site) return history::siteRankText(c);
    return QString();
  }
  switch (column) {
    case mainwindow::historycol::Time:
      return r.time.toLocalTime().toString(timeFormat);
    case mainwindow::historycol::Engine:
      return r.engine;
    case mainwindow::historycol::Outcome:
      return history::outcomeText(r);
    case mainwindow::historycol::Place:
      return r.isRank() ? number(r.place) : QString();
    case mainwindow::historycol::Overall:
      return r.isRank() ? number(r.overall) : QString();
    case mainwindow::historycol::Source:
      return history::sourceText(r.source);
    // Every column not named above falls here, which makes it the device column.
    default:
      return history::deviceText(r.device);
  }
}

// Reads the records in place: a keyword may have thousands of them.
class RecordModel : public QAbstractTableModel {
 public:
  // The model is flat: a valid parent has no rows or columns.
  RecordModel(const QVector<history::RankRecord>& records, const QStringList& competitors,
              QObject* parent)
      : QAbstractTableModel(parent), records_(records), competitors_(competitors) {}
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : int(records_.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : int(kHeaders.size() + competitors_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // Only display text is served; edit, tooltip and other roles return an empty value.
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return cell(records_[index.row()], index.column(), competitors_);
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole || o != Qt::Horizontal) return {};
    // The first headers are the fixed ones; past them, section minus the fixed count indexes the
    // competitor list.
    return section < kHeaders.size() ? kHeaders.value(section)
                                     : competitors_.value(section - int(kHeaders.size()));
  }

 private:
  const QVector<history::RankRecord> records_;  // shared, not copied
  const QStringList competitors_;
};

// A line broken into more runs than this is drawn as dots only.
constexpr int kMostRuns = 200;

// Enough for a target on two engines and five competitors.
const QList<QColor> kEngineColours{QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                   QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd),
                                   QColor(0xff, 0x7f, 0x0e), QColor(0x8c, 0x56, 0x4b),
                                   QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};

}  // namespace

HistoryDialog::HistoryDialog(const QString& keyword, const QString& target,
                             QVector<history::RankRecord> records, QWidget* parent)
    : QDialog(parent), keyword_(keyword), target_(target), records_(std::move(records)) {
  setObjectName(QStringLiteral("HistoryDialog"));
  setWindowTitle(QStringLiteral("排名历史 - ") + keyword);
  // Stable sort, newest first: records with equal times keep their given order, records_.first()
  // is the newest and records_.last() the oldest, which buildChart's fallback range relies on.
  std::stable_sort(
      records_.begin(), records_.end(),
      [](const history::RankRecord& a, const history::RankRecord& b) { return a.time > b.time; });
  // First-seen order over the sorted records, so a site that appears in newer records gets an
  // earlier column; each site is listed once.
  for (const history::RankRecord& r : records_)
    for (const history::SiteRank& c : r.competitors)
      if (!competitors_.contains(c.site)) competitors_ << c.site;
  auto* layout = new QVBoxLayout(this);
  caption_ =
      named(new QLabel(QStringLiteral("关键词：%1  目标网址：%2").arg(keyword, target), this),
            "lhistorycaption");
  caption_->setTextFormat(Qt::PlainText);
  layout->addWidget(caption_);

  // Early return: everything below stays null, and setGroup, setEvidenceSource, showEvidence,
  // seriesPointCount and lineNames check for that.
  if (records_.isEmpty()) {
    lhistoryempty = named(new QLabel(QStringLiteral("暂无排名记录"), this), "lhistoryempty");
    lhistoryempty->setTextFormat(Qt::PlainText);
    lhistoryempty->setAlignment(Qt::AlignCenter);
    layout->addWidget(lhistoryempty, 1);
    resize(360, 160);
    return;
  }

  lhistoryscale = named(new QComboBox(this), "lhistoryscale");
  lhistoryscale->addItems({QStringLiteral("按页码"), QStringLiteral("按总排名")});
  auto* scaleRow = new QHBoxLayout;
  scaleRow->addWidget(new QLabel(QStringLiteral("纵轴："), this));
  scaleRow->addWidget(lhistoryscale);
  scaleRow->addStretch();
  layout->addLayout(scaleRow);
  auto* split = new QSplitter(Qt::Vertical, this);
  lhistorychart = named(new QChartView(split), "lhistorychart");
  lhistorychart->setRenderHint(QPainter::Antialiasing);
  lhistorychart->setMinimumHeight(260);
  buildChart();
  lhistorygrid = named(new QTableView(split), "lhistorygrid");
  // The model is built once from the records and competitors; setGroup does not touch it, because
  // the group appears only in the caption, chart title and CSV rows.
  lhistorygrid->setModel(new RecordModel(records_, competitors_, lhistorygrid));
  lhistorygrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lhistorygrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  lhistorygrid->verticalHeader()->setVisible(false);
  lhistorygrid->verticalHeader()->setDefaultSectionSize(lhistorygrid->fontMetrics().height() + 6);
  lhistorygrid->horizontalHeader()->setStretchLastSection(true);
  lhistorygrid->setColumnWidth(mainwindow::historycol::Time, 150);
  split->addWidget(lhistorychart);
  split->addWidget(lhistorygrid);
  split->setSizes({330, 200});
  layout->addWidget(split, 1);

  lhistoryexport = named(new QPushButton(QStringLiteral("导出CSV"), this), "lhistoryexport");
  lhistoryevidence =
      named(new QPushButton(QStringLiteral("为什么是这个排名"), this), "lhistoryevidence");
  // Stays disabled until setEvidenceSource supplies a source and some record has evidence.
  lhistoryevidence->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(lhistoryevidence);
  buttons->addWidget(lhistoryexport);
  layout->addLayout(buttons);
  connect(lhistoryexport, &QPushButton::clicked, this, [this] {
    history::exportCsv(tableRows(), QStringLiteral("排名历史-%1.csv").arg(keyword_));
  });
  connect(lhistoryevidence, &QPushButton::clicked, this, [this] { showEvidence(); });
  // Switching between page and overall rank rebuilds the whole chart.
  connect(lhistoryscale, &QComboBox::currentIndexChanged, this, [this] { buildChart(); });
  resize(760, 620);
}

void HistoryDialog::setGroup(const QString& group) {
  group_ = group;
  caption_->setText(QStringLiteral("关键词：%1  目标网址：%2").arg(keyword_, target_) +
                    (group.isEmpty() ? QString() : QStringLiteral("  分组：") + group));
  // The chart title includes the group, so it is rebuilt; without records there is no chart.
  if (lhistorychart) buildChart();
}

void HistoryDialog::setEvidenceSource(EvidenceSource source) {
  evidence_ = std::move(source);
  if (!lhistoryevidence) return;
  // The button stays disabled when the source is empty or no record was saved with a page.
  lhistoryevidence->setEnabled(
      evidence_ && std::any_of(records_.begin(), records_.end(),
                               [](const history::RankRecord& r) { return r.hasEvidence; }));
}

EvidenceView* HistoryDialog::showEvidence() {
  const history::RankRecord* chosen = nullptr;
  const QModelIndexList rows =
      lhistorygrid ? lhistorygrid->selectionModel()->selectedRows() : QModelIndexList();
  if (!rows.isEmpty()) {
    // The table has no sorting or proxy, so the view's row equals the index into records_.
    chosen = &records_[rows.first().row()];
  } else {
    // Without a selection, the newest record with evidence is used, since records_ is newest
    // first.
    for (const history::RankRecord& r : records_) {
      if (r.hasEvidence) {
        chosen = &r;
        break;
      }
    }
  }
  // A selected record saved without a page, a missing source or a source that returns nothing all
  // end in the message below.
  const auto page = chosen && chosen->hasEvidence && evidence_
                        ? evidence_(chosen->id)
                        : std::optional<history::EvidencePage>();
  if (!page) {
    common::dialogs::showMessage(QStringLiteral("这次检查没有保存结果页面"));
    return nullptr;
  }
  auto* view = new EvidenceView(keyword_, this);
  // Parented to the dialog but deleted on close, so several views can be open at once and each
  // frees itself.
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->show();
  view->showPage(*page, chosen->engine, target_, chosen->device);
  return view;
}

int HistoryDialog::pageTickInterval(int deepestPage) {
  // At most about six labels, on round steps.
  for (const int step : {1, 2, 5, 10, 20, 25, 50})
    if (deepestPage / step <= 6) return step;
  return 100;
}

void HistoryDialog::buildChart() {
  // The index check is false while the combo box does not exist yet, and then the page scale is
  // used.
  const bool overall = lhistoryscale && lhistoryscale->currentIndex() == 1;
  const history::ChartData chartData = history::buildChart(
      records_, overall ? history::ChartScale::Overall : history::ChartScale::Page);
  auto* chart = new QChart;
  chart->setTitle(
      (overall ? QStringLiteral("总排名（第1名在上）") : QStringLiteral("排名页码（第1页在上）")) +
      (group_.isEmpty() ? QString() : QStringLiteral("　分组：") + group_));
  auto* x = new QDateTimeAxis;
  x->setFormat(QStringLiteral("yyyy-MM-dd"));
  x->setTitleText(QStringLiteral("日期"));
  auto* y = new QValueAxis;
  // Reversed so that rank 1 is at the top.
  y->setReverse(true);
  y->setLabelFormat(QStringLiteral("%d"));
  // Half a unit of margin on each side keeps points at 1 and at the deepest page off the plot's
  // edges.
  y->setRange(0.5, chartData.deepestPage + 0.5);
  y->setTickType(QValueAxis::TicksDynamic);
  // Anchored at 1, ticks fall on 1, 1 + step and so on; with step 2 on 1, 3, 5.
  y->setTickAnchor(1);
  y->setTickInterval(pageTickInterval(chartData.deepestPage));
  // A short chart leaves each label less height than a line: Qt would shorten every label to
  // "…". A page number is short enough to stand whole.
  y->setTruncateLabels(false);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  // When the chart data gives no dates, the range falls back to the oldest and newest records.
  QDateTime first = chartData.first.isValid() ? chartData.first : records_.last().time;
  QDateTime last = chartData.last.isValid() ? chartData.last : records_.first().time;
  // A single moment would give the date axis no span, so it is widened by a day each way.
  if (first == last) {
    first = first.addDays(-1);
    last = last.addDays(1);
  }
  x->setRange(first.toLocalTime(), last.toLocalTime());

  // Dots on every point help a short history; on thousands they only cost painting time.
  int points = 0;
  for (const history::EngineLine& line : chartData.lines) points += line.pointCount();
  // The limit counts points across all lines together, not per engine.
  const bool dotted = points <= 400;
  for (int i = 0; i < chartData.lines.size(); ++i) {
    const history::EngineLine& line = chartData.lines[i];
    // Colours repeat after the eighth line.
    const QColor colour = kEngineColours[i % kEngineColours.size()];
    // A lone rank between two gaps has no line to show it: it gets a dot.
    auto* dots = new QScatterSeries;
    dots->setColor(colour);
    dots->setBorderColor(colour);
    dots->setMarkerSize(dotted ? 7 : 4);
    bool named = false;
    // Only the first series attached for an engine gets its name and legend entry; its other
    // series hide their markers, so the legend shows one entry per engine.
    auto attach = [&](QXYSeries* s) {
      chart->addSeries(s);
      s->attachAxis(x);
      s->attachAxis(y);
      if (named) {
        for (QLegendMarker* m : chart->legend()->markers(s)) m->setVisible(false);
      } else {
        s->setName(line.engine);
        named = true;
      }
    };
    // A history broken into hundreds of runs would need as many line series (slow to build
    // and to paint): it is shown as dots alone.
    const bool dotsOnly = line.runs.size() > kMostRuns;
    for (const auto& run : line.runs) {
      // A run of one point cannot draw a line, so it joins the engine's shared dot series.
      if (run.size() == 1 || dotsOnly) {
        for (const QPointF& p : run) dots->append(p);
        continue;
      }
      auto* s = new QLineSeries;
      s->setColor(colour);
      s->setPointsVisible(dotted);
      s->replace(QList<QPointF>(run.begin(), run.end()));
      attach(s);
    }
    // An empty dot series is never added, so no chart owns it and it is deleted here.
    if (dots->count() > 0) {
      attach(dots);
    } else {
      delete dots;
    }
  }
  // The view gives up the chart it showed without deleting it.
  QChart* shown = lhistorychart->chart();
  lhistorychart->setChart(chart);
  delete shown;
}

// Counts points across all line and dot series of the shown chart.
int HistoryDialog::seriesPointCount() const {
  int n = 0;
  if (!lhistorychart) return 0;
  for (QAbstractSeries* s : lhistorychart->chart()->series())
    if (auto* xy = qobject_cast<QXYSeries*>(s)) n += xy->count();
  return n;
}

QVector<QStringList> HistoryDialog::tableRows() const {
  QVector<QStringList> rows;
  // One extra slot for the header row.
  rows.reserve(records_.size() + 1);
  // Three leading columns (keyword, target, group), then the fixed headers, then one per
  // competitor; each data row follows the same order.
  rows.append(
      QStringList{QStringLiteral("关键词"), QStringLiteral("目标网址"), QStringLiteral("分组")} +
      kHeaders + competitors_);
  const int columns = int(kHeaders.size() + competitors_.size());
  for (const history::RankRecord& r : records_) {
    QStringList row{r.keyword, r.target, group_};
    // The CSV uses the ISO time format so spreadsheets read a date and time.
    for (int c = 0; c < columns; ++c) row << cell(r, c, competitors_, kCsvTime);
    rows.append(row);
  }
  return rows;
}

QStringList HistoryDialog::lineNames() const {
  QStringList names;
  if (!lhistorychart) return names;
  for (QAbstractSeries* s : lhistorychart->chart()->series())
    if (!s->name().isEmpty()) names << s->name();
  return names;
}
