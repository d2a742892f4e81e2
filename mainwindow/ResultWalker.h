#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "common/StopFlag.h"

namespace browser {
class Browser;
}

// The walker's answer for one results page: the page asked (the target is there), kNotFound
// (not there, a next page follows) or kListEnded (not there, the list ends here). Callers
// separate found from not found at kFoundThreshold. kNoAnswer: no results page was shown (the
// load failed, Chromium showed its error page, or the bound ran out), so nothing may be concluded.
namespace walker {

inline constexpr int kNotFound = 0;
inline constexpr int kListEnded = 1000;
inline constexpr int kFoundThreshold = 900;
inline constexpr int kNoAnswer = -2;

// ">下一页", ">下一頁" or ">Suivant" in the page's HTML.
bool OffersNextPage(const QString& html);
// The verdict on a results page that is not a block page.
int JudgeResultHtml(const QString& html, int page, const QStringList& matchStrings);

// Signature of a page check, so that callers can be driven by any checker.
using PageChecker = std::function<int(int page, const QString& keyword, const QString& target,
                                      const QString& base)>;

}  // namespace walker

// Loads a results page into the keyword tab's browser (Web0) and answers whether it links to
// the target. Waits (yielding) until the new page has loaded and its body shows the engine's
// text, at most pageBoundMs; a page that never comes, Chromium's error page or an address that
// cannot be loaded gives kNoAnswer. The stop flag ends the wait, and then whatever page is shown
// is judged (the callers discard that verdict).
class ResultWalker {
 public:
  static constexpr int kPageBoundMs = 30000;

  ResultWalker(browser::Browser& web0, StopFlag& stop);

  int CheckResultPage(int page, const QString& keyword, const QString& target, const QString& base);

  // Runs when the block page appears, before the same page is asked again; by default the
  // "wrong" box. The block page stays in view behind it, so the user sees why.
  void setBlockHandler(std::function<void()> handler) { blockHandler_ = std::move(handler); }

  void setPageBound(int ms) { pageBoundMs_ = ms; }

  walker::PageChecker checker() {
    return [this](int p, const QString& k, const QString& t, const QString& b) {
      return CheckResultPage(p, k, t, b);
    };
  }

 private:
  browser::Browser& web0_;
  StopFlag& stop_;
  std::function<void()> blockHandler_;
  int pageBoundMs_ = kPageBoundMs;
};
