#pragma once

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QVector>

#include "history/RankRecord.h"

namespace history {

// One engine's line: runs of consecutive ranks. A "not found" ends a run, so the chart shows a
// gap there; a check that could not be made is left out and neither draws nor breaks a line.
// x is the time in milliseconds since the epoch, y the page.
struct EngineLine {
  QString engine;
  QVector<QVector<QPointF>> runs;
  int pointCount() const;
};

struct ChartData {
  QVector<EngineLine> lines;  // in the order the engines first appear
  QDateTime first, last;      // span of the records drawn or gapped (invalid when none)
  int deepestPage = 1;        // the largest page drawn
  bool isEmpty() const { return lines.isEmpty(); }
};

// Records in any order; they are taken oldest first.
ChartData buildChart(QVector<RankRecord> records);

}  // namespace history
