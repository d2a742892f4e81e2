#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <memory>

// A stackful coroutine on the thread that makes it: the body runs on a stack of its own until it
// calls suspend(), and goes on where it left off at the next resume(). Several long operations
// that wait on the same thread (pages loading in Qt WebEngine, which lives on the window's thread)
// can so take turns at their waits instead of nesting them: a wait nested in another ends only
// after the inner one, so nested waits would run one after the other.
//
// The waits of common/Wait.h know the fiber they run in: there a wait suspends the fiber, and its
// wake-ups, finish and poll resume it from the thread's event loop. Whoever made the fiber drives
// it to its end (a body must not be left suspended: what lives on its stack would never be
// destroyed); the stop flag is the way to end it early.
namespace common {

class Fiber {
 public:
  // Address space only: pages are committed as the body touches them. Large enough for what may
  // run on a body's stack (a modal box's own event loop, a page's script answer).
  static constexpr std::size_t kStackBytes = std::size_t{8} << 20;

  // Reserves the stack (std::bad_alloc when the address space is not there).
  explicit Fiber(std::function<void()> body);
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Runs the body until it suspends or ends, on the caller's stack's behalf: suspend() comes back
  // here. Nothing when it runs already or has ended.
  void resume();
  // Resumes it from the event loop soon (once, however often asked before it runs).
  void resumeSoon();
  bool done() const;
  bool running() const;

  // The fiber whose body runs now; null on an ordinary stack.
  static Fiber* current();
  // From inside a body: back to whoever resumed it.
  static void suspend();

 private:
  struct State;
  std::unique_ptr<State> state_;
  QObject context_;  // ends a pending resumeSoon() with the fiber
};

}  // namespace common
