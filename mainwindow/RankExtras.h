#pragma once

#include <QString>
#include <QVector>
#include <functional>
#include <optional>

#include "common/StopFlag.h"
#include "history/Evidence.h"
#include "history/KeywordTags.h"
#include "mainwindow/CompetitorWalk.h"
#include "web/Engines.h"
#include "web/PageVerdict.h"

namespace browser {
class Browser;
}
namespace history {
class HistoryStore;
}

// What a keyword's check keeps beside its verdict, read from the browser that shows the results
// pages (Web0): the page the verdict was drawn from, and where the keyword's competitors stood on
// the pages walked, walking on to the first N pages (competitor_pages) for those not seen.
// Nothing is kept without an open rank history.
class RankExtras {
 public:
  RankExtras(browser::Browser& web0, StopFlag& stop) : web0_(web0), stop_(stop) {}
  void setStore(history::HistoryStore* store) { store_ = store; }

  // A keyword's search starts on base (its engine), on the device's results pages: a phone's
  // pages are read by the engine's mobile patterns, for the competitors as for the verdict.
  void beginKeyword(const QString& account, qint64 keywordId, const QString& base,
                    history::Device device = history::Device::Desktop);
  // A page of its search was checked; the browser still shows it.
  void pageChecked(const web::PageVerdict& verdict);
  // The search ended on `last`, still shown: keeps that page when it gave the verdict, then walks
  // on through check for the competitors not seen yet. False when the stop flag ended it.
  bool finishKeyword(const web::PageVerdict& last,
                     const std::function<web::PageVerdict(int page)>& check);

  // The results page shown now, to be kept with its verdict; nothing without an open history,
  // with evidence_cap_mib 0, or when the page cannot be read.
  std::optional<history::EvidencePage> keepShownPage();

  QVector<history::SiteRank> competitorRanks() const { return walk_.ranks(); }
  const std::optional<history::EvidencePage>& evidence() const { return evidence_; }

 private:
  browser::Browser& web0_;
  StopFlag& stop_;
  history::HistoryStore* store_ = nullptr;
  web::EngineRow row_;
  CompetitorWalk walk_;
  std::optional<history::EvidencePage> evidence_;
};
