#include "mainwindow/ResultWalker.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "browser/Browser.h"
#include "common/widgets/Dialogs.h"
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

QString jsArray(const QStringList& texts) {
  return QString::fromUtf8(
      QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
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
  // The page is read where it is: one script answers whether the new document is there, shows the
  // engine's text and is a real page, and which of the texts the verdict needs its HTML contains
  // (the same case-sensitive substring tests as on the HTML text itself), so the HTML never has
  // to be copied out of the page.
  QStringList needles{walker::kBlockMarker};
  needles << walker::nextPageMarkers();
  const int firstMatch = int(needles.size());
  for (const QString& m : match)
    if (!m.isEmpty()) needles << m;
  for (;;) {
    // The document shown now is marked, so that the wait ends only on a new one: this holds
    // when the same address is asked twice in a row, and a late signal of the previous load
    // cannot end it early.
    const quint64 stamp = ++documentStamp_;
    web0_.evaluate(QStringLiteral("window.__seoWalker = %1; true").arg(stamp), stop_);
    // ['old'] while the marked document is shown; else [state, shown, ...] with state 'engine' once
    // the new body shows the engine's text: for a shown engine page [html is empty, then one flag
    // per needle]; before that 'other' with [loading of the document complete].
    const QString probeJs =
        QStringLiteral(
            "(function (needles) { if (window.__seoWalker === %1) return ['old'];"
            " var shown = %2, done = document.readyState === 'complete';"
            " if (!document.body) return ['other', shown, done];"
            " var t = String(document.body.innerText).toLowerCase();"
            " if (!(t.indexOf('google ') >= 0 || t.indexOf('baidu ') >= 0 ||"
            " t.indexOf('sogou.') >= 0)) return ['other', shown, done];"
            " if (!shown) return ['engine', false];"
            " var h = %3; var out = ['engine', true, h === ''];"
            " for (var i = 0; i < needles.length; i++) out.push(h.indexOf(needles[i]) >= 0);"
            " return out; })(%4)")
            .arg(stamp)
            .arg(browser::Browser::pageShownJs(), browser::Browser::htmlJs(),
                 walker::jsArray(needles));
    // An unknown engine or an address the browser refuses (not http or https) loads nothing.
    if (address.isEmpty() || !web0_.navigate(address)) return walker::kNoAnswer;
    QVariantList answer;
    const wait::Result waited = web0_.waitOnPage(
        [&] {
          const auto v = web0_.evaluate(probeJs, stop_);
          if (!v) return false;
          const QVariantList reply = v->toList();
          const QString state = reply.value(0).toString();
          if (state == QLatin1String("engine")) {
            answer = reply;
            return true;
          }
          if (state != QLatin1String("other")) return false;  // the old document, or no reply
          // Chromium's error page names the host, so it may carry an engine's text too; the
          // facade's test decides whether a real page is shown. While the new document is still
          // being parsed it may lack a body: only a finished load without a page is no answer.
          // The document's own state says so: the facade's loading flag may still read false
          // when the previous load's end arrives after this load began.
          return !web0_.isLoading() && reply.value(2).toBool() && !reply.value(1).toBool();
        },
        stop_, pageBoundMs_);
    if (stop_.isSet()) return walker::kNoAnswer;  // the callers discard a stopped check
    const bool shown = answer.value(1).toBool();
    if (waited != wait::Result::Done || !shown) {
      web0_.stopLoading();
      return walker::kNoAnswer;
    }
    if (answer.size() != 3 + needles.size()) return walker::kNoAnswer;
    if (answer.value(2).toBool()) return walker::kNoAnswer;  // an empty document
    auto has = [&](int needle) { return answer.value(3 + needle).toBool(); };
    if (has(0)) {  // the block page
      if (blockHandler_) blockHandler_();
      if (!stop_.isSet()) continue;  // the same page again, as often as the block page comes
      return walker::kNoAnswer;
    }
    bool next = false, found = false;
    for (int i = 1; i < firstMatch; ++i) next = next || has(i);
    for (int i = firstMatch; i < needles.size(); ++i) found = found || has(i);
    return walker::Judge(found, next, page);
  }
}
