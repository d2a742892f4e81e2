// Figures for the site analysis, each against a plain baseline in the same run:
//  1. the 10,000-anchor page (about 1 MB of text): from page loaded to both grids filled, against
//     the bare snapshot script alone (every field; also printed: the snapshot of the fields the
//     analysis reads);
//  2. the density of 20 keywords over that page's texts, against one plain counting pass per
//  keyword;
//  3. the dead-link check of 200 loopback links, against a plain sequential GET loop.
// Run: xvfb-run -a build/bench/analysis/bench_analysis [rounds]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>

#include "analysis/AnalysisGrids.h"
#include "analysis/DeadLinks.h"
#include "analysis/KeywordDensity.h"
#include "analysis/PageAnalysis.h"
#include "analysis/PageFacts.h"
#include "bench/support/SummaryLine.h"
#include "browser/Browser.h"
#include "common/StatusBox.h"
#include "common/widgets/ResultGrid.h"
#include "testsites/AnalysisPages.h"
#include "testsites/SiteServer.h"
#include "testsites/WebEngineEnvironment.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

class QuietStatus : public StatusBox {
 public:
  void showText(const QString& t) override { text_ = t; }
  void hideBox() override {}
  QString text() const override { return text_; }

 private:
  QString text_;
};

}  // namespace

int main(int argc, char** argv) {
  testsites::prepareWebEngineEnvironment();
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

  testsites::SiteServer server;
  testsites::registerAnalysisPages(server);
  server.setKeepRequests(false);
  if (!server.start()) {
    std::fprintf(stderr, "server did not start\n");
    return 1;
  }

  // 1. page loaded -> both grids filled, against the bare snapshot.
  browser::Browser web;
  StopFlag stop;
  if (!web.navigateAndWait(server.baseUrl() + QStringLiteral("/seo/large"), stop, 60000)) {
    std::fprintf(stderr, "the large page did not load\n");
    return 1;
  }
  QLineEdit url, target, title, description, keywords;
  QPlainTextEdit content;
  ResultGrid keyGrid(QStringLiteral("lseokeygrid"), analysis::keyGridColumns()),
      urlGrid(QStringLiteral("lseourlgrid"), analysis::urlGridColumns());
  const analysis::AnalysisControls c{&url,      &target,  &web,     &title,  &description,
                                     &keywords, &content, &keyGrid, &urlGrid};
  std::vector<double> bare, bareFacts, filled;
  int anchors = 0;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    const auto snap = web.snapshot(stop, 60000);
    bare.push_back(t.nsecsElapsed() / 1e6);
    if (!snap) return 1;
    t.restart();
    const auto facts = web.snapshot(stop, 60000, analysis::kPageFactFields);
    bareFacts.push_back(t.nsecsElapsed() / 1e6);
    if (!facts) return 1;

    urlGrid.setRowCount(1);
    keyGrid.setRowCount(2);
    t.restart();
    // As runPageAnalysis reads the page: a snapshot of the fields the walk uses, then the body
    // text.
    const auto again = web.snapshot(stop, 60000, analysis::kPageFactFields);
    if (!again) return 1;
    analysis::showPageFacts(c, analysis::walkElements(*again, stop));
    content.setPlainText(web.bodyText());
    analysis::fillKeywordGrid(
        keyGrid, analysis::buildKeywordList(QStringLiteral("网站优化"), keywords.text()));
    filled.push_back(t.nsecsElapsed() / 1e6);
    anchors = urlGrid.rowCount() - 1;
  }
  std::printf("large page (%d anchors, %lld characters of text), median of %d:\n", anchors,
              static_cast<long long>(content.toPlainText().size()), rounds);
  std::printf("  bare snapshot script       %9.1f ms   (every field)\n", median(bare));
  std::printf("  bare snapshot, page facts  %9.1f ms   (the fields the analysis reads)\n",
              median(bareFacts));
  std::printf("  loaded -> both grids       %9.1f ms   ratio %.2f (%.2f against the facts alone)\n",
              median(filled), median(filled) / median(bare), median(filled) / median(bareFacts));

  // 2. density of 20 keywords.
  QStringList words{
      QStringLiteral("网站优化"), QStringLiteral("keyword"), QStringLiteral("density"),
      QStringLiteral("text"),     QStringLiteral("large"),   QStringLiteral("page"),
      QStringLiteral("链接"),     QStringLiteral("网站"),    QStringLiteral("优化"),
      QStringLiteral("for"),      QStringLiteral("the"),     QStringLiteral("k"),
      QStringLiteral("e"),        QStringLiteral("y"),       QStringLiteral("网"),
      QStringLiteral("站"),       QStringLiteral("优"),      QStringLiteral("化"),
      QStringLiteral("seo"),      QStringLiteral("词")};
  const analysis::DensitySources sources{title.text(), description.text(), content.toPlainText(),
                                         analysis::anchorTexts(urlGrid)};
  std::vector<double> plain, density;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    qint64 sink = 0;
    for (const QString& w : words)
      sink += sources.body.count(w) + sources.title.count(w) + sources.description.count(w);
    plain.push_back(t.nsecsElapsed() / 1e6);
    // The density's one pass over each text (lengths and character tallies) is timed with it.
    t.restart();
    analysis::DensitySources measured = sources;
    analysis::measureLengths(measured);
    int cells = 0;
    for (const QString& w : words) cells += analysis::keywordDensity(w, measured, stop).body.size();
    density.push_back(t.nsecsElapsed() / 1e6);
    if (sink < 0 || cells < 0) return 1;
  }
  std::printf("density of %lld keywords over the large page, median of %d:\n",
              static_cast<long long>(words.size()), rounds);
  std::printf("  plain count per keyword    %9.1f ms\n", median(plain));
  std::printf("  keyword density            %9.1f ms   ratio %.2f\n", median(density),
              median(density) / median(plain));
  bench::printSummaryRatio("page analysis, 10,000 anchors, against the bare snapshot script",
                           median(filled) / median(bare), "<= 1.05");
  bench::printSummaryRatio("keyword density, 20 keywords over 1 MB, against plain counting",
                           median(density) / median(plain), "<= 1.3");

  // 3. 200 loopback links.
  const int n = 200;
  QStringList links;
  for (int i = 0; i < n; ++i) links << server.baseUrl() + QStringLiteral("/link/ok?i=%1").arg(i);
  // Both in turn, several rounds: one pass of 200 loopback requests is short enough for a busy
  // machine to skew it.
  ResultGrid linkGrid(QStringLiteral("lseourlgrid"), analysis::urlGridColumns());
  for (const QString& l : links)
    linkGrid.setCellText(linkGrid.addDataRow(), analysis::urlcol::Address, l);
  QuietStatus status;
  std::vector<double> loops, checks;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    {
      QNetworkAccessManager manager;
      for (const QString& l : links) {
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(l)));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) loop.exec();
        reply->readAll();
        reply->deleteLater();
      }
    }
    loops.push_back(t.nsecsElapsed() / 1e6);
    for (int row = 1; row < linkGrid.rowCount(); ++row) {
      linkGrid.setCellText(row, analysis::urlcol::State, QString());
      linkGrid.setCellText(row, analysis::urlcol::Seconds, QString());
    }
    t.restart();
    analysis::LinkChecker checker;  // a new connection, as the loop's new manager has
    analysis::AnalyseDeadLinks(linkGrid, checker, stop, status);
    checks.push_back(t.nsecsElapsed() / 1e6);
  }
  const double loopMs = median(loops), checkMs = median(checks);
  int valid = 0;
  for (int r = 1; r < linkGrid.rowCount(); ++r)
    valid += linkGrid.cellText(r, analysis::urlcol::State) == QStringLiteral("有效");
  std::printf("dead-link check of %d loopback links (%d valid), median of %d:\n", n, valid, rounds);
  std::printf("  plain sequential GET loop  %9.1f ms\n", loopMs);
  std::printf("  dead-link check            %9.1f ms   ratio %.2f\n", checkMs, checkMs / loopMs);
  bench::printSummaryRatio("dead-link check, 200 loopback links, against a plain GET loop",
                           checkMs / loopMs, "<= 1.2");
  return 0;
}
