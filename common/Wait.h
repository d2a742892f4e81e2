#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "common/StopFlag.h"

namespace common {
class Fiber;
}

// The wait helper: every long operation of the client waits through here, on the UI thread.
//
// clang-format off
//   common::wait::yield();                                    // process pending events once
//   common::wait::until(pred, stop, boundMs);                 // poll pred on a short timer (local event loop)
//   common::wait::forSignal(obj, &Obj::sig, stop, boundMs);   // local event loop until the signal fires
//   common::wait::forMs(ms, stop);                            // a responsive pause (ends early on stop)
// clang-format on
//
// A wait ends when its condition holds (Done), when the stop flag is seen set (Stopped; the flag is
// a plain bool, so the poll timer is what notices it: within one poll interval) or when the
// optional bound (milliseconds, < 0 = none) has elapsed (TimedOut). Once the application has been
// asked to quit (QCoreApplication::exit), a wait ends at once as Stopped. No busy loop: between
// polls the thread sleeps inside QEventLoop::exec(). Events keep flowing, so buttons, timers and Qt
// WebEngine work.
namespace common::wait {

enum class Result { Done, Stopped, TimedOut };

inline constexpr int kPollMs = 20;  // poll interval of every wait
inline constexpr int kNoBound = -1;

inline bool ok(Result r) {
  return r == Result::Done;
}
const char* toString(Result r);

// Processes pending events once (the message-loop yield).
void yield();

// How many waits and yields of this helper run now on this thread, one inside another: more
// than 0 while a long operation waits, so a timer that fires then knows an operation runs.
int depth();

// A local event loop that ends on finish(), on the stop flag, on the bound, or when the predicate
// (tested at once and on every poll) holds. Use it directly to wait for a callback:
//   common::wait::Loop loop; obj.call([&] { loop.finish(); }); loop.run(stop, 5000);
class Loop {
 public:
  Loop() = default;
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // Ends run() with Done (safe to call before run(): run() then returns at once).
  void finish();
  bool finished() const { return finished_; }
  // Tests the predicate again now instead of at the next poll; connect it to the signal that
  // usually answers the wait (loadFinished, urlChanged). Safe at any time, also inside the
  // predicate: a wake-up that comes while the predicate runs is not lost.
  void wake();
  // Wakes the loop whenever `sender` emits `signal`, for as long as the loop lives.
  template <typename Sender, typename Signal>
  void wakeOn(const Sender* sender, Signal signal) {
    if (sender) QObject::connect(sender, signal, &context_, [this] { wake(); });
  }

  Result run(StopFlag* stop, int boundMs = kNoBound, const std::function<bool()>& predicate = {},
             int pollMs = kPollMs);

 private:
  // Inside a fiber (common/Fiber.h) the wait gives its turn back instead of nesting an event loop.
  Result runInFiber(Fiber* fiber, const std::function<bool()>& check, int pollMs, Result& result);

  QEventLoop loop_;
  QObject context_;  // ends the wakeOn connections with the loop
  bool finished_ = false;
  bool woken_ = false;
  Fiber* fiber_ = nullptr;
};

// Polls the predicate (at once, then every pollMs) until it holds.
Result until(const std::function<bool()>& predicate, StopFlag& stop, int boundMs = kNoBound,
             int pollMs = kPollMs);
Result until(const std::function<bool()>& predicate, int boundMs, int pollMs = kPollMs);

// A responsive pause of ms milliseconds; Stopped when the flag ends it early, else Done.
Result forMs(int ms, StopFlag& stop);
Result forMs(int ms);

// A pause that serves any thread: forMs() on the application's thread (the window paints), a
// plain sleep in short slices that look at the flag elsewhere (a worker has no window to serve).
Result pause(int ms, StopFlag& stop);

// Waits until `sender` emits `signal` (or the optional predicate holds, tested on every poll).
// A sender destroyed during the wait ends it with Stopped.
template <typename Sender, typename Signal>
Result forSignal(const Sender* sender, Signal signal, StopFlag& stop, int boundMs = kNoBound,
                 const std::function<bool()>& predicate = {}) {
  Loop loop;
  QPointer<const QObject> guard(sender);
  QObject context;
  QObject::connect(sender, signal, &context, [&loop] { loop.finish(); });
  StopFlag gone;
  Result r = loop.run(&stop, boundMs, [&] {
    if (!guard) {
      gone.set();
      return true;
    }
    return predicate && predicate();
  });
  return gone.isSet() ? Result::Stopped : r;
}

}  // namespace common::wait
