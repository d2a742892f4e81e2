#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "common/StopFlag.h"

// Runs the searches of a pass side by side, one lane per engine: each lane takes its keywords one
// after the other, and the lanes take turns on this thread at their waits (each lane runs in a
// common::Fiber, so a lane waiting on its page never holds up another). Whatever a lane finds is
// handed to the writer on the caller's own stack, one at a time, in the order the searches end:
// the lanes share nothing but what the writer touches.
//
// A stop ends every lane at its next wait (within one poll); what was found but not yet written is
// dropped. An exception a search throws ends the pass too (the other lanes are stopped) and goes on
// to the caller once every lane has ended.
namespace mainwindow::lanes {

struct Lane {
  QString name;     // shown in the progress: "百度"
  QList<int> jobs;  // the caller's keywords, in the order this lane asks them
};

enum class End { Done, Stopped, WriteFailed };

// "百度 40/100 · 谷歌 35/100 · 搜狗 52/100"
QString progressText(const QList<Lane>& lanes, const QList<int>& done);

// The lanes grouped by key, in the order each key first comes.
QList<Lane> groupByKey(const QList<QString>& keys, const QList<QString>& names);

struct Runner {
  StopFlag& stop;
  // In the lane's fiber: the search of one keyword, kept by the caller for the write; false when
  // the stop flag ended it.
  std::function<bool(int lane, int job)> search;
  // On the caller's stack: writes what job's search found; false ends the pass.
  std::function<bool(int job)> write;
  // On the caller's stack, after a lane's last keyword (its page may go).
  std::function<void(int lane)> laneEnded;
  std::function<void(const QString& progress)> progress;

  End run(const QList<Lane>& lanes);
};

}  // namespace mainwindow::lanes
