#pragma once

#include <QString>
#include <vector>

#include "bench/database/ScaleDatabase.h"

// What the scale benchmarks print about a run: percentiles, and the money check (debits =
// commissions + kept; paid days = months × 35) against the purchases the clients were told of.
namespace scalebench {

// The p-quantile (0 to 1) of v, reordering it; 0 when empty.
double percentile(std::vector<float>& v, double p);

// "… balanced", or "NOT BALANCED (…)" with what does not add up.
QString moneyCheck(const MoneyAndDays& before, const MoneyAndDays& after, qint64 purchases);

}  // namespace scalebench
