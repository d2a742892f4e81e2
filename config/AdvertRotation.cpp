#include "config/AdvertRotation.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

#include "config/AdvertStatements.h"
#include "database/ServiceDatabase.h"

int advertPosition(int count, double x) {
  if (count <= 0) return 0;
  const int n = static_cast<int>(std::floor(count * x + 1));
  return std::clamp(n, 1, count);
}

AdvertTick RotateAdvert(ServiceDatabase& db, const std::function<double()>& draw) {
  AdvertTick tick;
  try {
    if (!db.isOpen()) db.EnsureConnected();
    if (!db.isOpen()) return tick;
    db.query(db.rsad, advertsql::selectAdverts(), false);
    tick.count = db.rsad.recordCount();
    if (tick.count > 0) {
      const double x = draw ? draw() : QRandomGenerator::global()->generateDouble();
      const int n = advertPosition(tick.count, x);
      db.rsad.moveFirst();
      for (int i = 1; i < n; ++i) db.rsad.moveNext();
      if (!db.rsad.eof()) {
        Advert ad;
        ad.id = db.rsad.text(QStringLiteral("lid"));
        ad.address = db.rsad.text(QStringLiteral("laddress"));
        ad.text = db.rsad.text(QStringLiteral("ltext"));
        tick.shown = ad;
      }
    }
    tick.ran = true;
  } catch (const DbError&) {
    tick = AdvertTick{};
  }
  return tick;
}
