#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

#include "testsites/EngineScenarios.h"
#include "testsites/SiteServer.h"

// Simulated Google, Baidu and Sogou on www.google.localhost, www.baidu.localhost and
// www.sogou.localhost (any port): home pages with the search forms, result pages built from a
// scenario table (keyword -> ordered results, ten a page), each engine's results address, paging
// and search form from its row in the client's engine table (web/Engines.h), page-number links
// and next-page caption, and Google's block page ("/sorry/image") on demand.
//
//   Google  /search?q=KW&start=(p-1)*10   next ">下一頁"   form id "f",  input "q"
//           (the French host www.google.fr.localhost: next ">Suivant")
//   Baidu   /s?wd=KW&pn=(p-1)*10&usm=2     next ">下一页"   form id "f",  input "wd"
//   Sogou   /web?query=KW&page=p           next ">下一页"   form id "sf", input "query"
//
// The last page of a list carries no next-page link. A keyword the table does not know gives an
// empty last page.
//
// Home page variants by the first label of the host (same engine, same results):
//   www.      the search form as above
//   noform.   no search input at all
//   lateform. the search form written by a script 700 ms after the page
// A scenario's "shown" serves instead a verification page (cleared by its "完成验证" button, which
// asks /verify-cleared), Google's French consent page on consent.*, a 503 page, a redirect to the
// home page, or entries added by script after the footer; or results in another shape (today's
// Google markup, renamed classes, a pager first, an English interface, a hanging image) and
// verification pages known only by their structure (testsites/ResultMarkup.h, EngineScenario).
// The result links of an engine whose row counts clicks by mousedown (Baidu) carry an onmousedown
// handler that turns them into its own counting address "/link?url=..." (answered with a redirect
// to the result), as Baidu does.
namespace testsites {

class SimulatedEngines {
 public:
  explicit SimulatedEngines(QList<EngineScenario> scenarios = engineTestScenarios());

  void setScenarios(QList<EngineScenario> scenarios);
  QList<EngineScenario> scenarios() const;
  // Reads the table from a JSON file the demo user can edit; the file is read again on every
  // request when it has changed. Returns false (table unchanged) when it cannot be read.
  bool loadFile(const QString& path, QString* error = nullptr);
  // Writes a table as that JSON file (the demo's starting scenario).
  static bool saveFile(const QString& path, const QList<EngineScenario>& scenarios,
                       QString* error = nullptr);
  // The demo's table. With a port, its targets are the target sites on that port
  // ("http://www.demo-shop.site.localhost:PORT/"); without, example.com addresses.
  static QList<EngineScenario> demoScenarios(quint16 port = 0);

  // Routes on the three engine hosts (this object must outlive the server's use of them).
  void registerOn(SiteServer& server);
  // The same for an object the routes keep alive themselves.
  static void registerShared(SiteServer& server, std::shared_ptr<SimulatedEngines> engines);

  // Forgets how often each block page was shown.
  void resetBlocks();
  // Forgets which verification pages the user cleared (their "完成验证" button).
  void resetVerification();
  // Result pages served per engine ("google"/"baidu"/"sogou", "sogou-mobile" for the mobile pages)
  // and keyword, in order: page numbers.
  // Keywords match without regard to letter case, as on the real engines: the optimisation run
  // asks its stored page through a lower-cased page-2 link.
  QList<int> pagesServed(const QString& engine, const QString& keyword) const;
  void clearServed();

  // "http://www.baidu.localhost:PORT"; another variant: "http://noform.baidu.localhost:PORT".
  // Engines: "google", "google-fr" (the French Google host), "baidu", "sogou".
  static QString baseUrl(const QString& engine, quint16 port,
                         const QString& variant = QStringLiteral("www"));
  // An engine base address that cannot be reached: nobody listens on its port ("refused"), the
  // server takes the connection and never answers ("silent", served by registerOn), or its name
  // does not resolve ("unresolvable").
  static QString refusingBaseUrl(const QString& engine);
  static QString silentBaseUrl(const QString& engine, quint16 port);
  static QString unresolvableBaseUrl(const QString& engine);
  // The host variants served: "www", "noform", "lateform", "silent".
  static QStringList homeVariants();

 private:
  Response answer(const QString& engine, const Request& request);
  Response resultsPage(const QString& engine, const QString& keyword, int page,
                       const Request& request, bool mobile);
  Response verificationRedirect(const QString& engine, const QString& keyword, const QString& back);
  Response verificationPage(const QString& engine, const Request& request);
  Response challengeInPlace(const QString& engine, const QString& kind, const QString& keyword,
                            const QString& back);
  bool isCleared(const QString& engine, const QString& keyword) const;
  void reloadIfChanged();
  const EngineScenario* find(const QString& engine, const QString& keyword) const;

  mutable std::mutex mutex_;
  QList<EngineScenario> scenarios_;
  QMap<QString, int> blocksShown_;  // engine + keyword
  QMap<QString, QList<int>> served_;
  QSet<QString> cleared_;  // engine + keyword whose verification page was cleared
  QString file_;
  QString fileStamp_;  // the file's time and size when it was read
};

// The demo's engines: the scenario file is written with the demo table when it is missing and
// read again whenever it changes; without a file, the demo table in memory.
void registerDemoEngines(SiteServer& server, const QString& scenarioFile, quint16 port = 0);

}  // namespace testsites
