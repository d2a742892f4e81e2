#pragma once

#include <QList>
#include <QSet>
#include <QStringList>
#include <QVector>

#include "history/RankRecord.h"

// Where a keyword's competitors were seen on the results pages walked for it, which page to walk
// next for those not seen yet, and their ranks once the walk is over. A competitor seen counts
// with the first page it was seen on among those walked; one not seen is "not within pages
// 1–N" only when every page from 1 to N (or to the list's end) was shown. A page that could not
// be checked gives no verdict for the competitors it would have decided, and the walk for them
// ends there.
class CompetitorWalk {
 public:
  CompetitorWalk() = default;
  CompetitorWalk(QStringList sites, int firstPages);

  bool isEmpty() const { return sites_.isEmpty(); }
  const QStringList& sites() const { return sites_; }

  // A results page was shown: which sites it shows (one answer per site, in order), and whether
  // the list ends with it.
  void pageShown(int page, const QList<bool>& shown, bool listEnds);
  // A page that could not be checked, or whose entries could not be read.
  void pageUnchecked(int page);

  // The next page to walk for the competitors (from page 1 up), 0 when no page is needed.
  int nextPage() const;
  // One rank per competitor that has a verdict, in the order of the sites.
  QVector<history::SiteRank> ranks() const;

 private:
  int lastNeeded() const;  // N, or the list's last page when it ends before
  bool allSeen() const;

  QStringList sites_;
  int firstPages_ = 0;
  QVector<int> seenOn_;  // per site: the first page seen on, 0 when not seen
  QSet<int> shown_;
  bool failed_ = false;  // a page within 1..N could not be checked
  int listEnd_ = 0;      // 0: not known
};
