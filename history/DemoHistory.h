#pragma once

#include <QDate>
#include <QVector>

#include "history/RankRecord.h"

namespace history {

struct DemoKeyword {
  qint64 id = 0;
  QString keyword;
  QString target;
  QString engine;
  int page = 1;  // where the keyword stands now
};

// A few weeks of daily records per keyword, ending the day before `today` at the page the
// keyword stands on now: it climbs from deeper pages, drops out of the first 100 pages once and
// has one day that could not be checked. The same input always gives the same records.
QVector<RankRecord> demoHistory(const QString& account, const QVector<DemoKeyword>& keywords,
                                const QDate& today, int days = 28);

}  // namespace history
