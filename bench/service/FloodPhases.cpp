#include "bench/service/FloodPhases.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "bench/service/RawHttp.h"
#include "bench/support/Figures.h"

namespace floodbench {
namespace {

constexpr int kBootstrapBoundMs = 20000;  // the client's own bound on the bootstrap
constexpr int kTrafficCap = 400;          // requests of one traffic thread per phase

QByteArray get(const QByteArray& target, const QByteArray& host = "127.0.0.1") {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

QList<QByteArray> oversizedRequests() {
  return {get("/seo/many?n=20000000"), get("/web?query=x&page=2147483647", "www.sogou.localhost"),
          get("/s?wd=x&pn=99999999999999999999", "www.baidu.localhost"),
          get("/seo/custom?b=" + QByteArray(60 * 1024, 'a')),
          get("/seo/custom?b=" + QByteArray(70 * 1024, 'a'))};
}

QList<QByteArray> malformedRequests() {
  const QByteArray post = "POST /geturl/dataurl.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
  return {post + "Content-Length: abc\r\n\r\nabc",
          post + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc",
          post + "Content-Length: 99999999999999999999999\r\n\r\nabc",
          post + "Content-Length: -5\r\n\r\n",
          post + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
          "GET / HTTP/1.1\nHost: x\nConnection: close\n\n",
          "GET / HTTP/1.1\r\nHost: x\r\n folded\r\nConnection: close\r\n\r\n",
          "GET /\r\n\r\n",
          "GET / HTTP/1.1\r\nX: " + QByteArray(100 * 1024, 'x')};
}

void traffic(quint16 port, const QList<QByteArray>& requests, const std::atomic<bool>& stop,
             std::atomic<int>& sent, std::atomic<int>& answered) {
  for (int i = 0; i < kTrafficCap && !stop; ++i) {
    ++sent;
    if (exchange(port, requests[i % requests.size()], 10000).status != 0) ++answered;
  }
}

}  // namespace

QList<PhasePlan> standardPhases() {
  QList<PhasePlan> phases;
  phases.append({QStringLiteral("quiet"), 0, 0, 0, 0, false, false});
  phases.append({QStringLiteral("held answers"), 300, 50, 0, 0, false, false});
  phases.append({QStringLiteral("half-open"), 0, 0, 200, 200, false, false});
  phases.append({QStringLiteral("oversized queries"), 0, 0, 0, 0, true, false});
  phases.append({QStringLiteral("malformed heads"), 0, 0, 0, 0, false, true});
  phases.append({QStringLiteral("all at once"), 300, 50, 200, 200, true, true});
  return phases;
}

PhaseFigures runPhase(quint16 port, const PhasePlan& plan, int phaseMs) {
  PhaseFigures f;
  std::vector<int> held;
  auto hold = [&](int count, const QByteArray& bytes) {
    for (int i = 0; i < count; ++i) {
      const int fd = connectLoopback(port, 2000);
      if (fd < 0) continue;
      if (!bytes.isEmpty()) sendAll(fd, bytes, 2000);
      held.push_back(fd);
    }
  };
  hold(plan.heldSilent, get("/link/silent"));
  hold(plan.heldSlow, get("/link/slow?ms=600000"));
  hold(plan.halfOpenHeads, "GET /seo/known HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  hold(plan.silentConnects, QByteArray());
  f.floodConnections = int(held.size());

  std::atomic<bool> stop{false};
  std::atomic<int> sent{0}, answered{0};
  std::vector<std::thread> threads;
  if (plan.oversizedQueries)
    threads.emplace_back(traffic, port, oversizedRequests(), std::cref(stop), std::ref(sent),
                         std::ref(answered));
  if (plan.malformedHeads)
    threads.emplace_back(traffic, port, malformedRequests(), std::cref(stop), std::ref(sent),
                         std::ref(answered));

  std::vector<double> times;
  QElapsedTimer phase;
  phase.start();
  while (phase.elapsed() < phaseMs) {
    const qint64 begin = bench::monotonicNs();
    const Answer a = exchange(port, bootstrapRequest(), kBootstrapBoundMs);
    const double ms = bench::msSince(begin);
    ++f.bootstrapAsked;
    if (a.status == 200 && a.bodyComplete && a.bodyBytes > 10) ++f.bootstrapAnswered;
    times.push_back(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stop = true;
  for (auto& t : threads) t.join();
  for (int fd : held) closeSocket(fd);
  f.trafficSent = sent;
  f.trafficAnswered = answered;
  if (!times.empty()) f.longestMs = *std::max_element(times.begin(), times.end());
  f.medianMs = bench::median(times);
  return f;
}

}  // namespace floodbench
