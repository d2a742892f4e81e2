#pragma once

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QVector>

#include "history/RankRecord.h"

namespace history {

// One site's line: the keyword's target on an engine (named by the engine), or a competitor
// (named by its address). Runs of consecutive ranks: a "not found" ends a run, so the chart
// shows a gap there; a check that could not be made is left out and neither draws nor breaks a
// line. x is the time in milliseconds since the epoch, y the page.
struct EngineLine {
  QString engine;  // the engine's name, or the competitor's address
  QVector<QVector<QPointF>> runs;
  int pointCount() const;
};

struct ChartData {
  QVector<EngineLine> lines;  // in the order the sites first appear
  QDateTime first, last;      // span of the records drawn or gapped (invalid when none)
  int deepestPage = 1;        // the largest page (or place overall) drawn
  bool isEmpty() const { return lines.isEmpty(); }
};

// What the y axis counts: the results page, or the place in the whole list (a found check whose
// place overall is not known is left out like a check that could not be made).
enum class ChartScale { Page, Overall };

// Records in any order; they are taken oldest first.
ChartData buildChart(QVector<RankRecord> records, ChartScale scale = ChartScale::Page);

}  // namespace history
