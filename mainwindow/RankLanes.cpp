/*
 * Runs each lane's jobs in its own fiber and writes their results on the caller's stack. A lane's
 * search queues the job and wakes the loop. The loop's predicate drains the queue through write,
 * one job at a time, and reports each lane whose fiber is done. The first exception from a search
 * or a write is kept, the stop flag is set, and the exception is rethrown once every lane has
 * ended.
 */
#include "mainwindow/RankLanes.h"

#include <QVector>
#include <algorithm>
#include <exception>
#include <memory>

#include "common/Fiber.h"
#include "common/Wait.h"

namespace mainwindow::lanes {

QString progressText(const QList<Lane>& lanes, const QList<int>& done) {
  QStringList parts;
  for (int i = 0; i < lanes.size(); ++i)
    parts << QStringLiteral("%1 %2/%3")
                 .arg(lanes[i].name)
                 .arg(done.value(i))
                 .arg(lanes[i].jobs.size());
  return parts.join(QStringLiteral(" · "));
}

QList<Lane> groupByKey(const QList<QString>& keys, const QList<QString>& names) {
  QList<Lane> lanes;
  QStringList seen;
  for (int job = 0; job < keys.size(); ++job) {
    // Example: keys A, B, A with names x, y, z give two lanes: x with jobs 0 and 2, and y with job
    // 1. A lane takes the name of its first job.
    int lane = seen.indexOf(keys[job]);
    if (lane < 0) {
      lane = int(seen.size());
      seen << keys[job];
      lanes.append({names.value(job), {}});
    }
    lanes[lane].jobs << job;
  }
  return lanes;
}

End Runner::run(const QList<Lane>& lanes) {
  QList<int> queue;  // searches ended, not yet written
  QList<int> done(lanes.size(), 0);
  std::exception_ptr thrown;
  common::wait::Loop loop;
  std::vector<std::unique_ptr<common::Fiber>> fibers;
  for (int l = 0; l < lanes.size(); ++l) {
    // Everything is captured by reference, which holds because run drives every fiber to its end
    // before it returns.
    fibers.push_back(std::make_unique<common::Fiber>([&, l] {
      try {
        for (const int job : lanes[l].jobs) {
          if (stop.isSet() || !search(l, job)) return;
          // A job is queued only after its search succeeded; a search that returns false ends this
          // lane without queuing it.
          queue << job;
          loop.wake();
        }
      } catch (...) {
        if (!thrown) thrown = std::current_exception();
        stop.set();
      }
      loop.wake();
    }));
  }
  QVector<bool> ended(lanes.size(), false);
  End end = End::Done;
  bool writing = false;
  // The writer: on this stack, never inside itself (a statement's own wait lets the lanes on).
  auto drain = [&] {
    if (writing) return;
    writing = true;
    // A failed write ends the draining, and a job taken after the stop is dropped; in both cases
    // the jobs still queued are never written.
    while (!queue.isEmpty() && end == End::Done) {
      const int job = queue.takeFirst();
      if (stop.isSet()) break;
      try {
        if (!write(job)) end = End::WriteFailed;
      } catch (...) {
        if (!thrown) thrown = std::current_exception();
        end = End::WriteFailed;
      }
      if (end != End::Done) {
        stop.set();  // the other lanes end at their next wait
        break;
      }
      for (int l = 0; l < lanes.size(); ++l)
        if (lanes[l].jobs.contains(job)) ++done[l];
      if (progress) progress(progressText(lanes, done));
    }
    writing = false;
  };
  auto allEnded = [&] {
    for (std::size_t l = 0; l < fibers.size(); ++l) {
      // laneEnded is called once per lane, the first time its fiber is seen done.
      if (!fibers[l]->done() || ended[int(l)]) continue;
      ended[int(l)] = true;
      if (laneEnded) laneEnded(int(l));
    }
    return std::all_of(ended.begin(), ended.end(), [](bool e) { return e; });
  };
  if (progress) progress(progressText(lanes, done));
  for (auto& fiber : fibers) fiber->resumeSoon();
  const common::wait::Result waited = loop.run(nullptr, common::wait::kNoBound, [&] {
    drain();
    // The loop ends when all lanes are done and no write runs, and either the queue is empty or a
    // failure or stop means its rest is dropped.
    return allEnded() && !writing && (queue.isEmpty() || end != End::Done || stop.isSet());
  });
  if (waited != common::wait::Result::Done) {
    // The application quits: every lane is driven to its end here (their waits end at once).
    stop.set();
    // Resuming again and again lets each fiber meet the stop and return.
    while (!allEnded())
      for (auto& fiber : fibers) fiber->resume();
  }
  if (thrown) std::rethrow_exception(thrown);
  if (end != End::Done) return end;
  return stop.isSet() ? End::Stopped : End::Done;
}

}  // namespace mainwindow::lanes
