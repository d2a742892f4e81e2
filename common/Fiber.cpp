#include "common/Fiber.h"

#include <sys/mman.h>
#include <ucontext.h>

#include <QtGlobal>
#include <cstdint>

namespace common {
namespace {

// Address space only: pages are committed as the body touches them. Large enough for what may run
// on a body's stack (a modal box's own event loop, a page's script answer).
constexpr std::size_t kStackBytes = 8u << 20;

thread_local Fiber* current_ = nullptr;

}  // namespace

struct Fiber::State {
  std::function<void()> body;
  ucontext_t context{};
  ucontext_t caller{};
  void* stack = nullptr;
  bool started = false;
  bool running = false;
  bool done = false;
  bool resumePending = false;
  Fiber* outer = nullptr;  // the fiber that resumed this one, if any

  static void entry(unsigned int high, unsigned int low) {
    auto* self = reinterpret_cast<Fiber*>((static_cast<std::uintptr_t>(high) << 32) |
                                          static_cast<std::uintptr_t>(low));
    State& s = *self->state_;
    s.body();
    s.done = true;
    // uc_link would drop the caller's context of the last resume: go back to it by hand.
    swapcontext(&s.context, &s.caller);
  }
};

Fiber::Fiber(std::function<void()> body) : state_(std::make_unique<State>()) {
  state_->body = std::move(body);
}

Fiber::~Fiber() {
  Q_ASSERT(!state_->started || state_->done);
  if (state_->stack) munmap(state_->stack, kStackBytes);
}

bool Fiber::done() const {
  return state_->done;
}

bool Fiber::running() const {
  return state_->running;
}

Fiber* Fiber::current() {
  return current_;
}

void Fiber::resume() {
  State& s = *state_;
  if (s.running || s.done) return;
  if (!s.started) {
    s.stack = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    Q_ASSERT(s.stack != MAP_FAILED);
    getcontext(&s.context);
    s.context.uc_stack.ss_sp = s.stack;
    s.context.uc_stack.ss_size = kStackBytes;
    s.context.uc_link = nullptr;
    const auto self = reinterpret_cast<std::uintptr_t>(this);
    makecontext(&s.context, reinterpret_cast<void (*)()>(&State::entry), 2,
                static_cast<unsigned int>(self >> 32), static_cast<unsigned int>(self));
    s.started = true;
  }
  s.running = true;
  s.outer = current_;
  current_ = this;
  swapcontext(&s.caller, &s.context);
  current_ = s.outer;
  s.running = false;
}

void Fiber::resumeSoon() {
  State& s = *state_;
  if (s.resumePending || s.done) return;
  s.resumePending = true;
  QMetaObject::invokeMethod(
      &context_,
      [this] {
        state_->resumePending = false;
        resume();
      },
      Qt::QueuedConnection);
}

void Fiber::suspend() {
  Fiber* self = current_;
  Q_ASSERT(self);
  if (!self) return;
  swapcontext(&self->state_->context, &self->state_->caller);
}

}  // namespace common
