/*
 * Follows the competitors of one keyword across results pages. pageShown records each site's place
 * on a page and the page's entry count, and pageUnchecked can end the walk. lastNeeded caps pages
 * at N or at the list's end. nextPage asks for the lowest page not yet shown until every site is
 * settled. ranks gives each settled site its page, its place and its overall position.
 */
#include "mainwindow/CompetitorWalk.h"

CompetitorWalk::CompetitorWalk(QStringList sites, int firstPages)
    : sites_(std::move(sites)), firstPages_(firstPages) {}

void CompetitorWalk::pageShown(int page, const QList<int>& places, int entries, bool listEnds) {
  places_.insert(page, places);
  entries_.insert(page, entries);
  // The earliest page known to end the list is the one kept.
  if (listEnds && (listEnd_ == 0 || page < listEnd_)) listEnd_ = page;
}

void CompetitorWalk::pageUnchecked(int page) {
  if (page >= 1 && page <= lastNeeded()) failed_ = true;
}

int CompetitorWalk::lastNeeded() const {
  return listEnd_ > 0 ? qMin(listEnd_, firstPages_) : firstPages_;
}

int CompetitorWalk::firstUnshown() const {
  int page = 1;
  while (places_.contains(page)) ++page;
  return page;
}

int CompetitorWalk::firstSeen(int site) const {
  for (int page = 1; page <= lastNeeded(); ++page)
    if (places_.value(page).value(site) > 0) return page;
  return 0;
}

bool CompetitorWalk::settled(int site) const {
  const int seen = firstSeen(site);
  // Settled when seen on a page that has nothing unshown before it, or when every needed page has
  // been shown.
  return (seen > 0 && seen < firstUnshown()) || firstUnshown() > lastNeeded();
}

int CompetitorWalk::nextPage() const {
  if (sites_.isEmpty() || failed_) return 0;
  bool all = true;
  for (int i = 0; i < sites_.size() && all; ++i) all = settled(i);
  if (all) return 0;
  const int page = firstUnshown();
  return page <= lastNeeded() ? page : 0;
}

QVector<history::SiteRank> CompetitorWalk::ranks() const {
  QVector<history::SiteRank> out;
  const int unshown = firstUnshown();
  for (int i = 0; i < sites_.size(); ++i) {
    const int seen = firstSeen(i);
    if (seen > 0 && seen < unshown) {
      const int place = places_.value(seen).value(i);
      int before = 0;
      // Overall position is the entries of all earlier pages plus the place: pages of 10 and 10
      // entries, then place 4 on page 3, gives 24.
      for (int page = 1; page < seen; ++page) before += entries_.value(page);
      out.append(history::SiteRank{sites_[i], seen, 0, place, before + place});
    } else if (unshown > lastNeeded()) {
      out.append(history::SiteRank{sites_[i], 0, lastNeeded(), 0, 0});
    }
  }
  return out;
}
