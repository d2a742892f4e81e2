#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <functional>

#include "common/StopFlag.h"
#include "common/Wait.h"
#include "web/Engines.h"
#include "web/PageVerdict.h"

namespace browser {

class Browser;

// What a results page of an engine showed, read in the page in one script call per try.
struct ResultsPage {
  web::PageVerdict verdict;
  // Found: the element (document.all order) of the entry's own title link, to be clicked.
  int titleLinkIndex = -1;
  QString titleLinkHref;  // its href as the browser resolved it
};

// How long a complete page may still be given to show its result entries (added by script)
// before it is taken for a page that is not a results page.
inline constexpr int kEntriesGraceMs = 5000;

// Judges the replies of one page, one script call (probe()) per try: decide() is false while the
// page may still become a results page.
class ResultsJudge {
 public:
  // host: the engine's host the results page must stay on; address: named when it fails.
  ResultsJudge(Browser& browser, const web::EngineRow& row, const QString& host,
               const QString& target, int page, QString address);
  const QString& probe() const { return probe_; }
  bool decide(const QVariant& reply);
  // The verdict once decided; could not check (no answer) when the wait ended otherwise.
  ResultsPage result(common::wait::Result waited) const;

 private:
  web::PageVerdict cannot(web::Unchecked why) const;
  Browser& browser_;
  QString probe_;
  QString address_;
  int page_;
  QElapsedTimer sinceComplete_;
  ResultsPage result_;
};

// Loads address (a results page of row's engine on the host of base) and judges it. A verdict
// comes only from this keyword's results page: the document complete, still on the engine's
// results path and host, no error status, and result entries, the pager or the engine's "no
// results" phrase in it; the target counts when a result entry shows it (its links, its displayed
// address or its attributes), never the search box. A verification, consent or block page, any
// other page, no page at all or the bound reached is "could not check", with the address.
ResultsPage AskResultsPage(Browser& browser, const QString& address, const web::EngineRow& row,
                           const QString& target, int page, StopFlag& stop, int boundMs);

// Asks a page through ask(); on a verification page runs onBlock (the "wrong" box) and then lets
// verify (the verification window, shown the page's address) decide whether to ask it again;
// without verify, the page is asked once more by itself. No page is asked again without the user
// more than once.
using Verifier = std::function<bool(const QUrl& shown)>;
ResultsPage AskClearingVerification(Browser& browser, const std::function<ResultsPage()>& ask,
                                    const std::function<void()>& onBlock, const Verifier& verify,
                                    StopFlag& stop);

}  // namespace browser
