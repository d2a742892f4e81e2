#include "common/Wait.h"

#include <QCoreApplication>
#include <QThread>

#include "common/Fiber.h"

namespace common::wait {
namespace {

thread_local int depth_ = 0;  // per thread: waits on workers do not count

struct Nested {
  Nested() { ++depth_; }
  ~Nested() { --depth_; }
  Nested(const Nested&) = delete;
  Nested& operator=(const Nested&) = delete;
};

}  // namespace

int depth() {
  return depth_;
}

const char* toString(Result r) {
  switch (r) {
    case Result::Done:
      return "Done";
    case Result::Stopped:
      return "Stopped";
    case Result::TimedOut:
      return "TimedOut";
  }
  return "?";
}

void yield() {
  const Nested nested;
  // In a fiber, the others and the event loop take their turn.
  if (Fiber* fiber = Fiber::current()) {
    fiber->resumeSoon();
    Fiber::suspend();
    return;
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Loop::finish() {
  finished_ = true;
  if (fiber_) fiber_->resumeSoon();
  loop_.quit();
}

void Loop::wake() {
  woken_ = true;
  if (fiber_) fiber_->resumeSoon();
  loop_.quit();
}

Result Loop::run(StopFlag* stop, int boundMs, const std::function<bool()>& predicate, int pollMs) {
  const Nested nested;
  QElapsedTimer clock;
  clock.start();
  Result result = Result::Done;
  // Returns true when the wait is over (and sets result).
  auto check = [&]() -> bool {
    if (finished_) {
      result = Result::Done;
      return true;
    }
    if (stop && stop->isSet()) {
      result = Result::Stopped;
      return true;
    }
    if (predicate && predicate()) {
      result = Result::Done;
      return true;
    }
    if (finished_) {
      result = Result::Done;
      return true;
    }  // the predicate may have yielded
    if (boundMs >= 0 && clock.elapsed() >= boundMs) {
      result = Result::TimedOut;
      return true;
    }
    return false;
  };
  if (check()) return result;
  if (Fiber* fiber = Fiber::current()) return runInFiber(fiber, check, pollMs, result);

  QTimer poll;
  poll.setTimerType(Qt::PreciseTimer);
  poll.setInterval(qMax(1, pollMs));
  bool over = false;
  QObject::connect(&poll, &QTimer::timeout, &loop_, [&] {
    woken_ = false;
    if (!over && check()) {
      over = true;
      loop_.quit();
    }
  });
  poll.start();
  while (!over) {
    // A wake-up that came while the predicate ran (outside exec) is answered before sleeping.
    if (woken_) {
      woken_ = false;
      if (check()) break;
      continue;
    }
    // -1: the application has been asked to quit, and every nested loop now returns at once.
    // Waiting on would spin until the bound; the wait ends as stopped instead.
    if (loop_.exec(QEventLoop::AllEvents) == -1) {
      result = finished_ ? Result::Done : Result::Stopped;
      break;
    }
    // exec() returned: through finish(), wake(), the poll, or a quit from elsewhere; re-check.
    woken_ = false;
    if (!over && check()) over = true;
  }
  poll.stop();
  return result;
}

Result Loop::runInFiber(Fiber* fiber, const std::function<bool()>& check, int pollMs,
                        Result& result) {
  // No event loop of its own: the fiber gives its turn back, and the thread's loop resumes it on
  // a wake-up, on finish() or at the next poll.
  fiber_ = fiber;
  QTimer poll;
  poll.setTimerType(Qt::PreciseTimer);
  poll.setInterval(qMax(1, pollMs));
  QObject::connect(&poll, &QTimer::timeout, &context_, [fiber] { fiber->resumeSoon(); });
  poll.start();
  for (;;) {
    Fiber::suspend();
    woken_ = false;
    if (check()) break;
    if (QCoreApplication::closingDown()) {
      result = Result::Stopped;
      break;
    }
  }
  fiber_ = nullptr;
  return result;
}

Result until(const std::function<bool()>& predicate, StopFlag& stop, int boundMs, int pollMs) {
  Loop loop;
  return loop.run(&stop, boundMs, predicate, pollMs);
}

Result until(const std::function<bool()>& predicate, int boundMs, int pollMs) {
  Loop loop;
  return loop.run(nullptr, boundMs, predicate, pollMs);
}

Result forMs(int ms, StopFlag& stop) {
  Loop loop;
  Result r = loop.run(&stop, ms, {}, qMin(kPollMs, qMax(1, ms)));
  return r == Result::TimedOut ? Result::Done : r;
}

Result forMs(int ms) {
  StopFlag never;
  return forMs(ms, never);
}

Result pause(int ms, StopFlag& stop) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) return forMs(ms, stop);
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    if (stop.isSet()) return Result::Stopped;
    const qint64 left = ms - clock.elapsed();
    if (left <= 0) return Result::Done;
    QThread::msleep(qMin<qint64>(left, 10));
  }
}

}  // namespace common::wait
