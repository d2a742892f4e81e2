#include "bench/account/MoneySums.h"

#include <cmath>

#include "common/StopFlag.h"
#include "database/ServiceDatabase.h"

namespace purchasebench {
namespace {

// The column v of the first row.
QVariant first(ServiceDatabase& db, const QString& sql) {
  db.query(db.rsmain, Statement(sql), false);
  db.rsmain.moveFirst();
  const QVariant v = db.rsmain.value(QStringLiteral("v"));
  db.rsmain.close();
  return v;
}

// Money columns are decimals with two places: equal to the cent.
bool same(double a, double b) {
  return std::fabs(a - b) < 0.005;
}

}  // namespace

MoneySums readSums(const QString& ado, const QDate& today) {
  StopFlag stop;
  ServiceDatabase db(stop);
  db.open(ado);
  MoneySums s;
  s.balances = first(db, QStringLiteral("select coalesce(sum(lmoneynow),0) as v from luser_domain"))
                   .toDouble();
  s.lowestBalance =
      first(db, QStringLiteral("select coalesce(min(lmoneynow),0) as v from luser_domain"))
          .toDouble();
  const QString buyers = QStringLiteral(" as v from luser_domain where lcode_disc_from<>''");
  s.lowestBuyer =
      first(db, QStringLiteral("select coalesce(min(lmoneynow),0)") + buyers).toDouble();
  s.highestBuyer =
      first(db, QStringLiteral("select coalesce(max(lmoneynow),0)") + buyers).toDouble();
  s.open = first(db, QStringLiteral("select coalesce(sum(lmoneyfrom),0) as v from luser_domain"))
               .toDouble();
  s.earned =
      first(db, QStringLiteral("select coalesce(sum(lmoneyfromall),0) as v from luser_domain"))
          .toDouble();
  s.records = first(db, QStringLiteral("select count(*) as v from lrecord")).toLongLong();
  s.recorded =
      first(db, QStringLiteral("select coalesce(sum(lmoney),0) as v from lrecord")).toDouble();
  s.paidDays = first(db, QStringLiteral("select coalesce(sum(greatest(cast(lmemtimeend as date) - "
                                        "date '%1', 0)),0) as v from lkeyrecordsql")
                             .arg(today.toString(Qt::ISODate)))
                   .toLongLong();
  return s;
}

MoneyCheck checkSums(const MoneySums& before, const MoneySums& after, int bought, double total,
                     double commission, int daysEach) {
  MoneyCheck c;
  c.debited = before.balances - after.balances;
  c.credited = after.earned - before.earned;
  c.kept = c.debited - c.credited;
  auto expect = [&](bool ok, const QString& what) {
    if (!ok) c.failures << what;
  };
  expect(same(c.debited, bought * total), QStringLiteral("debited ≠ purchases × total"));
  expect(same(c.credited, bought * commission),
         QStringLiteral("commission earned ≠ purchases × commission"));
  expect(same(after.open - before.open, c.credited),
         QStringLiteral("open commission and earned commission moved apart"));
  expect(same(c.kept, bought * (total - commission)),
         QStringLiteral("kept by the service ≠ purchases × (total − commission)"));
  const qint64 recordsWanted = commission > 0 ? bought : 0;
  expect(after.records - before.records == recordsWanted,
         QStringLiteral("money records ≠ purchases with a commission"));
  expect(same(after.recorded - before.recorded, recordsWanted * total),
         QStringLiteral("recorded amounts ≠ purchase totals"));
  expect(after.lowestBalance >= 0, QStringLiteral("a balance went negative"));
  expect(after.paidDays - before.paidDays == qint64(bought) * daysEach,
         QStringLiteral("paid days ≠ purchases × days per month"));
  return c;
}

}  // namespace purchasebench
