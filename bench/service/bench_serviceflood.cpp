// Reliability figures for seo-service: a bounded flood on loopback (held answers, half-open
// connections, oversized queries, malformed heads, then all at once) while the bootstrap is asked
// one request after another. Prints, per phase, how many bootstrap requests were answered and the
// longest answer time. Run:
//   build/bench/service/bench_serviceflood            # starts its own seo-service (SQLite)
//   build/bench/service/bench_serviceflood PORT [MS [PHASE]]  # floods a seo-service already
//   running
// MS is each phase's length (default 4000); PHASE runs that phase alone (its name as printed).
// The whole run stops by itself.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <thread>

#include "bench/service/FloodPhases.h"
#include "bench/service/RawHttp.h"
#include "bench/support/ServiceProcess.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  quint16 port = args.size() > 1 ? quint16(args[1].toUInt()) : 0;
  const int phaseMs = args.size() > 2 ? qBound(500, args[2].toInt(), 60000) : 4000;
  const QString only = args.value(3);

  QTemporaryDir folder;
  bench::ServiceProcess service;
  if (port == 0) {
    QString why;
    if (!folder.isValid() || !service.start(QStringLiteral("sqlite"), folder.path(), &why)) {
      std::fprintf(stderr, "bench_serviceflood: %s\n", qPrintable(why));
      return 1;
    }
    port = service.port();
    std::printf("seo-service %s on 127.0.0.1:%u\n", qPrintable(bench::ServiceProcess::binary()),
                unsigned(port));
  } else {
    std::printf("seo-service already running on 127.0.0.1:%u\n", unsigned(port));
  }
  std::printf("phases of %d ms; bootstrap requests one after another, each bounded by 20 s\n\n",
              phaseMs);
  std::printf("%-18s %7s %14s %16s %11s %10s\n", "phase", "held", "flood answered",
              "bootstrap answ.", "longest ms", "median ms");
  bool allAnswered = true;
  for (const auto& plan : floodbench::standardPhases()) {
    if (!only.isEmpty() && plan.name != only) continue;
    const auto f = floodbench::runPhase(port, plan, phaseMs);
    const QString flood = f.trafficSent > 0
                              ? QStringLiteral("%1/%2").arg(f.trafficAnswered).arg(f.trafficSent)
                              : QStringLiteral("-");
    const QString boot = QStringLiteral("%1/%2").arg(f.bootstrapAnswered).arg(f.bootstrapAsked);
    std::printf("%-18s %7d %14s %16s %11.1f %10.1f\n", qPrintable(plan.name), f.floodConnections,
                qPrintable(flood), qPrintable(boot), f.longestMs, f.medianMs);
    std::fflush(stdout);
    allAnswered = allAnswered && f.bootstrapAnswered == f.bootstrapAsked;
    // Let the service see the closed connections before the next phase.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  const auto after = floodbench::exchange(port, floodbench::bootstrapRequest(), 20000);
  std::printf("\nbootstrap answered in every phase: %s; after the flood: %s\n",
              allAnswered ? "yes" : "no", after.status == 200 ? "answering" : "NOT answering");
  return 0;
}
