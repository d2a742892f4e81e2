#pragma once

#include <QDate>
#include <QString>
#include <optional>

#include "database/CommitFate.h"

class ServiceDatabase;

namespace exchange {

// The day's credit of the user's activated keywords, once per day and machine address or code:
// the day's row and the chances are written in one transaction. A commit whose answer is lost is
// found out before the user is told anything; one that cannot be found out yet is kept and looked
// up first at the next credit (or start), so that a credit is never given twice nor told wrongly.
class DailyCredit {
 public:
  explicit DailyCredit(ServiceDatabase& db) : db_(db) {}

  // Gives the day's credit for the machine's address and the user's code; the message for the
  // user (empty: nothing to say, as after a stop).
  QString give(const QString& address, const QString& code);
  // Looks up a credit whose outcome is still unknown; what the user is told of it (empty when
  // none is kept or it is still unknown).
  QString settleEarlier();
  bool hasUnknown() const { return unknown_.has_value(); }

 private:
  // A credit whose COMMIT went out and whose answer did not come.
  struct Unknown {
    QString serverTransaction;
    QString address;
    QString code;
    int chances = 0;
    QDate day;
  };
  database::commitfate::Fate lookUp(const Unknown& credit);

  ServiceDatabase& db_;
  std::optional<Unknown> unknown_;
};

}  // namespace exchange
