#include "browser/ResultsPage.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "browser/Browser.h"
#include "browser/EntryMatch.h"
#include "common/Logging.h"
#include "web/TargetMatch.h"

namespace browser {

namespace {

// One read of the page: {state} alone for Chromium's error page ('error') or a document still
// being parsed; else what the judge needs. `shows` is the one rule of whether an entry shows the
// target and `organic` the one rule of which elements are the organic entries
// (browser/EntryMatch.h). The pattern that recognised the entries is written on the document
// element, so that the page kept as evidence says how it was read.
constexpr auto kProbeJs = R"JS((function (q, shows, organic) {
  var href = String(location.href);
  if (href.indexOf('chrome-error:') === 0 || document.getElementById('main-frame-error'))
    return {state: 'error'};
  // A document whose DOM is ready is judged; its images and other sub-resources are not awaited.
  if (document.readyState === 'loading') return {state: 'loading'};
  var has = function (text, list) {
    for (var i = 0; i < list.length; i++) if (list[i] && text.indexOf(list[i]) >= 0) return true;
    return false;
  };
  var one = function (sel) {
    if (!sel) return null;
    try { return document.querySelector(sel); } catch (x) { return null; }
  };
  var norm = function (t) {
    return String(t || '').replace(/[\s<>\u2039\u203a\u00ab\u00bb]+/g, ' ').trim().toLowerCase();
  };
  var host = String(location.hostname).toLowerCase(), path = String(location.pathname);
  var out = {state: document.readyState};
  out.onPath = host === q.host && path === q.path;
  out.verifyAt = has(host, q.vHosts) || has(path.toLowerCase(), q.vPaths);
  var d = document.documentElement, html = d ? String(d.outerHTML) : '';
  out.block = !!q.block && html.indexOf(q.block) >= 0;
  var body = document.body ? String(document.body.innerText) : '';
  var found = organic(q.rec), entries = found.entries;
  out.entries = entries.length;
  out.pattern = found.pattern;
  if (entries.length && d) d.setAttribute('data-seo-pattern', found.pattern);
  out.none = has(body, q.none);
  // Verification in any language: the engine's texts and pages, a captcha form, frame or image,
  // or a page without any results container that runs a challenge script.
  var container = false;
  for (var i = 0; i < q.rec.patterns.length && !container; i++)
    container = !!one(q.rec.patterns[i].sel);
  out.verify = has(body.toLowerCase(), q.vTexts) || has(html, q.vHtml) || !!one(q.captcha) ||
               (!container && !!one(q.challenge));
  // The next page: the engine's own next link (after the current page's number where the pager
  // shows one, never a previous or disabled link), or any link captioned as a next page.
  var off = function (a) {
    return /(^|\s)disabled(\s|$)/.test(String(a.className)) ||
           a.getAttribute('aria-disabled') === 'true';
  };
  var pager = one(q.pager), current = null;
  if (pager) {
    var els = pager.getElementsByTagName('*');
    for (var i = 0; i < els.length && !current; i++)
      if (els[i].children.length === 0 && !els[i].closest('a') &&
          norm(els[i].textContent) === String(q.page))
        current = els[i];
  }
  out.next = false;
  var own = [];
  try { own = q.nextSel ? document.querySelectorAll(q.nextSel) : []; } catch (x) {}
  for (var i = 0; i < own.length && !out.next; i++) {
    var a = own[i];
    out.next = a.tagName === 'A' && !!a.getAttribute('href') && !off(a) &&
               q.prev.indexOf(norm(a.textContent)) < 0 &&
               (!current || !!(current.compareDocumentPosition(a) & Node.DOCUMENT_POSITION_FOLLOWING));
  }
  var links = document.getElementsByTagName('a');
  for (var i = 0; i < links.length && !out.next; i++)
    out.next = !!links[i].getAttribute('href') && !off(links[i]) &&
               q.nextCaptions.indexOf(norm(links[i].textContent)) >= 0;
  out.found = false;
  for (var i = 0; i < entries.length; i++) {
    var e = entries[i];
    if (!shows(e, q.match, q.rec.display)) continue;
    var h = e.querySelector('h2, h3');
    var title = (h && (h.closest('a[href]') || h.querySelector('a[href]'))) ||
                e.querySelector('a[href]') || (e.matches('a[href]') ? e : null);
    out.found = true;
    out.place = i + 1;
    out.index = title ? Array.prototype.indexOf.call(document.all, title) : -1;
    out.href = title ? String(title.href) : '';
    break;
  }
  return out;
}))JS";

QJsonArray list(const QStringList& texts) {
  return QJsonArray::fromStringList(texts);
}

QString probeFor(const web::EngineRow& row, const QString& host, const QString& target, int page) {
  QJsonObject q;
  q.insert(QStringLiteral("host"), host.toLower());
  q.insert(QStringLiteral("path"), row.resultsPath);
  q.insert(QStringLiteral("page"), page);
  q.insert(QStringLiteral("vHosts"), list(row.verificationHosts));
  q.insert(QStringLiteral("vPaths"), list(row.verificationPaths));
  QStringList texts;
  for (const QString& t : row.verificationTexts) texts << t.toLower();
  q.insert(QStringLiteral("vTexts"), list(texts));
  q.insert(QStringLiteral("vHtml"), list(row.verificationHtml));
  q.insert(QStringLiteral("captcha"), web::captchaSelector());
  q.insert(QStringLiteral("challenge"), web::challengeScriptSelector());
  q.insert(QStringLiteral("block"), web::blockMarker());
  q.insert(QStringLiteral("rec"), entryQuery(row));
  q.insert(QStringLiteral("pager"), row.pagerSelector);
  q.insert(QStringLiteral("nextSel"), row.nextSelector);
  q.insert(QStringLiteral("nextCaptions"), list(web::nextPageCaptions()));
  q.insert(QStringLiteral("prev"), list(web::previousPageCaptions()));
  q.insert(QStringLiteral("none"), list(row.noResults));
  // No target names nothing (its match strings would be the bare schemes).
  q.insert(QStringLiteral("match"),
           list(target.trimmed().isEmpty() ? QStringList() : web::TargetMatchStrings(target)));
  return QStringLiteral("%1(%2, %3, %4)")
      .arg(QLatin1String(kProbeJs),
           QString::fromUtf8(QJsonDocument(q).toJson(QJsonDocument::Compact)), entryShowsJs(),
           organicEntriesJs());
}

}  // namespace

ResultsJudge::ResultsJudge(Browser& browser, const web::EngineRow& row, const QString& host,
                           const QString& target, int page, QString address)
    : browser_(browser),
      probe_(row.engine == web::Engine::Unknown ? QString() : probeFor(row, host, target, page)),
      address_(std::move(address)),
      page_(page) {
  result_.verdict = cannot(web::Unchecked::NoAnswer);
}

web::PageVerdict ResultsJudge::cannot(web::Unchecked why) const {
  return web::PageVerdict::couldNotCheck(page_, why, address_);
}

bool ResultsJudge::decide(const QVariant& v) {
  const QVariantMap r = v.toMap();
  const QString state = r.value(QStringLiteral("state")).toString();
  if (state == QLatin1String("error")) {
    result_.verdict = cannot(web::Unchecked::NoAnswer);
    return true;
  }
  if (!r.contains(QStringLiteral("onPath"))) return false;  // still being parsed
  if (!domReady_.isValid()) domReady_.start();
  const auto flag = [&r](const char* key) { return r.value(QLatin1String(key)).toBool(); };
  if (flag("verifyAt") || flag("block")) {
    result_.verdict = cannot(web::Unchecked::Verification);
    return true;
  }
  if (!flag("onPath")) {
    result_.verdict = cannot(web::Unchecked::NotResultsPage);
    return true;
  }
  // The HTTP status comes with the load's end; a load that never ends (an image from a host that
  // does not answer) is taken as ended a moment after its document was ready.
  const bool loadEnded = !browser_.isLoading() || domReady_.elapsed() >= kLoadEndMs;
  if (!browser_.isLoading() && browser_.lastHttpError() >= 400) {
    result_.verdict = cannot(web::Unchecked::NotResultsPage);
    return true;
  }
  const int entries = r.value(QStringLiteral("entries")).toInt();
  if (entries == 0 && !flag("none")) {
    if (flag("verify")) {
      result_.verdict = cannot(web::Unchecked::Verification);
      return true;
    }
    // This keyword's results page, but nothing read in it yet: entries a script adds later are
    // awaited up to the bound, and a pager alone proves nothing.
    understood_ = false;
    return false;
  }
  if (!loadEnded) return false;
  if (browser_.lastHttpError() >= 400) {
    result_.verdict = cannot(web::Unchecked::NotResultsPage);
    return true;
  }
  understood_ = true;
  result_.titleLinkIndex = -1;
  result_.titleLinkHref.clear();
  if (entries > 0 && flag("found")) {
    result_.verdict = web::PageVerdict::found(page_, r.value(QStringLiteral("place")).toInt());
    result_.titleLinkIndex = r.value(QStringLiteral("index"), -1).toInt();
    result_.titleLinkHref = r.value(QStringLiteral("href")).toString();
  } else {
    result_.verdict = web::PageVerdict::notFound(page_, flag("next"));
  }
  result_.verdict.pattern = r.value(QStringLiteral("pattern")).toString();
  result_.verdict.entries = entries;
  result_.entries = entries;
  return true;
}

ResultsPage ResultsJudge::result(common::wait::Result waited) const {
  if (waited == common::wait::Result::TimedOut && domReady_.isValid() && !understood_)
    return {cannot(web::Unchecked::NotUnderstood), -1, {}};
  if (waited != common::wait::Result::Done) return {cannot(web::Unchecked::NoAnswer), -1, {}};
  return result_;
}

ResultsPage askResultsPage(Browser& browser, const QString& address, const web::EngineRow& row,
                           const QString& target, int page, StopFlag& stop, int boundMs) {
  ResultsJudge judge(browser, row, QUrl(address).host(), target, page, address);
  if (judge.probe().isEmpty() || address.isEmpty())
    return {judge.cannot(web::Unchecked::NoAnswer), -1, {}};
  const auto answer = browser.navigateAndProbe(
      address, judge.probe(), [&](const QVariant& v) { return judge.decide(v); }, stop, boundMs);
  if (!answer.navigated) return {judge.cannot(web::Unchecked::NoAnswer), -1, {}};
  // Judged or not, what the page still loads (an image from a host that never answers) is of no
  // more use.
  if (answer.waited != common::wait::Result::Done || browser.isLoading()) browser.stopLoading();
  ResultsPage shown = judge.result(answer.waited);
  if (shown.verdict.reason == web::Unchecked::NotUnderstood && !shown.verdict.answered())
    qCWarning(lcWalker).noquote() << "results page not understood:" << address
                                  << "patterns tried:" << web::patternNames(row).join(u", ");
  return shown;
}

ResultsPage askClearingVerification(Browser& browser, const std::function<ResultsPage()>& ask,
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
