#include "mainwindow/ResultWalker.h"

#include "browser/Browser.h"
#include "common/Dialogs.h"
#include "mainwindow/EngineTable.h"
#include "web/HttpGet.h"
#include "web/TargetMatch.h"

namespace walker {

bool OffersNextPage(const QString& html) {
  return html.contains(QLatin1String(">下一页")) || html.contains(QLatin1String(">下一頁")) ||
         html.contains(QLatin1String(">Suivant"));
}

bool IsBlockPage(const QString& html) {
  return html.contains(QLatin1String("/sorry/image"));
}

int JudgeResultHtml(const QString& html, int page, const QStringList& matchStrings) {
  if (web::ContainsTarget(html, matchStrings)) return page;
  if (!OffersNextPage(html)) return kListEnded;
  return kNotFound;
}

}  // namespace walker

ResultWalker::ResultWalker(browser::Browser& web0, StopFlag& stop)
    : web0_(web0), stop_(stop), blockHandler_([] { dialogs::showMessage(web::kWrong); }) {}

int ResultWalker::CheckResultPage(int page, const QString& keyword, const QString& target,
                                  const QString& base) {
  const QStringList match = web::TargetMatchStrings(target);
  const QString address = engines::ResultsAddress(base, keyword, page);
  for (;;) {
    const QUrl before = web0_.location();
    // The load wait ends on the new document even when the same address is asked again.
    bool loaded = false;
    if (!address.isEmpty()) loaded = web0_.navigateAndWait(address, stop_, wait::kNoBound);
    if (!loaded && web0_.location() == before)  // nothing was loaded: only the stop flag ends this
      web0_.waitForLocationChange(before, stop_, wait::kNoBound);
    web0_.waitForBodyText(&web::EnginePageLoaded, stop_, wait::kNoBound);
    const QString html = web0_.html();
    if (walker::IsBlockPage(html)) {
      if (blockHandler_) blockHandler_();
      if (!stop_.isSet()) continue;  // the same page again, as often as the block page comes
    }
    return walker::JudgeResultHtml(html, page, match);
  }
}
