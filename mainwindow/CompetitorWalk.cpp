#include "mainwindow/CompetitorWalk.h"

CompetitorWalk::CompetitorWalk(QStringList sites, int firstPages)
    : sites_(std::move(sites)), firstPages_(firstPages), seenOn_(sites_.size(), 0) {}

void CompetitorWalk::pageShown(int page, const QList<bool>& shown, bool listEnds) {
  shown_.insert(page);
  if (listEnds && (listEnd_ == 0 || page < listEnd_)) listEnd_ = page;
  for (int i = 0; i < sites_.size() && i < shown.size(); ++i)
    if (shown[i] && (seenOn_[i] == 0 || page < seenOn_[i])) seenOn_[i] = page;
}

void CompetitorWalk::pageUnchecked(int page) {
  if (page >= 1 && page <= lastNeeded()) failed_ = true;
}

int CompetitorWalk::lastNeeded() const {
  return listEnd_ > 0 ? qMin(listEnd_, firstPages_) : firstPages_;
}

bool CompetitorWalk::allSeen() const {
  for (int page : seenOn_)
    if (page == 0) return false;
  return true;
}

int CompetitorWalk::nextPage() const {
  if (sites_.isEmpty() || failed_ || allSeen()) return 0;
  for (int page = 1; page <= lastNeeded(); ++page)
    if (!shown_.contains(page)) return page;
  return 0;
}

QVector<history::SiteRank> CompetitorWalk::ranks() const {
  bool firstPagesShown = true;
  for (int page = 1; page <= lastNeeded(); ++page) firstPagesShown &= shown_.contains(page);
  QVector<history::SiteRank> out;
  for (int i = 0; i < sites_.size(); ++i) {
    if (seenOn_[i] > 0)
      out.append(history::SiteRank{sites_[i], seenOn_[i], 0});
    else if (firstPagesShown)
      out.append(history::SiteRank{sites_[i], 0, lastNeeded()});
  }
  return out;
}
