#pragma once

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVector>

#include "history/RankRecord.h"

// Where a keyword's competitors stand, from the results pages walked for it, which page to walk
// next, and their ranks once the walk is over. A competitor's rank is the first page it stands
// on within pages 1 to N (competitor_pages, or the list's end before it): it counts only once
// every page before it was shown without it, so it never depends on which other sites are
// tracked or which pages the target's own search happened to show. One not seen is "not within
// pages 1–N" once every page from 1 to N was shown. A page within 1..N that could not be checked
// ends the walk; the competitors it would have decided get no verdict.
class CompetitorWalk {
 public:
  CompetitorWalk() = default;
  CompetitorWalk(QStringList sites, int firstPages);

  bool isEmpty() const { return sites_.isEmpty(); }
  const QStringList& sites() const { return sites_; }

  // A results page was shown: each site's place on it (one per site, in order; 0 when not on
  // it), its organic entries, and whether the list ends with it.
  void pageShown(int page, const QList<int>& places, int entries, bool listEnds);
  // A page that could not be checked, or whose entries could not be read.
  void pageUnchecked(int page);

  // The next page to walk for the competitors (from page 1 up), 0 when no page is needed.
  int nextPage() const;
  // One rank per competitor that has a verdict, in the order of the sites; with its place on
  // the page and overall.
  QVector<history::SiteRank> ranks() const;

 private:
  int lastNeeded() const;         // N, or the list's last page when it ends before
  int firstUnshown() const;       // the first page from 1 not shown yet
  int firstSeen(int site) const;  // the first page within 1..N it was seen on; 0: none
  bool settled(int site) const;

  QStringList sites_;
  int firstPages_ = 0;
  QHash<int, QList<int>> places_;  // page shown -> each site's place on it
  QHash<int, int> entries_;        // page shown -> its organic entries
  bool failed_ = false;            // a page within 1..N could not be checked
  int listEnd_ = 0;                // 0: not known
};
