#include "bench/database/Truth.h"

#include "database/ServiceDatabase.h"

namespace scalebench {

QString Truth::text() const {
  return QStringLiteral(
             "told bought %1 (%2 after unknown), told failed %3 (%4 after unknown); stored and "
             "told %5; untrue: charged but told failed %6, told bought but not stored %7, stored "
             "and never told %8")
      .arg(bought + foundBought)
      .arg(foundBought)
      .arg(failed + foundNotStored)
      .arg(foundNotStored)
      .arg(storedTold)
      .arg(toldFailedCharged)
      .arg(toldBoughtNotStored)
      .arg(unreported);
}

Truth judge(const Tellings& told, const QSet<QString>& stored) {
  Truth t;
  for (auto it = told.cbegin(); it != told.cend(); ++it) {
    const bool isStored = stored.contains(it.key());
    switch (it.value()) {
      case Told::Bought:
      case Told::FoundBought:
        (it.value() == Told::Bought ? t.bought : t.foundBought)++;
        if (isStored)
          ++t.storedTold;
        else
          ++t.toldBoughtNotStored;
        break;
      case Told::Failed:
      case Told::FoundNotStored:
        (it.value() == Told::Failed ? t.failed : t.foundNotStored)++;
        if (isStored) ++t.toldFailedCharged;
        break;
      case Told::Unknown:
        if (isStored) ++t.unreported;
        break;
    }
  }
  for (const QString& id : stored)
    if (!told.contains(id)) ++t.unreported;
  return t;
}

QSet<QString> storedPurchases(const QString& adminAdo) {
  QSet<QString> ids;
  StopFlag stop;
  ServiceDatabase db(stop);
  db.open(adminAdo);
  db.query(db.rsmain,
           Statement(QStringLiteral("select ltxid from lrecord where ltxid is not null")), false);
  for (db.rsmain.moveFirst(); !db.rsmain.eof(); db.rsmain.moveNext())
    ids.insert(db.rsmain.text(QStringLiteral("ltxid")));
  db.rsmain.close();
  return ids;
}

}  // namespace scalebench
