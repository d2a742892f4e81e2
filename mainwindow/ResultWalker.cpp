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
    // The document shown now is marked, so that the wait ends only on a new one: this holds
    // when the same address is asked twice in a row, and a late signal of the previous load
    // cannot end it early.
    const quint64 stamp = ++documentStamp_;
    web0_.evaluate(QStringLiteral("window.__seoWalker = %1; true").arg(stamp), stop_);
    // 'old' while the marked document is shown, 'engine' once the new body shows the engine's
    // text, else 'other'.
    const QString stateJs = QStringLiteral(
                                "(function () { if (window.__seoWalker === %1) return 'old';"
                                " if (!document.body) return 'other';"
                                " var t = String(document.body.innerText).toLowerCase();"
                                " return t.indexOf('google ') >= 0 || t.indexOf('baidu ') >= 0 ||"
                                " t.indexOf('sogou.') >= 0 ? 'engine' : 'other'; })()")
                                .arg(stamp);
    // An unknown engine or an address the browser refuses (not http or https) loads nothing.
    if (address.isEmpty() || !web0_.navigate(address)) return walker::kNoAnswer;
    bool shown = false;
    const wait::Result waited = wait::until(
        [&] {
          const auto v = web0_.evaluate(stateJs, stop_);
          if (!v) return false;
          const QString state = v->toString();
          if (state == QLatin1String("old")) return false;
          // Chromium's error page names the host, so it may carry an engine's text too; the
          // facade decides whether a real page is shown. While the new document is still being
          // parsed it may lack a body: only a finished load without a page is no answer.
          if (state == QLatin1String("engine")) {
            shown = web0_.pageShown();
            return true;
          }
          if (!web0_.isLoading() && !web0_.pageShown()) return true;
          return false;
        },
        stop_, pageBoundMs_);
    if (stop_.isSet()) return walker::kNoAnswer;  // the callers discard a stopped check
    if (waited != wait::Result::Done || !shown) {
      web0_.stopLoading();
      return walker::kNoAnswer;
    }
    const QString html = web0_.html();
    if (html.isEmpty()) return walker::kNoAnswer;
    if (web::IsBlockPage(html)) {
      if (blockHandler_) blockHandler_();
      if (!stop_.isSet()) continue;  // the same page again, as often as the block page comes
      return walker::kNoAnswer;
    }
    return walker::JudgeResultHtml(html, page, match);
  }
}
