#include "history/ChartSeries.h"

#include <algorithm>

namespace history {

int EngineLine::pointCount() const {
  int n = 0;
  for (const auto& run : runs) n += run.size();
  return n;
}

ChartData buildChart(QVector<RankRecord> records, ChartScale scale) {
  std::stable_sort(records.begin(), records.end(),
                   [](const RankRecord& a, const RankRecord& b) { return a.time < b.time; });
  ChartData chart;
  // Whether the line's last run is open (the previous drawn verdict was a rank).
  QVector<bool> open;
  // A point of the line `name`, or a gap (page 0).
  auto add = [&](const QString& name, const QDateTime& time, int page) {
    auto it = std::find_if(chart.lines.begin(), chart.lines.end(),
                           [&](const EngineLine& l) { return l.engine == name; });
    const int index = int(it - chart.lines.begin());
    if (it == chart.lines.end()) {
      chart.lines.append(EngineLine{name, {}});
      open.append(false);
    }
    if (page > 0) {
      EngineLine& line = chart.lines[index];
      if (!open[index]) line.runs.append(QVector<QPointF>());
      line.runs.last().append(QPointF(double(time.toMSecsSinceEpoch()), page));
      open[index] = true;
      chart.deepestPage = std::max(chart.deepestPage, page);
    } else {
      open[index] = false;
    }
  };
  const bool overall = scale == ChartScale::Overall;
  for (const RankRecord& r : records) {
    if (r.outcome == Outcome::Unchecked) continue;
    if (overall && r.isRank() && r.overall <= 0) continue;
    if (!chart.first.isValid() || r.time < chart.first) chart.first = r.time;
    if (!chart.last.isValid() || r.time > chart.last) chart.last = r.time;
    add(r.engine, r.time, r.isRank() ? (overall ? r.overall : r.page) : 0);
    for (const SiteRank& c : r.competitors) {
      if (overall && c.isRank() && c.overall <= 0) continue;
      add(c.site, r.time, overall ? c.overall : c.page);
    }
  }
  // A line that was never found has nothing to draw.
  chart.lines.erase(std::remove_if(chart.lines.begin(), chart.lines.end(),
                                   [](const EngineLine& l) { return l.runs.isEmpty(); }),
                    chart.lines.end());
  return chart;
}

}  // namespace history
