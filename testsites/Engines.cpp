/*
 * Serves simulated search engines over a SiteServer: home pages, results pages built from a
 * scenario table, block, consent and verification pages, and a /link redirect. Each route
 * registered for an engine host calls answer, which first reloads the scenario file if its stamp
 * changed, then dispatches on host prefix and path; results requests go to resultsPage, which
 * looks the keyword up, may divert to a block or verification page, and otherwise assembles
 * entries, pager and footer through the markup helpers. The table, the served-page log, the Google
 * block counters and the cleared-verification set are shared state under mutex_, which is held
 * only briefly so that page building runs unlocked. Paths, keyword parameters and paging keys come
 * from the client's engine table, so the simulated pages and the client agree on addresses.
 */
#include "testsites/Engines.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "testsites/ResultMarkup.h"
#include "web/Engines.h"

namespace testsites {

namespace {

// Highest result page a query may ask for; keeps every page and position count far from overflow.
constexpr int kMaxPage = 1000;
// The widest layout the mobile pages still take for a phone's.
constexpr int kPhoneLayoutMax = 600;

// One simulated engine: id is what routes and scenarios name it by, and family picks the
// engine-table row, block behaviour and markup, so "google-fr" shares Google's paging but has its
// own host and captions.
struct EngineShape {
  const char* id;
  const char* family;  // the engine whose paging and block page it has
  const char* host;
  const char* next;    // caption of the next-page link
  const char* footer;  // body text that tells the page has loaded
  const char* title;
};

// Registration walks this array, so every engine id reaching answer is one of these, and shapeOf
// never returns null there.
const EngineShape kShapes[] = {
    {"google", "google", "www.google.localhost", "下一頁", "© Google 搜索 隐私权 条款",
     "Google 搜索"},
    // The second Google host, in French: its next-page caption is "Suivant".
    {"google-fr", "google", "www.google.fr.localhost", "Suivant",
     "© Google Recherche Confidentialité Conditions", "Recherche Google"},
    {"baidu", "baidu", "www.baidu.localhost", "下一页&gt;", "©2024 Baidu 使用百度前必读",
     "百度搜索"},
    {"sogou", "sogou", "www.sogou.localhost", "下一页", "© 2024 sogou.com 京ICP证", "搜狗搜索"},
};

// The results path, keyword parameter and form of an engine come from the client's engine table.
const web::EngineRow& engineRowOf(const EngineShape& s) {
  // The first row whose id equals the family wins; a family missing from the table falls back to
  // the Unknown row rather than failing.
  for (const web::EngineRow& row : web::engineTable())
    if (row.id == QLatin1String(s.family)) return row;
  return web::rowOf(web::Engine::Unknown);
}

// Returns null for an unknown id; only the public base-URL helpers check for that, and the rest
// dereference it because their engine comes from a registered route.
const EngineShape* shapeOf(const QString& engine) {
  for (const auto& s : kShapes)
    if (engine == QLatin1String(s.id)) return &s;
  return nullptr;
}

// toPercentEncoding leaves only unreserved characters, so quotes and ampersands in the text cannot
// break the query strings or the JavaScript string literals it is placed in.
QString enc(const QString& text) {
  return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The address of result page p as the engine writes it into its own links: the client's own
// results address, from the same row.
QString pageHref(const QString& engineId, const QString& keyword, int page) {
  // Pager and verification "back" links go through this so they match the addresses the client
  // itself requests.
  return web::resultsPathOf(engineRowOf(*shapeOf(engineId)), keyword, page);
}

// The same for the engine's mobile results pages.
QString mobilePageHref(const QString& engineId, const QString& keyword, int page) {
  return web::resultsPathOf(web::mobileRowOf(engineRowOf(*shapeOf(engineId))), keyword, page);
}

// The results page a request asks for, read from the row's paging key ("&pn=" asks "pn").
int askedPage(const web::EngineRow& row, const Request& request, int maxPage) {
  // The key is stored with its separators, e.g. "&start="; stripping '&' and '=' leaves the bare
  // query name "start".
  QString key = row.pagingKey;
  key.remove(QLatin1Char('&')).remove(QLatin1Char('='));
  if (row.pagesByNumber) return request.boundedQuery(key, 1, 1, maxPage);
  // Offset paging counts results, ten per page: an offset of 20 gives 20 / 10 + 1 = page 3, and
  // the bound (1000 - 1) * 10 = 9990 still maps to page 1000.
  return request.boundedQuery(key, 0, 0, (maxPage - 1) * 10) / 10 + 1;
}

// Form id, action and input name come from the same row, so a client that finds the form by those
// values finds this one; the keyword is HTML-escaped because it comes from the request.
QString searchForm(const EngineShape& s, const QString& keyword) {
  return QStringLiteral(
             "<form id=\"%1\" name=\"%1\" action=\"%2\" method=\"get\">"
             "<input type=\"text\" name=\"%3\" value=\"%4\" autocomplete=\"off\">"
             "<input type=\"submit\" value=\"搜索\"></form>")
      .arg(engineRowOf(s).formId, engineRowOf(s).resultsPath, engineRowOf(s).formInput,
           keyword.toHtmlEscaped());
}

// Only the title is escaped; the body is inserted as markup, so callers escape what they put in
// it.
QString page(const QString& title, const QString& body) {
  return QStringLiteral(
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
             "<body>%2</body></html>")
      .arg(title.toHtmlEscaped(), body);
}

}  // namespace

SimulatedEngines::SimulatedEngines(QList<EngineScenario> scenarios)
    : scenarios_(std::move(scenarios)) {}

// Clearing file_ detaches the table from any scenario file, so reloadIfChanged will not replace
// the scenarios set here.
void SimulatedEngines::setScenarios(QList<EngineScenario> scenarios) {
  std::lock_guard lock(mutex_);
  scenarios_ = std::move(scenarios);
  file_.clear();
}

QList<EngineScenario> SimulatedEngines::scenarios() const {
  std::lock_guard lock(mutex_);
  return scenarios_;
}

namespace {
// What tells a change of the scenario file: its time and size, read before its bytes, so that a
// file replaced while it is read is read again at the next request, and a rewrite within the
// clock's tick that changes the size is seen.
QString fileStampOf(const QString& path) {
  // Time and size are joined into one string, e.g. "1700000000000/2048", and compared only for
  // equality.
  const QFileInfo info(path);
  return QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('/') +
         QString::number(info.size());
}
}  // namespace

bool SimulatedEngines::loadFile(const QString& path, QString* error) {
  // The stamp is taken before the file is read: if the file changes during the read, the stored
  // stamp is older than the file and the next request reloads it.
  const QString stamp = fileStampOf(path);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = f.errorString();
    return false;
  }
  QString parseError;
  const QList<EngineScenario> table = scenariosFromJson(f.readAll(), &parseError);
  // A parse error leaves the current table, file and stamp untouched, so a half-written edit does
  // not wipe the engines' scenarios.
  if (!parseError.isEmpty()) {
    if (error) *error = parseError;
    return false;
  }
  // The lock covers only the swap, so readers never see a table from one file with the stamp of
  // another.
  std::lock_guard lock(mutex_);
  scenarios_ = table;
  file_ = path;
  fileStamp_ = stamp;
  return true;
}

bool SimulatedEngines::saveFile(const QString& path, const QList<EngineScenario>& scenarios,
                                QString* error) {
  return saveScenarioFile(path, scenarios, error);
}

QList<EngineScenario> SimulatedEngines::demoScenarios(quint16 port) {
  return demoEngineScenarios(port);
}

// Called at the start of every request, so edits to the scenario file take effect on the next
// search without a restart.
void SimulatedEngines::reloadIfChanged() {
  QString path;
  {
    std::lock_guard lock(mutex_);
    path = file_;
    if (path.isEmpty()) return;
    // An unchanged stamp costs one file-info query and no read.
    if (fileStampOf(path) == fileStamp_) return;
  }
  // Called after the lock is released because loadFile takes mutex_ itself; if the load fails the
  // old stamp stays, so the file is tried again on every request until it parses.
  loadFile(path);
}

// Returns the first match in table order, keyword compared without case and an empty engine list
// matching every engine; the pointer is into scenarios_, so callers hold mutex_ and copy the
// scenario before releasing it.
const EngineScenario* SimulatedEngines::find(const QString& engine, const QString& keyword) const {
  for (const auto& s : scenarios_)
    if (s.keyword.compare(keyword, Qt::CaseInsensitive) == 0 &&
        (s.engines.isEmpty() || s.engines.contains(engine)))
      return &s;
  return nullptr;
}

// Captures this, so the object must outlive the server's routes; registerShared keeps it alive
// through a shared_ptr instead.
void SimulatedEngines::registerOn(SiteServer& server) {
  for (const auto& s : kShapes) {
    const QString engine = QLatin1String(s.id);
    const QString domain = QLatin1String(s.host).mid(4);  // after "www."
    for (const QString& variant : homeVariants())
      server.route(variant + QLatin1Char('.') + domain, QStringLiteral("*"),
                   [this, engine](const Request& r) { return answer(engine, r); });
  }
}

void SimulatedEngines::registerShared(SiteServer& server,
                                      std::shared_ptr<SimulatedEngines> engines) {
  for (const auto& s : kShapes) {
    const QString engine = QLatin1String(s.id);
    const QString domain = QLatin1String(s.host).mid(4);  // after "www."
    for (const QString& variant : homeVariants())
      server.route(variant + QLatin1Char('.') + domain, QStringLiteral("*"),
                   [engines, engine](const Request& r) { return engines->answer(engine, r); });
  }
}

// A missing scenario file is first written with the demo table so the user has a file to edit; if
// it cannot be loaded the engines keep the built-in demo table and only a warning is logged.
void registerDemoEngines(SiteServer& server, const QString& scenarioFile, quint16 port) {
  auto engines = std::make_shared<SimulatedEngines>(SimulatedEngines::demoScenarios(port));
  if (!scenarioFile.isEmpty()) {
    if (!QFileInfo::exists(scenarioFile))
      SimulatedEngines::saveFile(scenarioFile, SimulatedEngines::demoScenarios(port));
    QString error;
    if (!engines->loadFile(scenarioFile, &error))
      qWarning("engine scenario %s: %s", qPrintable(scenarioFile), qPrintable(error));
  }
  SimulatedEngines::registerShared(server, std::move(engines));
}

// These prefixes select behaviour in answer: noform and lateform change the home page, silent
// never answers, and consent serves Google's consent page.
QStringList SimulatedEngines::homeVariants() {
  return {QStringLiteral("www"), QStringLiteral("noform"), QStringLiteral("lateform"),
          QStringLiteral("silent"), QStringLiteral("consent")};
}

QString SimulatedEngines::refusingBaseUrl(const QString& engine) {
  return baseUrl(engine, SiteServer::closedPort());
}

QString SimulatedEngines::silentBaseUrl(const QString& engine, quint16 port) {
  return baseUrl(engine, port, QStringLiteral("silent"));
}

QString SimulatedEngines::unresolvableBaseUrl(const QString& engine) {
  const EngineShape* s = shapeOf(engine);
  if (!s) return QString();
  // ".invalid" never resolves; the engine's marker stays in the name.
  QString host = QLatin1String(s->host);
  host.replace(QLatin1String(".localhost"), QLatin1String(".invalid"));
  return QStringLiteral("http://") + host;
}

// Forgetting the counters makes a Block::Once scenario show its block page again on its next
// request.
void SimulatedEngines::resetBlocks() {
  std::lock_guard lock(mutex_);
  blocksShown_.clear();
}

// Mobile requests are logged under engine + "-mobile", so pagesServed(engine + "-mobile", keyword)
// returns them; the pages appear in request order, repeats included.
QList<int> SimulatedEngines::pagesServed(const QString& engine, const QString& keyword) const {
  std::lock_guard lock(mutex_);
  return served_.value(engine + QLatin1Char('\n') + keyword.toLower());
}

void SimulatedEngines::clearServed() {
  std::lock_guard lock(mutex_);
  served_.clear();
}

QString SimulatedEngines::baseUrl(const QString& engine, quint16 port, const QString& variant) {
  const EngineShape* s = shapeOf(engine);
  if (!s) return QString();
  return QStringLiteral("http://%1.%2:%3").arg(variant, QLatin1String(s->host).mid(4)).arg(port);
}

Response SimulatedEngines::answer(const QString& engine, const Request& request) {
  // Runs before any branch, so every kind of page, including home and verification pages, sees the
  // latest scenario file.
  reloadIfChanged();
  const EngineShape& s = *shapeOf(engine);
  if (request.host.startsWith(QLatin1String("silent."))) {
    Response never;
    // Checked before the path so every address on a silent host hangs, including ones that would
    // otherwise 404.
    never.silent = true;  // takes the connection and never answers
    return never;
  }
  // The home page: search form plus footer, the footer being the text a client waits for to know
  // the page has loaded.
  if (request.path == QLatin1String("/") || request.path.isEmpty()) {
    const QString footer =
        QStringLiteral("<p>") + QString::fromUtf8(s.footer) + QStringLiteral("</p>");
    QString form = searchForm(s, QString());
    if (request.host.startsWith(QLatin1String("noform."))) {
      form = QStringLiteral("<p>搜索服务暂时不可用</p>");
    } else if (request.host.startsWith(QLatin1String("lateform."))) {
      form = QStringLiteral(
                 "<div id=\"box\"></div><script>setTimeout(function () {"
                 " document.getElementById('box').innerHTML = decodeURIComponent('%1'); }, 700);"
                 "</script>")
                 .arg(enc(form));
    }
    return Response::html(page(QString::fromUtf8(s.title), form + footer));
  }
  // Result links and mousedown-rewritten links land here; only http and https targets are
  // followed, any other scheme gets a 404.
  if (request.path == QLatin1String("/link")) {
    const QUrl to(request.query.value(QStringLiteral("url")));
    const QString scheme = to.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
      return Response::notFound();
    return Response::redirect(to.toString(QUrl::FullyEncoded));
  }
  // Consent and verification addresses are caught before the results-path check, as they are not
  // results paths.
  if (request.host.startsWith(QLatin1String("consent.")) ||
      request.path.startsWith(QLatin1String("/sorry/index")) ||
      request.path.startsWith(QLatin1String("/antispider")))
    return verificationPage(engine, request);
  if (request.path == QLatin1String("/verify-cleared")) {
    {
      std::lock_guard lock(mutex_);
      // Cleared state is keyed by engine and lowercased keyword, the same key isCleared builds, so
      // clearing "Shoes" also clears "shoes".
      cleared_.insert(engine + QLatin1Char('\n') +
                      request.query.value(QStringLiteral("k")).toLower());
    }
    const QString back = request.query.value(QStringLiteral("back"));
    return Response::redirect(back.isEmpty() ? QStringLiteral("/") : back);
  }
  // Serves the image the Google block page's img tag asks for, as image/gif, whatever the query
  // string.
  if (request.path.startsWith(QLatin1String("/sorry/image"))) {
    static const QByteArray gif =
        QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
    return Response::text(gif, "image/gif");
  }
  // A phone (its user agent says "Mobile") is answered with the mobile results pages, at their
  // own path and keyword parameter.
  const bool mobile = request.header("User-Agent").contains("Mobile");
  // The mobile row has its own results path and keyword key, so a phone asking the desktop path
  // gets a 404 below.
  const web::EngineRow row = mobile ? web::mobileRowOf(engineRowOf(s)) : engineRowOf(s);
  if (request.path != row.resultsPath) return Response::notFound();
  const QString keyword = request.query.value(row.queryKey);
  return resultsPage(engine, keyword, askedPage(row, request, kMaxPage), request, mobile);
}

// p is already between 1 and kMaxPage; the request is used only for its Host header.
Response SimulatedEngines::resultsPage(const QString& engine, const QString& keyword, int p,
                                       const Request& request, bool mobile) {
  const EngineShape& s = *shapeOf(engine);
  const QString family = QLatin1String(s.family);
  EngineScenario scenario;
  bool known = false;
  bool blocked = false;
  {
    std::lock_guard lock(mutex_);
    // Every results request is logged, whether the keyword is known or not and before any block or
    // verification diversion.
    served_[engine + (mobile ? QStringLiteral("-mobile\n") : QStringLiteral("\n")) +
            keyword.toLower()]
        .append(p);
    if (const EngineScenario* found = find(engine, keyword)) {
      scenario = *found;
      known = true;
      // Blocking applies only to the Google family; the counter is keyed by the keyword as typed,
      // without lowercasing.
      if (family == QLatin1String("google") && scenario.block != EngineScenario::Block::None) {
        int& shown = blocksShown_[engine + QLatin1Char('\n') + keyword];
        // Once blocks only while the count is still zero, so the first request for that engine and
        // keyword is blocked and later ones pass; Always blocks every request.
        blocked = scenario.block == EngineScenario::Block::Always || shown == 0;
        if (blocked) ++shown;
      }
    }
  }
  // The block page answers with status 429 and ends here, before any verification or results.
  if (blocked) {
    Response r = Response::html(
        QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sorry</title></head>"
            "<body><div><img src=\"/sorry/image?id=%1&amp;hl=zh-CN\"></div>"
            "<p>Google 检测到您的计算机网络中存在异常流量。请输入上图中的字符。</p>"
            "</body></html>")
            .arg(p),
        429);
    return r;
  }
  if (known) {
    // Once cleared, none of the verification, consent or challenge diversions below apply, while
    // error503 and home are unaffected.
    const bool cleared = isCleared(engine, keyword);
    if (scenario.shown == QLatin1String("verification") && !cleared)
      return verificationRedirect(engine, keyword, pageHref(engine, keyword, p));
    if (scenario.shown == QLatin1String("consent") && family == QLatin1String("google") &&
        !cleared) {
      const QString back = QStringLiteral("http://") + QString::fromLatin1(request.header("Host")) +
                           pageHref(engine, keyword, p);
      // The text after ':' in Host is the port, reused so the consent host is reached on the same
      // server port.
      const QString port = QString::fromLatin1(request.header("Host")).section(QLatin1Char(':'), 1);
      return Response::redirect(
          QStringLiteral("http://consent.%1:%2/ml?continue=%3&k=%4")
              .arg(QLatin1String(s.host).mid(4), port, enc(back), enc(keyword)));
    }
    if (scenario.shown == QLatin1String("error503")) {
      return Response::html(
          page(QStringLiteral("503"),
               QStringLiteral("<p>服务暂时不可用，请稍后再试。</p><p id=\"foot\">%1</p>")
                   .arg(QString::fromUtf8(s.footer))),
          503);
    }
    if (scenario.shown == QLatin1String("home")) return Response::redirect(QStringLiteral("/"));
    // These three are served at the results address itself rather than by redirect.
    if (!cleared && (scenario.shown == QLatin1String("verification-en") ||
                     scenario.shown == QLatin1String("verification-de") ||
                     scenario.shown == QLatin1String("soft-block")))
      return challengeInPlace(engine, scenario.shown, keyword, pageHref(engine, keyword, p));
  }
  if (!known) {
    scenario.keyword = keyword;
    scenario.pages = 1;
    // For an unknown keyword the scenario is one page with position 1 set empty, so it has no
    // entries and no pager.
    scenario.placed.insert(1, QString());  // no results at all
  }
  // "mobile-unrecognised": the desktop pages as usual, the mobile ones in markup nobody reads.
  const bool mobileOnly = scenario.shown == QLatin1String("mobile-unrecognised");
  // shapeOf maps the shown value to a markup shape; for mobile-unrecognised only phones get
  // Unrecognised, desktops the usual shape.
  const markup::Shape shape = mobileOnly
                                  ? (mobile ? markup::Shape::Unrecognised : markup::Shape::Usual)
                                  : markup::shapeOf(scenario.shown);
  // An engine that counts clicks by mousedown turns its links into its counting address then.
  const bool mouseDownLinks = engineRowOf(s).clickByMouseDown && !scenario.redirectLinks;
  // Builds one entry; redirectLinks and the mousedown rewrite exclude each other because
  // mouseDownLinks is false whenever redirectLinks is set.
  auto entryOf = [&](const QString& address, const QString& title) {
    markup::Entry e;
    e.title = title;
    // The displayed address as the engine writes it: the address without its scheme.
    e.shownAddress = address;
    e.shownAddress.remove(QRegularExpression(QStringLiteral("^[A-Za-z]+://")));
    e.href = address;
    if (scenario.newWindow) e.linkAttributes += QStringLiteral(" target=\"_blank\"");
    if (mouseDownLinks)
      e.linkAttributes +=
          QStringLiteral(" onmousedown=\"this.href='/link?url='+encodeURIComponent(this.href)\"");
    // The link itself goes to this engine's /link, and the real target stays readable only in the
    // shown address and the mu attribute.
    if (scenario.redirectLinks) {
      e.href = QStringLiteral("/link?url=") + enc(address);
      e.entryAttributes = QStringLiteral(" mu=\"%1\"").arg(address.toHtmlEscaped());
    }
    return e;
  };
  QList<markup::Entry> ads;
  for (const QString& ad : scenario.sponsored)
    ads << entryOf(ad, keyword + QStringLiteral(" - 推广"));
  QList<markup::Entry> entries;
  // Position numbers run ten per page: page 3 covers positions 21 to 30; the p <= pages test
  // empties every page past the last.
  if (known || p > 1) {
    for (int i = 1; i <= 10 && p <= scenario.pages; ++i) {
      const int position = (p - 1) * 10 + i;
      const QString address = scenario.resultAt(position);
      if (address.isEmpty()) continue;
      entries << entryOf(address, keyword + QStringLiteral(" - 第%1条").arg(position));
    }
  }
  // An empty page, from an unknown keyword, a page past the end or only empty addresses, gets the
  // engine's no-results markup.
  QString results = entries.isEmpty() ? markup::noResults(family)
                                      : markup::resultList(family, shape, entries, ads);
  if (!scenario.sideCard.isEmpty()) results += markup::sideCard(family, scenario.sideCard);
  if (scenario.shown == QLatin1String("hanging-image")) {
    // One image from a host that takes the connection and never answers.
    const QString port = QString::fromLatin1(request.header("Host")).section(QLatin1Char(':'), 1);
    // The host reuses the request's port, and the silent prefix makes answer take the connection
    // and never reply.
    results += QStringLiteral("<img src=\"http://silent.%1:%2/logo.png\" alt=\"\">")
                   .arg(QLatin1String(s.host).mid(4), port);
  }
  // Page links like the engine's own: a window of page numbers, the current one not a link.
  const int last = qMax(1, scenario.pages);
  const int from = qMax(1, p - 5);
  const int to = qMin(last, from + 9);
  QList<markup::PagerLink> numbers;
  for (int i = from; i <= to; ++i) numbers << markup::PagerLink{i, pageHref(engine, keyword, i)};
  QString nav;
  // A single-page list gets no pager; previous and next links are left empty on the first and last
  // pages.
  if (scenario.shown != QLatin1String("unrecognised-nopager") && last > 1)
    nav = markup::pager(family, p, numbers, p > 1 ? pageHref(engine, keyword, p - 1) : QString(),
                        p < last ? pageHref(engine, keyword, p + 1) : QString(),
                        QString::fromUtf8(s.next), scenario.shown == QLatin1String("english"));
  if (mobile) {
    // A phone sees no ads or side column here, and a "下一页" link instead of page numbers.
    results = entries.isEmpty() ? markup::mobileNoResults(family)
                                : markup::mobileResultList(family, shape, entries);
    // Mobile output replaces the desktop results and pager built above; the mobile pager has only
    // a next link, empty on the last page.
    nav =
        markup::mobilePager(family, p < last ? mobilePageHref(engine, keyword, p + 1) : QString());
  }
  const QString footer = QStringLiteral("<p id=\"foot\">%1</p>").arg(QString::fromUtf8(s.footer));
  const bool lateEntries = scenario.shown == QLatin1String("late-entries");
  const bool pagerFirst = scenario.shown == QLatin1String("pager-first");

  QString body = searchForm(s, keyword);
  // These shown values override any script delay from the scenario with their own fixed delay.
  if (lateEntries) scenario.scriptDelayMs = 800;
  if (pagerFirst) scenario.scriptDelayMs = 2500;
  // With pager-first the pager and footer stay in the page and only the results arrive late; with
  // late-entries the footer stays and results and pager arrive late; otherwise all three arrive
  // together.
  const QString late = pagerFirst ? results : results + nav + (lateEntries ? QString() : footer);
  if (scenario.scriptDelayMs > 0) {
    // Nothing of what comes late is in the page until the script runs.
    body += QStringLiteral(
                "<div id=\"res\"></div><script>setTimeout(function () {"
                " document.getElementById('res').innerHTML = decodeURIComponent('%1'); }, "
                "%2);</script>")
                .arg(QString::fromLatin1(QUrl::toPercentEncoding(late)),
                     QString::number(scenario.scriptDelayMs));
    // The footer is added after the script, so it is in the document from the start while the
    // entries are not.
    if (lateEntries) body += footer;
    if (pagerFirst) body += nav + footer;
  } else if (mobile) {
    // A phone's page as the mobile engines build it: the list goes in only when the page is laid
    // out at a phone's width and its scripts see a phone; a wide window, or a page laid out at no
    // width at all (a page without a view), is sent to the home page.
    body += QStringLiteral(
                "<div id=\"res\"></div><template id=\"phone\">%1</template><script>"
                "if (window.innerWidth > 0 && window.innerWidth <= %2 &&"
                " /Mobile/.test(navigator.userAgent))"
                " document.getElementById('res').appendChild("
                "document.getElementById('phone').content.cloneNode(true));"
                " else location.replace('/?wide=' + window.innerWidth);</script>")
                .arg(late)
                .arg(kPhoneLayoutMax);
  } else {
    // Plain case: everything present in the first response.
    body += QStringLiteral("<div id=\"res\">") + late + QStringLiteral("</div>");
  }
  Response r =
      Response::html(page(keyword + QStringLiteral(" - ") + QString::fromUtf8(s.title), body));
  // A zero delay answers at once.
  r.delayMs = scenario.answerDelayMs;
  return r;
}

bool SimulatedEngines::isCleared(const QString& engine, const QString& keyword) const {
  std::lock_guard lock(mutex_);
  return cleared_.contains(engine + QLatin1Char('\n') + keyword.toLower());
}

void SimulatedEngines::resetVerification() {
  std::lock_guard lock(mutex_);
  cleared_.clear();
}

// back is the results address to return to after clearing; Google and Sogou redirect to their
// verification paths, which answer routes to verificationPage.
Response SimulatedEngines::verificationRedirect(const QString& engine, const QString& keyword,
                                                const QString& back) {
  const QString family = QLatin1String(shapeOf(engine)->family);
  if (family == QLatin1String("google"))
    return Response::redirect(
        QStringLiteral("/sorry/index?continue=%1&k=%2").arg(enc(back), enc(keyword)));
  if (family == QLatin1String("sogou"))
    return Response::redirect(
        QStringLiteral("/antispider/?from=%1&k=%2").arg(enc(back), enc(keyword)));
  // Baidu shows its security check in place of the results, with its usual footer.
  Request in;
  in.path = QStringLiteral("/s");
  in.query.insert(QStringLiteral("continue"), back);
  in.query.insert(QStringLiteral("k"), keyword);
  return verificationPage(engine, in);
}

Response SimulatedEngines::challengeInPlace(const QString& engine, const QString& kind,
                                            const QString& keyword, const QString& back) {
  // Served at the results address itself, with none of the texts the client knows: only the
  // page's structure tells what it is.
  const EngineShape& s = *shapeOf(engine);
  // Same clearing link as the other verification pages, but captioned "OK", so it can be found
  // only by its id.
  const QString button = QStringLiteral(
                             "<p><a id=\"verify-ok\" href=\"/verify-cleared?k=%1&amp;back=%2\">"
                             "OK</a></p>")
                             .arg(enc(keyword), enc(back));
  // Any kind other than the English and German ones gets the script-challenge page.
  QString text;
  if (kind == QLatin1String("verification-en")) {
    text = QStringLiteral(
        "<h1>Security check</h1><p>Please confirm you are a human to continue.</p>"
        "<iframe src=\"/challenge/frame\" title=\"captcha\" width=\"300\" height=\"80\">"
        "</iframe>");
  } else if (kind == QLatin1String("verification-de")) {
    text = QStringLiteral(
        "<h1>Sicherheitsüberprüfung</h1><p>Bitte bestätigen Sie, dass Sie kein Roboter sind.</p>"
        "<form action=\"/captcha/check\" method=\"post\"><img src=\"/captcha/bild.png\" "
        "alt=\"\"><input name=\"antwort\"><button>Senden</button></form>");
  } else {
    // A page that asks for scripts and runs a challenge, as Google's soft block does.
    text = QStringLiteral(
        "<noscript><meta http-equiv=\"refresh\" content=\"0;url=/httpservice/retry/enablejs"
        "\"></noscript><div>Click <a href=\"/httpservice/retry/enablejs\">here</a> if you are "
        "not redirected within a few seconds.</div><script src=\"/xjs/challenge.js\"></script>");
  }
  return Response::html(page(QString::fromUtf8(s.title), text + button));
}

// Reads the return address from "continue" (Google, Baidu) or "from" (Sogou) and the keyword from
// "k", and every variant carries a verify-ok link to /verify-cleared that clears that engine and
// keyword.
Response SimulatedEngines::verificationPage(const QString& engine, const Request& request) {
  const EngineShape& s = *shapeOf(engine);
  const QString family = QLatin1String(s.family);
  QString back = request.query.value(QStringLiteral("continue"));
  if (back.isEmpty()) back = request.query.value(QStringLiteral("from"));
  const QString keyword = request.query.value(QStringLiteral("k"));
  const QString button = QStringLiteral(
                             "<p><a id=\"verify-ok\" href=\"/verify-cleared?k=%1&amp;back=%2\">"
                             "完成验证</a></p>")
                             .arg(enc(keyword), enc(back));
  const QString footer = QStringLiteral("<p id=\"foot\">%1</p>").arg(QString::fromUtf8(s.footer));
  QString title;
  QString text;
  int status = 200;
  // The consent page is recognised by host, not family, and returns without the family pages
  // below.
  if (request.host.startsWith(QLatin1String("consent."))) {
    title = QStringLiteral("Avant d'accéder à Google");
    text = QStringLiteral(
        "<h1>Avant d'accéder à Google</h1><p>Nous utilisons des cookies et des données pour "
        "fournir et gérer les services Google.</p><form><button type=\"button\">Tout "
        "refuser</button></form>");
    const QString host = QString::fromLatin1(request.header("Host"));
    const QString accept =
        QStringLiteral(
            "<p><a id=\"verify-ok\" href=\"http://www.%1/verify-cleared?k=%2&amp;"
            "back=%3\">Tout accepter</a></p>")
            .arg(host.mid(host.indexOf(QLatin1String("google."))), enc(keyword), enc(back));
    return Response::html(page(title, text + accept + footer));
  }
  if (family == QLatin1String("google")) {
    title = QStringLiteral("https://www.google.com/search");
    text =
        QStringLiteral(
            "<div>我们的系统检测到您的计算机网络中存在异常流量。此网页用于确认这些请求是由您而不是"
            "自动程序发出的。</div><form id=\"captcha-form\" action=\"/sorry/index\" "
            "method=\"post\"><div class=\"g-recaptcha\" data-sitekey=\"demo\"></div>"
            "<input type=\"hidden\" name=\"continue\" value=\"%1\"></form>")
            .arg(back.toHtmlEscaped());
    // Only Google's verification page carries status 429; Baidu's and Sogou's answer 200.
    status = 429;
  } else if (family == QLatin1String("baidu")) {
    title = QStringLiteral("百度安全验证");
    text = QStringLiteral(
        "<h2>百度安全验证</h2><p>请完成下方验证后继续操作</p>"
        "<div class=\"vcode-slide\">拖动左边滑块完成上方拼图</div>");
  } else {
    title = QStringLiteral("搜狗搜索");
    text = QStringLiteral(
        "<p>用户您好，我们的系统检测到您网络中存在异常访问请求。</p>"
        "<p>此验证码用于确认这些请求是您的正常行为而不是自动程序发出的。</p>"
        "<img src=\"/antispider/util/seccode.php\" alt=\"验证码\">");
  }
  // The footer is appended to every verification page, so a client cannot tell a loaded
  // verification page from a results page by the footer alone.
  return Response::html(page(title, text + button + footer), status);
}

}  // namespace testsites
