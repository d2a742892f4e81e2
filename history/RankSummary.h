#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

#include "history/RankRecord.h"

namespace history {

// A keyword's best page and its latest change, from its records. Checks that could not be made
// say nothing about the rank: they are neither a best nor a step of the change.
struct RankSummary {
  enum class Change {
    Unknown,  // nothing observed yet
    Up,       // found higher than at the previous observed check, by `steps` pages
    Down,     // found lower, by `steps` pages; steps 0: no longer found within 100 pages
    New,      // found, and not found (or never checked) before
    Same,     // as before (the same page, or still not found)
  };

  int bestPage = 0;    // 0: never found
  QDateTime bestTime;  // when the best page was first seen
  Change change = Change::Unknown;
  int steps = 0;
  // The latest observed check: the page it was found on, its place there and overall; 0 when
  // not found or not known.
  int lastPage = 0;
  int place = 0;
  int overall = 0;

  // "3", or "" when never found.
  QString bestText() const;
  // "▲n", "▼n" ("▼" alone when the target left the list), "新", "–", or "" before any check.
  QString changeText() const;
  // The change as a signed number of pages (up positive) for a spreadsheet; "" when it is no
  // step (new, left the list, nothing observed).
  QString changeNumber() const;
};

// Records in any order.
RankSummary summarise(QVector<RankRecord> records);

// The summaries of one account's keywords, built from its records at once: those stored under a
// keyword's id, and an upload's recorded before the keyword had one (same keyword and target).
class RankSummaries {
 public:
  explicit RankSummaries(const QVector<RankRecord>& records);
  // From the records of the device's results pages only: a phone's rank and a desktop's are
  // two ranks, and neither is the other's best or change.
  RankSummary summaryFor(qint64 keywordId, const QString& keyword, const QString& target,
                         Device device = Device::Desktop) const;

 private:
  QHash<qint64, QVector<RankRecord>> byId_;
  QHash<QString, QVector<RankRecord>> byText_;  // keyword_id 0: keyword + "\n" + target
};

}  // namespace history
