#include "bench/database/ScaleChecks.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "account/KeywordPurchase.h"
#include "account/MoneyText.h"

namespace scalebench {

double percentile(std::vector<float>& v, double p) {
  if (v.empty()) return 0;
  const size_t k = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  std::nth_element(v.begin(), v.begin() + k, v.end());
  return v[k];
}

QString moneyCheck(const MoneyAndDays& before, const MoneyAndDays& after, qint64 purchases) {
  const double commission = *account::moneytext::commission(kPrice);
  const double debited = before.balances - after.balances;
  const double credited = after.earned - before.earned;
  const double recorded = after.recorded - before.recorded;
  const qint64 days = after.paidDays - before.paidDays;
  const double kept = debited - credited;
  QStringList wrong;
  if (std::abs(debited - purchases * kPrice) > 0.005)
    wrong << QStringLiteral("debited %1, bought %2").arg(debited).arg(purchases * kPrice);
  if (std::abs(credited - purchases * commission) > 0.005)
    wrong << QStringLiteral("commission %1").arg(credited);
  if (std::abs(recorded - debited) > 0.005) wrong << QStringLiteral("records %1").arg(recorded);
  if (days != purchases * account::purchase::kDaysPerMonth)
    wrong << QStringLiteral("days %1 for %2 months").arg(days).arg(purchases);
  return QStringLiteral("debits %1 = commissions %2 + kept %3; days %4 = %5 × 35: %6")
      .arg(debited, 0, 'f', 0)
      .arg(credited, 0, 'f', 0)
      .arg(kept, 0, 'f', 0)
      .arg(days)
      .arg(purchases)
      .arg(wrong.isEmpty() ? QStringLiteral("balanced")
                           : QStringLiteral("NOT BALANCED (") + wrong.join(QStringLiteral("; ")) +
                                 QStringLiteral(")"));
}

}  // namespace scalebench
