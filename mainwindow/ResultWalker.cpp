#include "mainwindow/ResultWalker.h"

#include "browser/Browser.h"
#include "common/Dialogs.h"
#include "mainwindow/EngineTable.h"
#include "web/HttpGet.h"
#include "web/TargetMatch.h"

namespace walker {

namespace {
// A link tag's end followed by the engine's next-page caption.
const QStringList& nextPageMarkers() {
  static const QStringList markers{QStringLiteral(">下一页"), QStringLiteral(">下一頁"),
                                   QStringLiteral(">Suivant")};
  return markers;
}
// What web::IsBlockPage looks for in the HTML.
const QString kBlockMarker = QStringLiteral("/sorry/image");

int Judge(bool found, bool nextPage, int page) {
  if (found) return page;
  return nextPage ? kNotFound : kListEnded;
}

}  // namespace

bool OffersNextPage(const QString& html) {
  for (const QString& m : nextPageMarkers())
    if (html.contains(m)) return true;
  return false;
}

int JudgeResultHtml(const QString& html, int page, const QStringList& matchStrings) {
  return Judge(web::ContainsTarget(html, matchStrings), OffersNextPage(html), page);
}

}  // namespace walker

ResultWalker::ResultWalker(browser::Browser& web0, StopFlag& stop)
    : web0_(web0), stop_(stop), blockHandler_([] { dialogs::showMessage(web::kWrong); }) {}

int ResultWalker::CheckResultPage(int page, const QString& keyword, const QString& target,
                                  const QString& base) {
  const QStringList match = web::TargetMatchStrings(target);
  const QString address = engines::ResultsAddress(base, keyword, page);
  // The page is read where it is: the facade answers whether the new document shows the engine's
  // text and is a real page, and which of the texts the verdict needs its HTML contains (the same
  // case-sensitive substring tests as on the HTML text itself), so the HTML never has to be
  // copied out of the page.
  browser::PageTest test;
  test.bodyTexts = web::EnginePageTexts();
  test.needles << walker::kBlockMarker;
  test.needles << walker::nextPageMarkers();
  const int firstMatch = int(test.needles.size());
  for (const QString& m : match)
    if (!m.isEmpty()) test.needles << m;
  for (;;) {
    // An unknown engine or an address the browser refuses (not http or https) loads nothing.
    const browser::PageAnswer answer = web0_.navigateAndWaitFor(address, test, stop_, pageBoundMs_);
    if (!answer.navigated) return walker::kNoAnswer;
    if (stop_.isSet()) return walker::kNoAnswer;  // the callers discard a stopped check
    if (answer.waited != wait::Result::Done || !answer.shown) {
      web0_.stopLoading();
      return walker::kNoAnswer;
    }
    if (answer.found.size() != test.needles.size()) return walker::kNoAnswer;
    if (answer.htmlEmpty) return walker::kNoAnswer;  // an empty document
    auto has = [&](int needle) { return answer.found.value(needle); };
    if (has(0)) {  // the block page
      if (blockHandler_) blockHandler_();
      if (!stop_.isSet()) continue;  // the same page again, as often as the block page comes
      return walker::kNoAnswer;
    }
    bool next = false, found = false;
    for (int i = 1; i < firstMatch; ++i) next = next || has(i);
    for (int i = firstMatch; i < test.needles.size(); ++i) found = found || has(i);
    return walker::Judge(found, next, page);
  }
}
