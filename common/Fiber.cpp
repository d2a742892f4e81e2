#include "common/Fiber.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <QtGlobal>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define SEO_FIBER_ASAN 1
#endif

namespace common {
namespace {

thread_local Fiber* current_ = nullptr;

// AddressSanitizer is told of every change of stack (else it reports false stack errors).
struct StackSwitch {
  const void* bottom = nullptr;  // the stack switched from: where a switch back goes
  std::size_t size = 0;
};
inline void startSwitch(void** fakeStack, const void* bottom, std::size_t size) {
#ifdef SEO_FIBER_ASAN
  __sanitizer_start_switch_fiber(fakeStack, bottom, size);
#else
  Q_UNUSED(fakeStack);
  Q_UNUSED(bottom);
  Q_UNUSED(size);
#endif
}
inline void finishSwitch(void* fakeStack, StackSwitch* from) {
#ifdef SEO_FIBER_ASAN
  __sanitizer_finish_switch_fiber(fakeStack, from ? &from->bottom : nullptr,
                                  from ? &from->size : nullptr);
#else
  Q_UNUSED(fakeStack);
  Q_UNUSED(from);
#endif
}

}  // namespace

struct Fiber::State {
  std::function<void()> body;
  ucontext_t context{};
  ucontext_t caller{};
  void* mapping = nullptr;  // the guard page, then the stack
  std::size_t mappingBytes = 0;
  void* stack = nullptr;
  bool started = false;
  bool running = false;
  bool done = false;
  bool resumePending = false;
  Fiber* outer = nullptr;  // the fiber that resumed this one, if any
  StackSwitch resumer;     // the stack of whoever resumed it last

  static void entry(unsigned int high, unsigned int low) {
    auto* self = reinterpret_cast<Fiber*>((static_cast<std::uintptr_t>(high) << 32) |
                                          static_cast<std::uintptr_t>(low));
    State& s = *self->state_;
    finishSwitch(nullptr, &s.resumer);
    s.body();
    s.done = true;
    // uc_link would drop the caller's context of the last resume: go back to it by hand.
    startSwitch(nullptr, s.resumer.bottom, s.resumer.size);  // this stack ends
    swapcontext(&s.context, &s.caller);
  }
};

Fiber::Fiber(std::function<void()> body) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.body = std::move(body);
  // The stack grows down: below it an unreadable page, so a body that outgrows its stack faults
  // there instead of writing over whatever memory lies next to it.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  s.mappingBytes = Fiber::kStackBytes + page;
  s.mapping = mmap(nullptr, s.mappingBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (s.mapping == MAP_FAILED) throw std::bad_alloc();
  if (mprotect(s.mapping, page, PROT_NONE) != 0) {
    munmap(s.mapping, s.mappingBytes);
    throw std::bad_alloc();
  }
  s.stack = static_cast<char*>(s.mapping) + page;
}

Fiber::~Fiber() {
  Q_ASSERT(!state_->started || state_->done);
  munmap(state_->mapping, state_->mappingBytes);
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
    getcontext(&s.context);
    s.context.uc_stack.ss_sp = s.stack;
    s.context.uc_stack.ss_size = Fiber::kStackBytes;
    s.context.uc_link = nullptr;
    const auto self = reinterpret_cast<std::uintptr_t>(this);
    makecontext(&s.context, reinterpret_cast<void (*)()>(&State::entry), 2,
                static_cast<unsigned int>(self >> 32), static_cast<unsigned int>(self));
    s.started = true;
  }
  s.running = true;
  s.outer = current_;
  current_ = this;
  void* fakeStack = nullptr;
  startSwitch(&fakeStack, s.stack, Fiber::kStackBytes);
  swapcontext(&s.caller, &s.context);
  finishSwitch(fakeStack, nullptr);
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
  State& s = *self->state_;
  void* fakeStack = nullptr;
  startSwitch(&fakeStack, s.resumer.bottom, s.resumer.size);
  swapcontext(&s.context, &s.caller);
  finishSwitch(fakeStack, &s.resumer);
}

}  // namespace common
