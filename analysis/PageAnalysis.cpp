#include "analysis/PageAnalysis.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUrl>

#include "analysis/AnalysisGrids.h"
#include "analysis/DeadLinks.h"
#include "analysis/KeywordDensity.h"
#include "analysis/PageFacts.h"
#include "browser/Browser.h"
#include "common/Logging.h"
#include "common/StatusBox.h"
#include "common/Wait.h"
#include "common/widgets/ResultGrid.h"

namespace analysis {

namespace {

constexpr int kShownTextLength = 20;
constexpr int kFullTextLength = 400;

void resetControls(const AnalysisControls& c) {
  c.lseourlgrid->setRowCount(1);
  c.lseokeygrid->setRowCount(2);
  c.lseocontent->clear();
  c.lseotitle->clear();
  c.lseodescription->clear();
  c.lseokey->clear();
  c.lseokeygrid->setCellText(1, keycol::Keyword, QStringLiteral("推荐密度"));
  for (int col = keycol::Title; col <= keycol::Body; ++col)
    c.lseokeygrid->setCellText(1, col, QStringLiteral("1~2"));
}

enum class Load { Refused, Failed, Stopped, Shown };

// Loads the page and waits until it shows text. Ends early when the load fails with nothing shown
// (the browser's own error page, or no body) or on the stop flag; a page that stays below 20
// characters waits for the stop. The engine reports a 404 or 500 answer as a failed load even when
// the answer carries a whole page: such a page is analysed like any other.
Load loadPageUnlogged(browser::Browser& web, const QString& address, StopFlag& stop,
                      const AnalysisOptions& options) {
  bool loadFailed = false;
  QObject context;
  QObject::connect(&web, &browser::Browser::loadFinished, &context,
                   [&loadFailed](bool ok) { loadFailed = loadFailed || !ok; });
  if (!web.navigate(navigationAddress(address))) return Load::Refused;
  bool failed = false;
  const common::wait::Result shown = common::wait::until(
      [&] {
        // Asked again on every poll: the error page may replace the old document a moment later.
        failed = loadFailed && !web.pageShown();
        return failed || characterCount(web.bodyText()) >= kShownTextLength;
      },
      stop);
  if (failed) return Load::Failed;
  if (shown != common::wait::Result::Done) return Load::Stopped;
  common::wait::until([&] { return characterCount(web.bodyText()) >= kFullTextLength; }, stop,
                      options.moreTextBoundMs);
  return Load::Shown;
}

Load loadPage(browser::Browser& web, const QString& address, StopFlag& stop,
              const AnalysisOptions& options) {
  static const char* const kNames[] = {"refused", "failed", "stopped", "shown"};
  const Load load = loadPageUnlogged(web, address, stop, options);
  if (load == Load::Refused || load == Load::Failed)
    qCWarning(lcAnalysis).noquote() << "page" << address << kNames[int(load)];
  else
    qCInfo(lcAnalysis).noquote() << "page" << address << kNames[int(load)];
  return load;
}

void fillLinkGrid(ResultGrid& grid, const QList<AnchorFact>& anchors) {
  grid.setUpdatesEnabled(false);
  grid.setRowCount(int(anchors.size()) + 1);
  for (int i = 0; i < anchors.size(); ++i) {
    const int row = i + 1;
    grid.setCellText(row, urlcol::Number, QString::number(row));
    grid.setCellText(row, urlcol::Text, anchors[i].innerHTML);
    grid.setCellText(row, urlcol::Title, anchors[i].title);
    grid.setCellText(row, urlcol::Address, anchors[i].href);
  }
  grid.setUpdatesEnabled(true);
}

}  // namespace

void fillKeywordGrid(ResultGrid& grid, const QStringList& keywords) {
  for (int i = 0; i < keywords.size(); ++i) {
    const int row = grid.addDataRow();
    grid.setCellText(row, keycol::Number, QString::number(i + 1));
    grid.setCellText(row, keycol::Keyword, keywords[i]);
  }
}

void showPageFacts(const AnalysisControls& c, const PageFacts& facts) {
  c.lseotitle->setText(facts.title);
  c.lseodescription->setText(facts.description);
  c.lseokey->setText(facts.keywords);
  fillLinkGrid(*c.lseourlgrid, facts.anchors);
}

QString navigationAddress(const QString& typed) {
  const QString address = typed.trimmed();
  if (address.isEmpty() || address.contains(QLatin1String("://")) ||
      address.startsWith(QLatin1String("about:"), Qt::CaseInsensitive))
    return address;
  return QStringLiteral("http://") + address;
}

AnalysisOutcome runPageAnalysis(const AnalysisControls& c, ServiceDatabase& db, StopFlag& stop,
                                StatusBox& status, LinkChecker& checker,
                                const AnalysisOptions& options) {
  AnalysisOutcome outcome;
  stop.clear();
  status.showText(QStringLiteral("正在进行网站SEO分析，请稍候..."));
  browser::Browser& web = *c.lseoweb;
  web.clear(stop);  // waits until the old page is gone
  resetControls(c);

  const QString address = c.lseourl->text().trimmed();
  const Load load = loadPage(web, address, stop, options);
  outcome.loaded = load == Load::Shown;

  if (load == Load::Shown) {
    if (const auto snapshot = web.snapshot(stop, browser::kScriptBoundMs, kPageFactFields)) {
      showPageFacts(c, walkElements(*snapshot, stop));
    }
  }
  if (load == Load::Shown || load == Load::Stopped) c.lseocontent->setPlainText(web.bodyText());
  common::wait::yield();

  const WebTextRow row = prepareWebText(address, c.lseotitle->text(), c.lseokey->text(),
                                        c.lseodescription->text(), c.lseocontent->toPlainText());
  outcome.stored = storeWebText(db, row, stop);

  common::wait::yield();
  fillKeywordGrid(*c.lseokeygrid, buildKeywordList(c.lseokeytarget->text(), c.lseokey->text()));

  AnalyseKeywordDensity(
      *c.lseokeygrid, *c.lseourlgrid,
      {c.lseotitle->text(), c.lseodescription->text(), c.lseocontent->toPlainText(), {}}, stop,
      status);
  AnalyseDeadLinks(*c.lseourlgrid, checker, stop, status, options.deadLinkProgress);

  status.hideBox();
  stop.set();
  return outcome;
}

}  // namespace analysis
