// The facade's snapshot of the 10,000-anchor page in ONE call against its channel's floor (the
// page's own read of every field, plus handing the snapshot's text out of the page through the
// script channel), against the read alone and against a bare element count; and a navigation
// through the facade against a bare QWebEngineView load of the same page, as the median of the
// rounds' ratios with their spread.
// Run: xvfb-run -a build/bench/browser/bench_browser [rounds]
#include <QApplication>
#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>

#include "bench/support/SummaryLine.h"
#include "browser/Browser.h"
#include "browser/SnapshotTransfer.h"
#include "common/Wait.h"
#include "testsites/BrowserPages.h"
#include "testsites/SiteServer.h"
#include "testsites/WebEngineEnvironment.h"

namespace {

// Every field a full snapshot holds, read for every element; only their total length leaves.
const char kReadEveryField[] = R"JS((function () {
  var all = document.all, n = 0, root = document.documentElement, body = document.body;
  var len = function (v) { return typeof v === 'string' ? v.length : 0; };
  for (var i = 0; i < all.length; i++) {
    var e = all[i], whole = e === root || e === body;
    n += len(e.tagName) + len(e.name) + len(e.value) + len(e.href) + len(e.title) + len(e.id) +
         len(e.getAttribute('content')) + len(e.getAttribute('ondragstart'));
    if (!whole) n += len(e.innerText) + len(e.innerHTML);
  }
  return n;
})())JS";

// Runs script in the bare page's world of the facade's scripts; the milliseconds until its answer
// is here, and the answer's length when it is a text.
double timedScript(QWebEngineView& view, const QString& script, StopFlag& stop,
                   qsizetype* length = nullptr) {
  QElapsedTimer t;
  t.start();
  common::wait::Loop loop;
  view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
    if (length) *length = v.toString().size();
    loop.finish();
  });
  loop.run(&stop, 60000);
  return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  testsites::prepareWebEngineEnvironment();
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : bench::kSpreadRounds;

  testsites::SiteServer server;
  testsites::registerBrowserPages(server);
  if (!server.start()) {
    std::fprintf(stderr, "server did not start\n");
    return 1;
  }
  const QString large =
      server.baseUrl(QStringLiteral("pages.localhost")) + QStringLiteral("/large");

  // The bare view has a profile of its own, so its page runs in a renderer process of its own:
  // sharing one, each side's collections of the other's garbage and the other page's work after
  // its load were charged to whichever side ran next.
  QWebEngineProfile bareProfile;
  QWebEngineView facadeView, bareView;
  bareView.setPage(new QWebEnginePage(&bareProfile, &bareView));
  browser::Browser facade(&facadeView);
  StopFlag stop;

  // Warm-up: both views load the page once.
  facade.navigateAndWait(large, stop, 60000);
  auto bareLoad = [&](const QString& url) {
    QElapsedTimer t;
    t.start();
    bareView.load(QUrl(url));
    common::wait::forSignal(&bareView, &QWebEngineView::loadFinished, stop, 60000);
    return t.nsecsElapsed() / 1e6;
  };
  bareLoad(large);

  // Navigations alone: both pages in the same state (no snapshot held by the facade's page).
  std::vector<double> navOnlyFacade, navOnlyBare;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer t;
    t.start();
    facade.navigateAndWait(large, stop, 60000);
    navOnlyFacade.push_back(t.nsecsElapsed() / 1e6);
    navOnlyBare.push_back(bareLoad(large));
  }

  std::vector<double> navFacade, navBare, navRatios, snapFacade, snapWalker, snapBare, snapNoText,
      snapNoHtml, snapTags, readBare, handOut, floorRatios, readRatios, parse;
  int elements = 0, counted = 0;
  qsizetype snapshotLength = 0, handedLength = 0;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer t;
    t.start();
    facade.navigateAndWait(large, stop, 60000);
    navFacade.push_back(t.nsecsElapsed() / 1e6);
    navBare.push_back(bareLoad(large));
    navRatios.push_back(navBare.back() > 0 ? navFacade.back() / navBare.back() : 0.0);

    t.restart();
    auto snap = facade.snapshot(stop, 60000);
    snapFacade.push_back(t.nsecsElapsed() / 1e6);
    elements = snap ? snap->size() : -1;

    t.restart();
    common::wait::Loop loop;
    bareView.page()->runJavaScript(QStringLiteral("document.all.length"), [&](const QVariant& v) {
      counted = v.toInt();
      loop.finish();
    });
    loop.run(&stop, 60000);
    snapBare.push_back(t.nsecsElapsed() / 1e6);

    // What the page itself needs to read the same fields of every element, returning nothing but
    // a total length: the floor under any way of getting them out.
    readBare.push_back(timedScript(bareView, QString::fromLatin1(kReadEveryField), stop));

    // The same text the snapshot hands out, made and kept in the bare page beforehand, then
    // handed out alone: what the script channel costs for it.
    timedScript(bareView,
                QStringLiteral("window.__benchText = %1; 0")
                    .arg(browser::snapshotScript(1, browser::AllFields)),
                stop);
    handOut.push_back(
        timedScript(bareView, QStringLiteral("window.__benchText"), stop, &handedLength));
    timedScript(bareView, QStringLiteral("window.__benchText = null; 0"), stop);
    const double floor = readBare.back() + handOut.back();
    floorRatios.push_back(floor > 0 ? snapFacade.back() / floor : 0.0);
    readRatios.push_back(readBare.back() > 0 ? snapFacade.back() / readBare.back() : 0.0);
  }
  // The partial snapshots, each round on a page of its own: run in the rounds above, their garbage
  // was collected in the next round's full snapshot.
  for (int i = 0; i < rounds; ++i) {
    facade.navigateAndWait(large, stop, 60000);
    QElapsedTimer t;
    t.start();
    facade.snapshot(stop, 60000, browser::TagName | browser::Name | browser::Href | browser::Id);
    snapWalker.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    facade.snapshot(stop, 60000, browser::AllFields & ~browser::InnerText);
    snapNoText.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    facade.snapshot(stop, 60000, browser::AllFields & ~browser::InnerHTML);
    snapNoHtml.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    facade.snapshot(stop, 60000, browser::TagName);
    snapTags.push_back(t.nsecsElapsed() / 1e6);
  }
  {
    // The facade's own answer, for its length beside the bare page's.
    common::wait::Loop loop;
    QVariant answer;
    facadeView.page()->runJavaScript(browser::snapshotScript(1, browser::AllFields),
                                     QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                                       answer = v;
                                       loop.finish();
                                     });
    loop.run(&stop, 60000);
    snapshotLength = answer.toString().size();
    // This side's share of the snapshot: reading that text into elements.
    for (int i = 0; i < rounds; ++i) {
      QElapsedTimer t;
      t.start();
      const auto read = browser::readSnapshot(answer, 1, browser::AllFields);
      parse.push_back(t.nsecsElapsed() / 1e6);  // its release is not part of it
    }
  }

  const double nf = median(navFacade), nb = median(navBare), sf = median(snapFacade),
               sb = median(snapBare);
  std::printf("bench_browser: %d rounds, medians, page %s\n", rounds, qPrintable(large));
  std::printf("snapshot (facade, one call, all fields): %8.1f ms  %d elements\n", sf, elements);
  std::printf("snapshot (tagName, Name, href, id only)  : %8.1f ms\n", median(snapWalker));
  std::printf("snapshot, all but innerText            : %8.1f ms\n", median(snapNoText));
  std::printf("snapshot, all but innerHTML            : %8.1f ms\n", median(snapNoHtml));
  std::printf("snapshot, tagName only                 : %8.1f ms\n", median(snapTags));
  std::printf("bare runJavaScript element count       : %8.1f ms  %d elements\n", sb, counted);
  std::printf("snapshot / bare count ratio            : %8.1f\n", sb > 0 ? sf / sb : 0.0);
  const double rb = median(readBare), ho = median(handOut);
  std::printf("bare in-page read of every field       : %8.1f ms (%.1f x the count)\n", rb,
              sb > 0 ? rb / sb : 0.0);
  std::printf("snapshot / bare in-page read ratio     : %8.2f (median of the rounds' ratios)\n",
              median(readRatios));
  std::printf(
      "the same text handed out, alone        : %8.1f ms (%lld characters; the "
      "facade's answer %lld)\n",
      ho, static_cast<long long>(handedLength), static_cast<long long>(snapshotLength));
  std::printf("channel floor (read + hand-out)        : %8.1f ms\n", rb + ho);
  std::printf("the text read into elements (client)   : %8.1f ms\n", median(parse));
  std::printf("snapshot / channel floor ratio         : %8.2f (median of the rounds' ratios)\n",
              median(floorRatios));
  std::printf("  rounds (snapshot / read + hand-out ms):");
  for (size_t i = 0; i < snapFacade.size(); ++i)
    std::printf(" %.0f/%.0f+%.0f", snapFacade[i], readBare[i], handOut[i]);
  std::printf("\n");
  std::printf("navigateAndWait (facade)               : %8.1f ms\n", nf);
  std::printf("bare QWebEngineView load->loadFinished : %8.1f ms\n", nb);
  std::printf("facade / bare navigation ratio         : %8.2f (rounds:", median(navRatios));
  for (double r : navRatios) std::printf(" %.2f", r);
  std::printf(")\n");
  const double nof = median(navOnlyFacade), nob = median(navOnlyBare);
  std::printf("navigations alone (no snapshot between): facade %.1f ms, bare %.1f ms, ratio %.2f\n",
              nof, nob, nob > 0 ? nof / nob : 0.0);
  bench::printSummarySpread("facade navigateAndWait against a bare view load", navRatios,
                            "<= 1.05");
  bench::printSummarySpread("full snapshot of the 10,000-anchor page against its channel's floor",
                            floorRatios, "<= 1.1");
  bench::printSummaryRatio("full snapshot of the 10,000-anchor page against the page's own read",
                           median(readRatios), "<= 1.2");
  return 0;
}
