#pragma once

#include <QString>
#include <QUrl>
#include <functional>

#include "browser/Bounds.h"
#include "common/StopFlag.h"
#include "history/KeywordTags.h"
#include "web/PageVerdict.h"
#include "web/RequestPacing.h"

namespace browser {
class Browser;
}

namespace mainwindow::walker {

// Signature of a page check, so that callers can be driven by any checker.
using PageChecker = std::function<web::PageVerdict(int page, const QString& keyword,
                                                   const QString& target, const QString& base)>;

}  // namespace mainwindow::walker

// Loads a results page into the keyword tab's browser (Web0) and answers whether it links to
// the target: found, not found (a next page follows or the list ends here), or could not check
// (no page, a verification page, a page that is not this keyword's results page, the bound
// reached or the stop flag), with the address asked.
class ResultWalker {
 public:
  static constexpr int kPageBoundMs = browser::kResultsPageBoundMs;

  ResultWalker(browser::Browser& web0, StopFlag& stop);

  web::PageVerdict CheckResultPage(int page, const QString& keyword, const QString& target,
                                   const QString& base);

  // Runs when a verification page appears; by default the "wrong" box. The page stays in view
  // behind it, so the user sees why.
  void setBlockHandler(std::function<void()> handler) { blockHandler_ = std::move(handler); }
  // Shows the verification page (its address) to the user; true when the user cleared it and
  // asks for the same page again, false for "skip" or the stop flag. Without one, the page is
  // asked once more by itself, and then the keyword could not be checked.
  using Verifier = std::function<bool(const QUrl& shown)>;
  void setVerifier(Verifier verifier) { verifier_ = std::move(verifier); }

  void setPageBound(int ms) { pageBoundMs_ = ms; }
  // The device the next pages are asked for: a phone's pages are the engine's mobile results
  // pages, asked as a phone and read by the engine's mobile entry patterns. Web0 asks as that
  // device until the next switch (the user's own clicks in it too).
  void setDevice(history::Device device);
  // The pause between two results pages asked (client.ini's pace_min_ms / pace_max_ms).
  web::RequestPacing& pacing() { return pacing_; }

  mainwindow::walker::PageChecker checker() {
    return [this](int p, const QString& k, const QString& t, const QString& b) {
      return CheckResultPage(p, k, t, b);
    };
  }

 private:
  browser::Browser& web0_;
  StopFlag& stop_;
  std::function<void()> blockHandler_;
  Verifier verifier_;
  int pageBoundMs_ = kPageBoundMs;
  history::Device device_ = history::Device::Desktop;
  web::RequestPacing pacing_;
};
