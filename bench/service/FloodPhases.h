#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The flood's phases against a running seo-service on loopback. Each phase opens its held
// connections, then for a fixed time asks the bootstrap one request after another (each bounded
// by the client's 20 s) while the phase's own traffic goes on, then closes everything it opened.
namespace floodbench {

struct PhasePlan {
  QString name;
  int heldSilent = 0;      // GET /link/silent, kept open
  int heldSlow = 0;        // GET /link/slow?ms=600000, kept open
  int halfOpenHeads = 0;   // part of a request head, then nothing
  int silentConnects = 0;  // connected, nothing sent
  bool oversizedQueries = false;
  bool malformedHeads = false;
};

struct PhaseFigures {
  int floodConnections = 0;  // connections the phase held open
  int trafficSent = 0;       // requests of the phase's traffic that expect an answer
  int trafficAnswered = 0;
  int bootstrapAsked = 0;
  int bootstrapAnswered = 0;  // 200 with connection data, within the bound
  double longestMs = 0;
  double medianMs = 0;
};

QList<PhasePlan> standardPhases();
PhaseFigures runPhase(quint16 port, const PhasePlan& plan, int phaseMs);

}  // namespace floodbench
