#include "history/DemoHistory.h"

#include <QTimeZone>
#include <algorithm>

namespace history {

QVector<RankRecord> demoHistory(const QString& account, const QVector<DemoKeyword>& keywords,
                                const QDate& today, int days) {
  QVector<RankRecord> out;
  for (int k = 0; k < keywords.size(); ++k) {
    const DemoKeyword& kw = keywords[k];
    const int now = std::max(1, kw.page);
    const int start = now + 6 + 2 * k;  // deeper a month ago
    for (int d = 0; d < days; ++d) {
      RankRecord r;
      const QDate day = today.addDays(d - days);
      r.time = QDateTime(day, QTime(9, 15 + k * 7), QTimeZone::systemTimeZone()).toUTC();
      r.account = account;
      r.keywordId = kw.id;
      r.keyword = kw.keyword;
      r.target = kw.target;
      r.engine = kw.engine;
      // A steady climb with a small wobble, reaching today's page on the last day.
      const double share = days > 1 ? double(d) / (days - 1) : 1.0;
      const int wobble = (d * 7 + k * 3) % 5 == 0 ? 1 : 0;
      r.page = std::max(1, int(start + (now - start) * share + 0.5) + (d + 1 < days ? wobble : 0));
      r.outcome = Outcome::Found;
      if (d == days / 3 + k) r.outcome = Outcome::NotFound;   // dropped out for a day
      if (d == days / 2 + k) r.outcome = Outcome::Unchecked;  // the engine did not answer
      if (r.outcome != Outcome::Found) r.page = 0;
      out.append(r);
    }
  }
  return out;
}

}  // namespace history
