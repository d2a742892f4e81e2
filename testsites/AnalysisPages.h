#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "testsites/SiteServer.h"

// The simulated pages of the page analysis and the dead-link check (any host; links meant for the
// dead-link check point at 127.0.0.1, which Qt Network reaches, on the port the page was served
// on):
// clang-format off
//   /seo/<name>   one page per row of analysisPages()
//   /seo/links    one anchor per row of linkCases()
//   /seo/skip     a very slow link, then a healthy one
//   /seo/nobody   a 404 answer without a body
//   /seo/custom   ?t= title, d= description, k= keywords, b= body text (anything left out is absent)
//   /seo/large    10,000 anchors and about 1 MB of text
//   /seo/many?n=  n anchors to healthy loopback links (default 200)
//   /link/...     the link answers: ok, missing (404), error (500), len404 (200, Content-Length 404),
//                 expires404 (200, "2404" in a date), redirect (to ok), redirect404 (to missing),
//                 slow?ms= (answers after ms, default 1500), silent (never answers)
// clang-format on
namespace testsites {

struct AnalysisAnchor {
  QString html;   // inner HTML
  QString title;  // title attribute ("" = none)
  QString href;   // href attribute as written; "%PORT%" stands for the server's port; null = none
};

struct AnalysisPage {
  QString name;        // served at /seo/<name>
  QStringList titles;  // TITLE elements: the first in the head, later ones in the body
  QString meta;        // META elements as written in the head
  QString text;        // body text (HTML-escaped when served)
  QList<AnalysisAnchor> anchors;
  QString script;    // a script at the end of the body
  int status = 200;  // HTTP status the page is served with
};

// known, twotitles, bare (no meta keywords, no anchors), quotes, empty, late, and two error answers
// that carry a whole page: notfound (404) and failing (500).
const QList<AnalysisPage>& analysisPages();
const AnalysisPage* findAnalysisPage(const QString& name);

// One row per kind of link the dead-link check meets, with the state a correct check reports.
struct LinkCase {
  QString name;
  QString href;            // as it stands in the grid's address column
  QString state;           // 有效, 死链, 连接失败 or 未知
  bool requested = false;  // whether the check sends a request for it
};
// Links on 127.0.0.1:port (and a refused port for the failed connection).
QList<LinkCase> linkCases(quint16 port);

QString analysisPageHtml(const AnalysisPage& page, quint16 port);
// The /seo/large page.
QString largeAnalysisPageHtml();

void registerAnalysisPages(SiteServer& server, const QString& host = QString());

}  // namespace testsites
