/*
 * Each pause is drawn or fixed from the bounds, then only the part not yet passed since after()
 * marked the last request's end is waited.
 */
#include "web/RequestPacing.h"

#include <QRandomGenerator>

namespace web {

void RequestPacing::setRange(int minMs, int maxMs) {
  minMs_ = qBound(0, minMs, kMaxPauseMs);
  maxMs_ = qBound(minMs_, maxMs, kMaxPauseMs);
}

common::wait::Result RequestPacing::before(StopFlag& stop) {
  // No pacing, or no request ended yet, means no wait, so the first request goes at once.
  if (maxMs_ <= 0 || !sinceLast_.isValid()) return common::wait::Result::Done;
  int pause = minMs_;
  if (maxMs_ > minMs_)
    pause = draw_ ? qBound(minMs_, draw_(minMs_, maxMs_), maxMs_)
                  : int(QRandomGenerator::global()->bounded(minMs_, maxMs_ + 1));
  const qint64 left = pause - sinceLast_.elapsed();
  if (left <= 0) return common::wait::Result::Done;
  const common::wait::Result r = common::wait::forMs(int(left), stop);
  // Counted even when the stop flag cut the wait short.
  ++pauses_;
  return r;
}

}  // namespace web
