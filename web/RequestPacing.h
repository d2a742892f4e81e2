#pragma once

#include <QElapsedTimer>
#include <functional>

#include "common/ClientSettings.h"
#include "common/StopFlag.h"
#include "common/Wait.h"

namespace web {

// An optional pause between two requests to the engines, to stay within an engine's limits and
// meet fewer verification pages: none (both bounds 0, the default), a fixed pause (equal bounds)
// or a random one within the bounds. The pause counts from the end of the previous request, so
// a request after a long idle time goes at once. The stop flag and quitting end it at once.
class RequestPacing {
 public:
  static constexpr int kMaxPauseMs = ClientSettings::kMaxPaceMs;

  // Bounds in milliseconds, kept within [0, kMaxPauseMs]; a maximum below the minimum is the
  // minimum.
  void setRange(int minMs, int maxMs);
  int minMs() const { return minMs_; }
  int maxMs() const { return maxMs_; }
  // Draws a pause within [low, high] (tests fix it).
  void setDraw(std::function<int(int low, int high)> draw) { draw_ = std::move(draw); }

  // Before a request: waits out the rest of the pause since the previous one ended.
  common::wait::Result before(StopFlag& stop);
  // After a request (answered or not).
  void after() { sinceLast_.start(); }

  // Pauses waited (some time was left to wait) since the start.
  int pausesTaken() const { return pauses_; }

 private:
  int minMs_ = 0;
  int maxMs_ = 0;
  std::function<int(int, int)> draw_;
  QElapsedTimer sinceLast_;
  int pauses_ = 0;
};

}  // namespace web
