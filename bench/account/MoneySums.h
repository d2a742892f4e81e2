#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The money of a purchase benchmark database, read before and after the purchases, and the check
// that what left the buyers' balances is exactly the promoters' commission plus what the service
// keeps, purchase by purchase.
namespace purchasebench {

struct MoneySums {
  double balances = 0;       // sum of lmoneynow
  double lowestBalance = 0;  // min of lmoneynow
  double lowestBuyer = 0;    // min and max of lmoneynow over recruited accounts (the buyers)
  double highestBuyer = 0;
  double open = 0;      // sum of lmoneyfrom (commission not yet withdrawn)
  double earned = 0;    // sum of lmoneyfromall (commission ever earned)
  qint64 records = 0;   // rows of lrecord
  double recorded = 0;  // sum of lrecord.lmoney (purchase totals)
  qint64 paidDays = 0;  // days the keywords' paid periods run beyond today
};

// Read through the client's own database layer. Throws DbError.
MoneySums readSums(const QString& ado, const QDate& today);

struct MoneyCheck {
  double debited = 0;    // balances before − after
  double credited = 0;   // commission earned after − before
  double kept = 0;       // debited − credited
  QStringList failures;  // empty: balanced
};

// bought purchases of total each, commission per purchase, daysEach added to the paid period.
MoneyCheck checkSums(const MoneySums& before, const MoneySums& after, int bought, double total,
                     double commission, int daysEach);

}  // namespace purchasebench
