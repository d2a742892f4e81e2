#include "history/ChartSeries.h"

#include <algorithm>

namespace history {

int EngineLine::pointCount() const {
  int n = 0;
  for (const auto& run : runs) n += run.size();
  return n;
}

ChartData buildChart(QVector<RankRecord> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const RankRecord& a, const RankRecord& b) { return a.time < b.time; });
  ChartData chart;
  // Whether the engine's last run is open (the previous drawn verdict was a rank).
  QVector<bool> open;
  for (const RankRecord& r : records) {
    if (r.outcome == Outcome::Unchecked) continue;
    auto it = std::find_if(chart.lines.begin(), chart.lines.end(),
                           [&](const EngineLine& l) { return l.engine == r.engine; });
    int index = int(it - chart.lines.begin());
    if (it == chart.lines.end()) {
      chart.lines.append(EngineLine{r.engine, {}});
      open.append(false);
    }
    if (!chart.first.isValid() || r.time < chart.first) chart.first = r.time;
    if (!chart.last.isValid() || r.time > chart.last) chart.last = r.time;
    if (r.isRank()) {
      EngineLine& line = chart.lines[index];
      if (!open[index]) line.runs.append(QVector<QPointF>());
      line.runs.last().append(QPointF(double(r.time.toMSecsSinceEpoch()), r.page));
      open[index] = true;
      chart.deepestPage = std::max(chart.deepestPage, r.page);
    } else {
      open[index] = false;
    }
  }
  // An engine that was never found has nothing to draw.
  chart.lines.erase(std::remove_if(chart.lines.begin(), chart.lines.end(),
                                   [](const EngineLine& l) { return l.runs.isEmpty(); }),
                    chart.lines.end());
  return chart;
}

}  // namespace history
