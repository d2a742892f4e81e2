/*
 * Looks a host name up on a detached thread and waits for the answer within a bound and a stop
 * flag. The thread fills a shared Answer under its mutex and signals it. On the application's
 * thread the waiter runs an event loop that checks every 10 ms; elsewhere it sleeps on the
 * condition variable in 10 ms slices. If the wait ends early, the caller gets no addresses and the
 * thread finishes on its own.
 */
#include "database/HostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "common/StopFlag.h"
#include "common/Wait.h"

namespace database::hostlookup {
namespace {

// How often a wait looks at the stop flag and the answer.
constexpr int kLookEveryMs = 10;

// Held through a shared_ptr by both the lookup thread and the waiter, so it lives until whichever
// of them ends last.
struct Answer {
  std::mutex lock;
  std::condition_variable came;
  bool done = false;
  QStringList addresses;
};

bool onApplicationThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

QStringList systemResolver(const QString& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  QStringList addresses;
  // When getaddrinfo fails, found is not filled, so there is nothing to free.
  if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    // raw is worked out before the family is checked, but it is only read once the check below has
    // passed.
    const void* raw =
        a->ai_family == AF_INET6
            ? static_cast<const void*>(
                  &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr);
    if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) ||
        !::inet_ntop(a->ai_family, raw, text, sizeof text))
      continue;
    const QString address = QString::fromLatin1(text);
    // An address given twice, once per socket entry for example, keeps only its first place in the
    // order.
    if (!addresses.contains(address)) addresses << address;
  }
  ::freeaddrinfo(found);
  return addresses;
}

bool needsLookup(const QString& host) {
  if (host.isEmpty() || host.startsWith(QLatin1Char('/'))) return false;
  const QByteArray text = host.toLatin1();
  in6_addr scratch{};
  return ::inet_pton(AF_INET, text.constData(), &scratch) != 1 &&
         ::inet_pton(AF_INET6, text.constData(), &scratch) != 1;
}

QStringList resolve(const QString& host, const Resolver& resolver, StopFlag* stop, int boundMs,
                    Ended* ended) {
  // Counts sets of the flag rather than reading its state, so a set made before this call does not
  // end the wait.
  const unsigned long long stopsBefore = stop ? stop->sets() : 0;
  auto stopped = [&] { return stop && stop->sets() != stopsBefore; };
  auto answer = std::make_shared<Answer>();
  std::thread([answer, resolver, host] {
    QStringList addresses = resolver ? resolver(host) : systemResolver(host);
    const std::lock_guard<std::mutex> hold(answer->lock);
    answer->addresses = std::move(addresses);
    answer->done = true;
    answer->came.notify_all();
  }).detach();
  auto done = [&] {
    const std::lock_guard<std::mutex> hold(answer->lock);
    return answer->done;
  };

  Ended how = Ended::Done;
  if (onApplicationThread()) {
    common::wait::Loop loop;
    bool wasStopped = false;
    const common::wait::Result r = loop.run(
        nullptr, boundMs,
        [&] {
          wasStopped = stopped();
          return wasStopped || done();
        },
        kLookEveryMs);
    // wasStopped wins even when the answer came in the same check.
    if (wasStopped || r == common::wait::Result::Stopped)
      how = Ended::Stopped;
    else if (r == common::wait::Result::TimedOut)
      how = Ended::TimedOut;
  } else {
    QElapsedTimer clock;
    clock.start();
    std::unique_lock<std::mutex> hold(answer->lock);
    while (!answer->done) {
      if (stopped()) {
        how = Ended::Stopped;
        break;
      }
      // boundMs < 0 means no bound; the check runs once per 10 ms slice, so the wait can overrun
      // by up to one slice.
      if (boundMs >= 0 && clock.elapsed() >= boundMs) {
        how = Ended::TimedOut;
        break;
      }
      answer->came.wait_for(hold, std::chrono::milliseconds(kLookEveryMs));
    }
  }
  if (ended) *ended = how;
  // An early end gives the same empty list as a name with no addresses; only ended tells them
  // apart.
  if (how != Ended::Done) return {};
  const std::lock_guard<std::mutex> hold(answer->lock);
  return answer->addresses;
}

}  // namespace database::hostlookup
