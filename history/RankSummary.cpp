/*
 * Builds a keyword's best page and latest change from its records. RankSummaries groups records by
 * keyword id, or by keyword and target when the id is 0. summaryFor joins both groups for one
 * device, and summarise drops unchecked records, orders the rest by time and compares the last
 * two.
 */
#include "history/RankSummary.h"

#include <algorithm>

namespace history {

namespace {
QString textKey(const QString& keyword, const QString& target) {
  // The newline separator keeps different keyword/target splits of the same characters apart.
  return keyword + QLatin1Char('\n') + target;
}
}  // namespace

QString RankSummary::bestText() const {
  return bestPage > 0 ? QString::number(bestPage) : QString();
}

QString RankSummary::changeText() const {
  switch (change) {
    case Change::Up:
      return QStringLiteral("▲%1").arg(steps);
    case Change::Down:
      // Steps 0 means the target left the list, which is shown as the arrow alone.
      return steps > 0 ? QStringLiteral("▼%1").arg(steps) : QStringLiteral("▼");
    case Change::New:
      return QStringLiteral("新");
    case Change::Same:
      return QStringLiteral("–");
    case Change::Unknown:
      break;
  }
  return QString();
}

QString RankSummary::changeNumber() const {
  switch (change) {
    case Change::Up:
      return QString::number(steps);
    case Change::Down:
      return steps > 0 ? QString::number(-steps) : QString();
    case Change::Same:
      return QStringLiteral("0");
    case Change::New:
    case Change::Unknown:
      break;
  }
  return QString();
}

RankSummary summarise(QVector<RankRecord> records) {
  records.erase(std::remove_if(records.begin(), records.end(),
                               [](const RankRecord& r) { return r.outcome == Outcome::Unchecked; }),
                records.end());
  // A stable sort, so records with equal times keep their input order and the later-listed one
  // counts as last.
  std::stable_sort(records.begin(), records.end(),
                   [](const RankRecord& a, const RankRecord& b) { return a.time < b.time; });
  RankSummary s;
  for (const RankRecord& r : records) {
    // The strict < keeps the earliest time of the best page: pages 4, 2, 2 keep the second
    // record's time.
    if (r.isRank() && (s.bestPage == 0 || r.page < s.bestPage)) {
      s.bestPage = r.page;
      s.bestTime = r.time;
    }
  }
  if (records.isEmpty()) return s;
  const RankRecord& last = records.last();
  if (last.isRank()) {
    s.lastPage = last.page;
    s.place = last.place;
    s.overall = last.overall;
  }
  // Only the previous observed check counts: not found, then page 5, then page 3 gives Up by 2.
  const RankRecord* before = records.size() >= 2 ? &records[records.size() - 2] : nullptr;
  const bool wasRanked = before && before->isRank();
  if (last.isRank()) {
    if (!wasRanked) {
      s.change = RankSummary::Change::New;
    } else if (last.page == before->page) {
      s.change = RankSummary::Change::Same;
    } else {
      s.change = last.page < before->page ? RankSummary::Change::Up : RankSummary::Change::Down;
      s.steps = std::abs(last.page - before->page);
    }
  } else {
    // Not found now: Down if it was found before, otherwise Same, which also covers a single
    // record.
    s.change = wasRanked ? RankSummary::Change::Down : RankSummary::Change::Same;
  }
  return s;
}

RankSummaries::RankSummaries(const QVector<RankRecord>& records) {
  for (const RankRecord& r : records) {
    if (r.keywordId != 0)
      byId_[r.keywordId].append(r);
    else
      byText_[textKey(r.keyword, r.target)].append(r);
  }
}

RankSummary RankSummaries::summaryFor(qint64 keywordId, const QString& keyword,
                                      const QString& target, Device device) const {
  // Records stored with id 0 live only in byText_, so an id of 0 finds nothing in byId_.
  QVector<RankRecord> records = byId_.value(keywordId) + byText_.value(textKey(keyword, target));
  records.erase(std::remove_if(records.begin(), records.end(),
                               [device](const RankRecord& r) { return r.device != device; }),
                records.end());
  return summarise(std::move(records));
}

}  // namespace history
