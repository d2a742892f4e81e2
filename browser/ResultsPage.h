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
  int entries = 0;        // the organic entries recognised on it
};

// How long a page whose DOM is ready and shows its entries may still take to end its load (which
// carries the HTTP status) before it is judged without it.
inline constexpr int kLoadEndMs = 1000;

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
  web::PageVerdict cannot(web::Unchecked why) const;

 private:
  Browser& browser_;
  QString probe_;
  QString address_;
  int page_;
  QElapsedTimer domReady_;   // since this keyword's results page was first read
  bool understood_ = false;  // its last read recognised entries or the no-results block
  ResultsPage result_;
};

// Loads address (a results page of row's engine on the host of base) and judges it. A verdict
// comes only from this keyword's results page: its DOM ready, still on the engine's results path
// and host, no error status, and organic result entries (by the row's patterns) or the engine's
// "no results" block in it; the target counts when an organic entry shows it (its links, its
// displayed address or its attributes), never the search box, an ad or the side column. A page
// that shows neither by the bound (a pager alone, renamed entries) is "could not check" as not
// understood; a verification, consent or block page, any other page, no page at all or the bound
// reached otherwise is "could not check", with the address.
ResultsPage askResultsPage(Browser& browser, const QString& address, const web::EngineRow& row,
                           const QString& target, int page, StopFlag& stop, int boundMs);

// Asks a page through ask(); on a verification page runs onBlock (the "wrong" box) and then lets
// verify (the verification window, shown the page's address) decide whether to ask it again;
// without verify, the page is asked once more by itself. No page is asked again without the user
// more than once.
using Verifier = std::function<bool(const QUrl& shown)>;
ResultsPage askClearingVerification(Browser& browser, const std::function<ResultsPage()>& ask,
                                    const std::function<void()>& onBlock, const Verifier& verify,
                                    StopFlag& stop);

}  // namespace browser
