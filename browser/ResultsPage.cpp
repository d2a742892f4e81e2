#include "browser/ResultsPage.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "browser/Browser.h"
#include "browser/EntryMatch.h"
#include "web/TargetMatch.h"

namespace browser {

namespace {

// One read of the page: [state, onPath, verifyAt, block, verifyText, entries, pager, noResults,
// next, found, titleLinkIndex, titleLinkHref]; state is 'error' for Chromium's error page, else
// readyState. `shows` is the one rule of whether an entry shows the target (browser/EntryMatch.h).
constexpr auto kProbeJs = R"JS((function (q, shows) {
  var href = String(location.href);
  if (href.indexOf('chrome-error:') === 0 || document.getElementById('main-frame-error'))
    return ['error'];
  // Only a complete document is judged: before that the reads below would cost a layout for nothing.
  if (document.readyState !== 'complete') return [document.readyState];
  var has = function (text, list) {
    for (var i = 0; i < list.length; i++) if (list[i] && text.indexOf(list[i]) >= 0) return true;
    return false;
  };
  var host = String(location.hostname).toLowerCase(), path = String(location.pathname);
  var onPath = host === q.host && path === q.path;
  var verifyAt = has(host, q.vHosts) || has(path.toLowerCase(), q.vPaths);
  var d = document.documentElement, html = d ? String(d.outerHTML) : '';
  var block = !!q.block && html.indexOf(q.block) >= 0;
  var body = document.body ? String(document.body.innerText) : '';
  var entries = q.entry ? document.querySelectorAll(q.entry) : [];
  var pager = !!q.pager && !!document.querySelector(q.pager);
  var none = has(body, q.none);
  var verifyText = has(body.toLowerCase(), q.vTexts);
  var next = has(html, q.next);
  for (var i = 0; i < entries.length; i++) {
    var e = entries[i];
    if (shows(e, q.match, q.display)) {
      var title = e.querySelector('h3 a[href]') || e.querySelector('a[href]');
      var index = title ? Array.prototype.indexOf.call(document.all, title) : -1;
      return [document.readyState, onPath, verifyAt, block, verifyText, entries.length, pager,
              none, next, true, index, title ? String(title.href) : ''];
    }
  }
  return [document.readyState, onPath, verifyAt, block, verifyText, entries.length, pager, none,
          next, false, -1];
}))JS";

QJsonArray list(const QStringList& texts) {
  return QJsonArray::fromStringList(texts);
}

QString probeFor(const web::EngineRow& row, const QString& host, const QString& target) {
  QJsonObject q;
  q.insert(QStringLiteral("host"), host.toLower());
  q.insert(QStringLiteral("path"), row.resultsPath);
  q.insert(QStringLiteral("vHosts"), list(row.verificationHosts));
  q.insert(QStringLiteral("vPaths"), list(row.verificationPaths));
  QStringList texts;
  for (const QString& t : row.verificationTexts) texts << t.toLower();
  q.insert(QStringLiteral("vTexts"), list(texts));
  q.insert(QStringLiteral("block"), web::BlockMarker());
  q.insert(QStringLiteral("entry"), row.entrySelector);
  q.insert(QStringLiteral("display"), row.entryDisplay);
  q.insert(QStringLiteral("pager"), row.pagerSelector);
  q.insert(QStringLiteral("none"), list(row.noResults));
  q.insert(QStringLiteral("next"), list(web::NextPageMarkers()));
  // No target names nothing (its match strings would be the bare schemes).
  q.insert(QStringLiteral("match"),
           list(target.trimmed().isEmpty() ? QStringList() : web::TargetMatchStrings(target)));
  return QStringLiteral("%1(%2, %3)")
      .arg(QLatin1String(kProbeJs),
           QString::fromUtf8(QJsonDocument(q).toJson(QJsonDocument::Compact)), entryShowsJs());
}

constexpr int kPagerSettleMs = 1500;
constexpr int kLoadEndMs = 2000;

}  // namespace

ResultsJudge::ResultsJudge(Browser& browser, const web::EngineRow& row, const QString& host,
                           const QString& target, int page, QString address)
    : browser_(browser),
      probe_(row.engine == web::Engine::Unknown ? QString() : probeFor(row, host, target)),
      address_(std::move(address)),
      page_(page) {
  result_.verdict = cannot(web::Unchecked::NoAnswer);
}

web::PageVerdict ResultsJudge::cannot(web::Unchecked why) const {
  return web::PageVerdict::couldNotCheck(page_, why, address_);
}

bool ResultsJudge::decide(const QVariant& v) {
  const QVariantList r = v.toList();
  const QString state = r.value(0).toString();
  if (state == QLatin1String("error")) {
    result_.verdict = cannot(web::Unchecked::NoAnswer);
    return true;
  }
  // The document complete and its load finished (the load's end carries the HTTP status); a
  // load whose end is never announced counts as finished a moment after the document.
  if (r.size() < 11 || state != QLatin1String("complete")) return false;
  if (!sinceComplete_.isValid()) sinceComplete_.start();
  if (browser_.isLoading() && sinceComplete_.elapsed() < kLoadEndMs) return false;
  const bool onPath = r.at(1).toBool(), verifyAt = r.at(2).toBool(), block = r.at(3).toBool();
  const bool verifyText = r.at(4).toBool(), pager = r.at(6).toBool(), none = r.at(7).toBool();
  const int entries = r.at(5).toInt();
  if (verifyAt || block) {
    result_.verdict = cannot(web::Unchecked::Verification);
    return true;
  }
  if (!onPath || browser_.lastHttpError() >= 400) {
    result_.verdict = cannot(web::Unchecked::NotResultsPage);
    return true;
  }
  // A pager alone may stand before the entries a script adds: it counts once they had time.
  const bool listShown =
      entries > 0 || none || (pager && sinceComplete_.elapsed() >= kPagerSettleMs);
  if (!listShown) {
    if (verifyText) {
      result_.verdict = cannot(web::Unchecked::Verification);
      return true;
    }
    if (sinceComplete_.elapsed() < kEntriesGraceMs) return false;
    result_.verdict = cannot(web::Unchecked::NotResultsPage);
    return true;
  }
  result_.titleLinkIndex = -1;
  result_.titleLinkHref.clear();
  if (r.at(9).toBool()) {
    result_.verdict = web::PageVerdict::found(page_);
    result_.titleLinkIndex = r.at(10).toInt();
    result_.titleLinkHref = r.value(11).toString();
  } else {
    result_.verdict = web::PageVerdict::notFound(page_, r.at(8).toBool());
  }
  return true;
}

ResultsPage ResultsJudge::result(common::wait::Result waited) const {
  if (waited != common::wait::Result::Done) return {cannot(web::Unchecked::NoAnswer), -1};
  return result_;
}

ResultsPage AskResultsPage(Browser& browser, const QString& address, const web::EngineRow& row,
                           const QString& target, int page, StopFlag& stop, int boundMs) {
  ResultsJudge judge(browser, row, QUrl(address).host(), target, page, address);
  if (judge.probe().isEmpty() || address.isEmpty())
    return judge.result(common::wait::Result::TimedOut);
  const auto answer = browser.navigateAndProbe(
      address, judge.probe(), [&](const QVariant& v) { return judge.decide(v); }, stop, boundMs);
  if (!answer.navigated) return judge.result(common::wait::Result::TimedOut);
  if (answer.waited != common::wait::Result::Done) browser.stopLoading();
  return judge.result(answer.waited);
}

ResultsPage AskClearingVerification(Browser& browser, const std::function<ResultsPage()>& ask,
                                    const std::function<void()>& onBlock, const Verifier& verify,
                                    StopFlag& stop) {
  bool retried = false;
  for (;;) {
    ResultsPage shown = ask();
    const web::PageVerdict& v = shown.verdict;
    if (stop.isSet() || v.answered() || v.reason != web::Unchecked::Verification) return shown;
    if (!verify && retried) return shown;  // asked again by itself once already
    if (onBlock) onBlock();
    if (stop.isSet()) return shown;
    if (verify && !verify(browser.location())) return shown;
    retried = true;
    // Asked again from an empty page: the answer may be the very address shown now (the engine
    // redirects to its verification page again), and must still come as a new document.
    browser.clear(stop, kScriptBoundMs);
  }
}

}  // namespace browser
