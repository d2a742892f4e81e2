#pragma once

#include <QString>
#include <functional>
#include <optional>

class ServiceDatabase;

// The advertisement line: one kind-1 advertisement of table lad, chosen at random on each tick.
struct Advert {
  QString id;       // lid
  QString text;     // ltext
  QString address;  // laddress
};

struct AdvertTick {
  bool ran = false;             // false: no connection, or the read failed (the labels stay)
  int count = 0;                // kind-1 advertisements
  std::optional<Advert> shown;  // the one drawn (none when count is 0)
};

// The 1-based position for a draw x in [0, 1): uniform over 1 … count.
int advertPosition(int count, double x);

// One tick on rsad. Connects when the connection is closed; never touches the stop flag itself
// (a stop request must survive the tick), since the tick runs between the steps of a long
// operation. Errors end the tick silently.
// draw gives x in [0, 1); by default the global generator.
AdvertTick RotateAdvert(ServiceDatabase& db, const std::function<double()>& draw = {});
