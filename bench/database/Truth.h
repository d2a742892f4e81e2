#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// What the simulated users were told of their purchases, held against what the database stored:
// a purchase stored and told as failed, one told bought and not stored, and one stored whose
// user was never told (its outcome left unknown) are each an untruth the fault table counts.
namespace scalebench {

enum class Told { Bought, Failed, Unknown, FoundBought, FoundNotStored };
// By the purchase's identifier (ltxid); a later telling replaces an earlier one.
using Tellings = QHash<QString, Told>;

struct Truth {
  int bought = 0;          // told bought at once
  int failed = 0;          // told failed (not stored)
  int foundBought = 0;     // told unknown, then found stored and told so
  int foundNotStored = 0;  // told unknown, then found not stored and told so
  int storedTold = 0;      // stored purchases whose user was told so
  int toldFailedCharged = 0;
  int toldBoughtNotStored = 0;
  int unreported = 0;  // stored, the user never told (or never asked about)

  int untrue() const { return toldFailedCharged + toldBoughtNotStored + unreported; }
  QString text() const;
};

Truth judge(const Tellings& told, const QSet<QString>& stored);

// The identifiers of the purchases the database of adminAdo holds.
QSet<QString> storedPurchases(const QString& adminAdo);

}  // namespace scalebench
