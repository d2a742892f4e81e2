#include "mainwindow/ResultWalker.h"

#include "browser/Browser.h"
#include "common/Dialogs.h"
#include "mainwindow/EngineTable.h"
#include "web/HttpGet.h"
#include "web/TargetMatch.h"

namespace walker {

bool OffersNextPage(const QString& html) {
  return html.contains(QStringLiteral(">下一页")) || html.contains(QStringLiteral(">下一頁")) ||
         html.contains(QLatin1String(">Suivant"));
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
    // The document shown now is marked, so that the wait ends only on a new one: this holds
    // when the same address is asked twice in a row, and a late signal of the previous load
    // cannot end it early.
    const quint64 stamp = ++documentStamp_;
    web0_.evaluate(QStringLiteral("window.__seoWalker = %1; true").arg(stamp), stop_);
    const QString loadedJs =
        QStringLiteral(
            "(function () { if (window.__seoWalker === %1 || !document.body) return false;"
            " var t = String(document.body.innerText).toLowerCase();"
            " return t.indexOf('google ') >= 0 || t.indexOf('baidu ') >= 0 || t.indexOf('sogou.') "
            ">= 0; })()")
            .arg(stamp);
    const bool started = !address.isEmpty() && web0_.navigate(address);
    if (started) {
      // Woken by the load's end rather than the next poll; a late signal of an earlier load only
      // hands over to the script wait below, which requires the new document.
      // A page whose load never ends is taken once its body shows the engine's text.
      wait::forSignal(&web0_, &browser::Browser::loadFinished, stop_, wait::kNoBound, [&] {
        const auto v = web0_.evaluate(loadedJs, stop_);
        return v && v->toBool();
      });
    } else {
      web0_.waitForLocationChange(before, stop_, wait::kNoBound);  // only the stop flag ends it
    }
    // The new page's body shows the engine's own text (one script call per poll).
    web0_.waitForScript(loadedJs, stop_, wait::kNoBound);
    const QString html = web0_.html();
    // Stopped: judge what is shown, without the box or a retry.
    if (web::IsBlockPage(html) && !stop_.isSet()) {
      if (blockHandler_) blockHandler_();
      if (!stop_.isSet()) continue;  // the same page again, as often as the block page comes
    }
    return walker::JudgeResultHtml(html, page, match);
  }
}
