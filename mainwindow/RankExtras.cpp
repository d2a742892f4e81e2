/*
 * Holds one keyword's evidence page and competitor walk. Each keyword goes through the calls in
 * order: beginKeyword resets both and loads the competitor list, pageChecked feeds each checked
 * page to the walk, and finishKeyword keeps the last page and then asks the pages the walk still
 * wants.
 */
#include "mainwindow/RankExtras.h"

#include "browser/Browser.h"
#include "browser/EntryMatch.h"
#include "common/ClientSettings.h"
#include "history/HistoryStore.h"

void RankExtras::beginKeyword(const QString& account, qint64 keywordId, const QString& base,
                              history::Device device) {
  // The engine row chooses the patterns that read the pages, so a phone keyword uses the mobile
  // row of the same engine.
  row_ = device == history::Device::Mobile ? web::mobileRowOf(web::rowOfAddress(base))
                                           : web::rowOfAddress(base);
  evidence_.reset();
  const bool kept = store_ && store_->isOpen();
  // Without an open store the walk starts with no competitors, so pageChecked returns at once for
  // every page.
  walk_ = CompetitorWalk(kept ? store_->competitors(account, keywordId) : QStringList(),
                         ClientSettings::current().competitorPages());
}

void RankExtras::pageChecked(const web::PageVerdict& v) {
  if (walk_.isEmpty()) return;
  if (!v.answered()) {
    walk_.pageUnchecked(v.page);
    return;
  }
  const auto shown = browser::sitesShown(web0_, row_, walk_.sites(), stop_);
  if (!shown) {
    walk_.pageUnchecked(v.page);
    return;
  }
  walk_.pageShown(v.page, *shown, v.entries, v.kind == web::PageVerdict::Kind::ListEnded);
}

std::optional<history::EvidencePage> RankExtras::keepShownPage() {
  if (!store_ || !store_->isOpen() || ClientSettings::current().evidenceCapMib() <= 0)
    return std::nullopt;
  const auto text = browser::pageText(web0_, history::kEvidenceReadChars, stop_);
  if (!text) return std::nullopt;
  history::EvidencePage page;
  page.address = text->address;
  page.time = QDateTime::currentDateTimeUtc();
  page.html = text->html;
  page.pageChars = text->length;
  return page;
}

bool RankExtras::finishKeyword(const web::PageVerdict& last,
                               const std::function<web::PageVerdict(int)>& check) {
  if (!last.answered()) return !stop_.isSet();  // no verdict: nothing kept, nothing walked on
  // Set only after an answered verdict; since beginKeyword reset it, an unanswered keyword keeps
  // no page.
  evidence_ = keepShownPage();
  // Bounded by the first N pages; each page by the walker's own bound and the stop flag.
  for (int page = walk_.nextPage(); page > 0 && !stop_.isSet(); page = walk_.nextPage())
    pageChecked(check(page));
  return !stop_.isSet();
}
