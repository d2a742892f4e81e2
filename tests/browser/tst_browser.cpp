#include <QFileInfo>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtTest>

#include "browser/Browser.h"
#include "browser/SnapshotTransfer.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ViewOnFirstLoad.h"
#include "testsites/BrowserPages.h"
#include "testsites/Engines.h"
#include "testsites/SiteServer.h"
#include "testsites/TlsSite.h"
#include "testsites/WebEngineEnvironment.h"
#include "web/Engines.h"

using browser::Action;
using browser::Browser;
using browser::PageAnswer;
using browser::PageTest;

namespace {
// A snapshot's index of the first element matching.
// The facade's users wait on the page's body text or its location through waitOnPage.
common::wait::Result waitForBodyText(Browser& b, const std::function<bool(const QString&)>& test,
                                     StopFlag& stop, int boundMs = common::wait::kNoBound) {
  return b.waitOnPage([&] { return test(b.bodyText()); }, stop, boundMs);
}

common::wait::Result waitForLocationChange(Browser& b, const QUrl& from, StopFlag& stop,
                                           int boundMs = common::wait::kNoBound) {
  return b.waitOnPage([&] { return b.location() != from; }, stop, boundMs);
}

int find(const browser::Snapshot& s, const std::function<bool(const browser::Element&)>& f) {
  for (const auto& e : s.elements)
    if (f(e)) return e.index;
  return -1;
}
int byId(const browser::Snapshot& s, const QString& id) {
  return find(s, [&](const browser::Element& e) { return e.id == id; });
}
}  // namespace

class TstBrowser : public QObject {
  Q_OBJECT

 public:
  static void initMain() { testsites::prepareWebEngineEnvironment(); }

 private:
  testsites::SiteServer server_;
  testsites::SimulatedEngines engines_;
  QString url(const QString& path, const QString& host = QStringLiteral("pages.localhost")) const {
    return server_.baseUrl(host) + path;
  }

 private slots:
  void initTestCase() {
    testsites::registerBrowserPages(server_);
    engines_.registerOn(server_);
    // 250 alerts, the last one long, then a marker.
    server_.route(
        QString(), QStringLiteral("/alert-loop"),
        testsites::Response::html(QStringLiteral(
            "<html><body><script>for (var i = 1; i <= 250; i++) alert('n' + i + (i == "
            "250 ? 'x'.repeat(5000) : ''));</script><p id='done'>done</p></body></html>")));
    QVERIFY(server_.start());
  }

  void navigateAndRead() {
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), stop, 20000));
    QCOMPARE(b.location(), QUrl(url(QStringLiteral("/plain"))));
    QVERIFY(b.html().contains(QStringLiteral("Hello plain")));
    QVERIFY(b.html().startsWith(QStringLiteral("<html")));
    QVERIFY(b.bodyText().contains(QStringLiteral("Hello plain")));
    QVERIFY(b.pageShown());
    QCOMPARE(b.title(), QStringLiteral("Plain page"));
  }

  // The page, and with it the browser, comes with the first use: refused addresses, the location
  // and a stop make none, and the view stays behind its blank panel until the first load.
  void pageMadeAtFirstUse() {
    QWidget host;
    auto* view = new QWebEngineView;
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(showViewOnFirstLoad(view, &host));
    Browser b(view);
    host.resize(400, 300);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(!b.navigate(QString()));
    QVERIFY(!b.navigate(QStringLiteral("ftp://pages.localhost/")));
    QCOMPARE(b.location(), QUrl());
    b.stopLoading();
    QCoreApplication::processEvents();
    QVERIFY(!b.hasPage());
    QVERIFY(!view->findChild<QWebEnginePage*>());
    QVERIFY(!view->isVisible());
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), stop, 20000));
    QVERIFY(b.hasPage());
    QCOMPARE(view->page(), b.page());
    QVERIFY(view->isVisible());
    QVERIFY(b.bodyText().contains(QStringLiteral("Hello plain")));
  }

  // A page that asks as a phone lays out as one: its view held to the phone's width, its
  // scripts reading the phone's navigator and screen. The simulated mobile engine gives its list
  // only to such a page; the same phone's request from a wide window is sent to the home page.
  // Back on the desktop, the view widens again and the page asks as a desktop.
  void phoneAsksAndLaysOutAsAPhone_data() {
    QTest::addColumn<bool>("wide");
    QTest::newRow("held to the phone's width") << false;
    QTest::newRow("a wide window") << true;
  }
  void phoneAsksAndLaysOutAsAPhone() {
    QFETCH(bool, wide);
    QWidget host;
    auto* view = new QWebEngineView;
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(showViewOnFirstLoad(view, &host));
    Browser b(view);
    host.resize(1000, 500);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), stop, 20000));
    QVERIFY(view->width() > 600);
    b.setMobile(true);
    QCOMPARE(view->width(), browser::kPhoneWidth);
    if (wide) {  // the width lost, the user agent kept
      view->setMaximumWidth(QWIDGETSIZE_MAX);
      view->resize(1000, view->height());
      QVERIFY(view->width() > 600);
    }
    const QString base =
        testsites::SimulatedEngines::baseUrl(QStringLiteral("sogou"), server_.port());
    QVERIFY(b.navigate(web::mobileResultsAddress(base, QStringLiteral("seo优化"), 1)));
    // The facade's scripts run in a world of their own: the page's navigator and screen are read
    // by a script of the page's.
    const QString read = QStringLiteral(
        "(function () { var s = document.createElement('script');"
        " s.textContent = 'document.documentElement.dataset.seen = JSON.stringify("
        "[navigator.userAgent.indexOf(\\'Mobile\\') >= 0, screen.width])';"
        " document.documentElement.appendChild(s); var page = JSON.parse("
        "document.documentElement.dataset.seen);"
        " return [location.pathname, document.querySelectorAll('#res .vrResult').length,"
        " innerWidth, page[0], page[1], matchMedia('(max-width: 600px)').matches]; })()");
    // Read until the page settled: the list put in, or the home page shown.
    const QString path = wide ? QStringLiteral("/") : QStringLiteral("/web/searchList.jsp");
    QVariantList seen;
    QTRY_VERIFY_WITH_TIMEOUT(
        (seen = b.evaluate(read, stop).value_or(QVariant()).toList()).size() == 6 &&
            seen[0].toString() == path && (wide || seen[1].toInt() > 0),
        20000);
    QCOMPARE(seen[1].toInt(), wide ? 0 : 10);
    QCOMPARE(seen[2].toInt() <= browser::kPhoneWidth, !wide);
    QVERIFY(seen[3].toBool());
    QCOMPARE(seen[4].toInt(), browser::kPhoneWidth);
    QCOMPARE(seen[5].toBool(), !wide);

    b.setMobile(false);
    QCOMPARE(view->maximumWidth(), QWIDGETSIZE_MAX);
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), stop, 20000));
    QTRY_VERIFY(view->width() > 600);
    QTRY_VERIFY(b.evaluate(QStringLiteral("innerWidth"), stop).value_or(QVariant()).toInt() > 600);
    const QVariantList desktop = b.evaluate(read, stop).value_or(QVariant()).toList();
    QCOMPARE(desktop.size(), 6);
    QVERIFY(!desktop[3].toBool());
    QVERIFY(desktop[4].toInt() > browser::kPhoneWidth);
  }

  // A page given back goes with its renderer: the view waits behind its panel again and the next
  // use makes a fresh page with the same modes. Refused while one of the facade's waits runs.
  void pageGivenBack() {
    QWidget host;
    auto* view = new QWebEngineView;
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(showViewOnFirstLoad(view, &host));
    Browser b(view);
    b.setScriptsEnabled(false);
    host.resize(400, 300);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain"), QStringLiteral("given.localhost")),
                              stop, 20000));
    QPointer<QWebEnginePage> first = b.page();
    bool refused = false;
    b.waitOnPage(
        [&] {
          refused = !b.releasePage();
          return true;
        },
        stop, 5000);
    QVERIFY(refused);
    QVERIFY(b.hasPage());
    QTRY_VERIFY(first->renderProcessPid() > 0);
    const QString renderer = QStringLiteral("/proc/%1").arg(first->renderProcessPid());

    QVERIFY(b.releasePage());
    QVERIFY(!b.hasPage());
    QVERIFY(!view->isVisible());
    QTRY_VERIFY(first.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(renderer), 20000);
    QVERIFY(!view->findChild<QWebEnginePage*>());

    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), stop, 20000));
    QCOMPARE(view->page(), b.page());
    QVERIFY(view->isVisible());
    QVERIFY(b.bodyText().contains(QStringLiteral("Hello plain")));
    QVERIFY(!b.page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
  }

  // A view left hidden with no work on its page discards the page (no renderer); shown again the
  // page is active and shows its address again; work while it is discarded takes a fresh page.
  void discardedWhileHidden() {
    QWidget host;
    auto* view = new QWebEngineView;
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(showViewOnFirstLoad(view, &host));
    Browser b(view);
    b.setDiscardWhenHidden(200);
    host.resize(400, 300);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    StopFlag stop;
    const QString plain = url(QStringLiteral("/plain"), QStringLiteral("hidden.localhost"));
    QVERIFY(b.navigateAndWait(plain, stop, 20000));
    common::wait::forMs(500);
    QVERIFY(!b.isDiscarded());  // shown: kept

    host.hide();
    QTRY_VERIFY(b.isDiscarded());
    QTRY_COMPARE(view->page()->renderProcessPid(), qint64(0));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(!b.isDiscarded());
    QCOMPARE(
        waitForBodyText(
            b, [](const QString& text) { return text.contains(QStringLiteral("Hello plain")); },
            stop, 20000),
        common::wait::Result::Done);
    QCOMPARE(b.location(), QUrl(plain));

    host.hide();
    QTRY_VERIFY(b.isDiscarded());
    QPointer<QWebEnginePage> discarded = view->page();
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain?again")), stop, 20000));
    QVERIFY(b.page() != discarded);
    QVERIFY(b.bodyText().contains(QStringLiteral("Hello plain")));
  }

  void snapshotAndClick() {
    Browser b;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), 20000));
    auto snap = b.snapshot();
    QVERIFY(snap);
    QStringList tags;
    for (const auto& e : snap->elements) tags << e.tagName;
    QCOMPARE(tags.first(), QStringLiteral("HTML"));
    QVERIFY(tags.contains(QStringLiteral("TITLE")));
    int rel = -1;
    for (const auto& e : snap->elements)
      if (e.id == QStringLiteral("rel")) rel = e.index;
    QVERIFY(rel >= 0);
    const auto& a = snap->elements[rel];
    QCOMPARE(a.tagName, QStringLiteral("A"));
    QCOMPARE(a.href, url(QStringLiteral("/result?wd=rel")));
    QCOMPARE(a.title, QStringLiteral("Rel"));
    QCOMPARE(a.innerHTML, QStringLiteral("relative <b>link</b>"));
    QCOMPARE(a.innerText, QStringLiteral("relative link"));
    const QUrl before = b.location();
    QCOMPARE(b.click(*snap, rel), Action::Ok);
    StopFlag stop;
    QCOMPARE(waitForLocationChange(b, before, stop, 10000), common::wait::Result::Done);
    QCOMPARE(waitForBodyText(
                 b, [](const QString& t) { return t.contains(QStringLiteral("result:rel")); }, stop,
                 10000),
             common::wait::Result::Done);
  }
  void snapshotFields() {
    Browser b;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), 20000));
    auto s = b.snapshot();
    QVERIFY(s);
    QCOMPARE(s->url, QUrl(url(QStringLiteral("/plain"))));
    const int meta = find(*s, [](const auto& e) {
      return e.tagName == QStringLiteral("META") && e.name == QStringLiteral("Description");
    });
    QVERIFY(meta >= 0);
    QCOMPARE(s->elements[meta].content, QStringLiteral("a plain page"));
    const int title = find(*s, [](const auto& e) { return e.tagName == QStringLiteral("TITLE"); });
    QCOMPARE(s->elements[title].innerHTML, QStringLiteral("Plain page"));
    const int input = find(*s, [](const auto& e) { return e.tagName == QStringLiteral("INPUT"); });
    QCOMPARE(s->elements[input].name, QStringLiteral("q"));
    QCOMPARE(s->elements[input].value, QStringLiteral("v1"));
    const int ta = find(*s, [](const auto& e) { return e.tagName == QStringLiteral("TEXTAREA"); });
    QCOMPARE(s->elements[ta].value, QStringLiteral("t"));
    const int noaddr = find(*s, [](const auto& e) { return e.name == QStringLiteral("noaddr"); });
    QCOMPARE(s->elements[noaddr].tagName, QStringLiteral("A"));
    QCOMPARE(s->elements[noaddr].href, QString());
    const int two = find(*s, [](const auto& e) {
      return e.tagName == QStringLiteral("A") && e.innerText == QStringLiteral("2");
    });
    QCOMPARE(s->elements[two].href, QStringLiteral("http://other.localhost/x"));
    const auto info = b.elementById(QStringLiteral("para"));
    QVERIFY(info.exists);
    QCOMPARE(info.styleVisibility, QStringLiteral("hidden"));
    QCOMPARE(info.computedVisibility, QStringLiteral("hidden"));
    QCOMPARE(info.tagName, QStringLiteral("P"));
    QVERIFY(!b.elementById(QStringLiteral("nope")).exists);
  }

  // Every field of every element equals what the page reports for it read directly, one property
  // at a time; fields left out of the mask stay empty.
  void snapshotMatchesDirectReads_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<unsigned>("fields");
    // Texts holding what the transfer must carry unchanged: quotes, backslashes, escapes written
    // out, control characters, line and paragraph separators, a lone surrogate, NUL.
    const QString odd = QStringLiteral(
        "<p id='q' title='say \"hi\" \\ \\u0041 ],[\",\"'>quote \" back \\ tab\t ctl \x01 "
        "sep \u2028 \u2029 中文 😀</p><div id='set'></div>"
        "<script>var d = document.getElementById('set');"
        " d.setAttribute('title', 'nul\\u0000 lone\\ud800 end\\udc00');"
        " d.textContent = 'text\\u0000 \\ud83d x \\u001f \\\\u0022';"
        " d.setAttribute('content', '[\"\\\\\"]'); d.id = 'set\\n2';</script>");
    // Elements without attributes whose fields still have a value, and names a form control
    // shadows.
    const QString bare = QStringLiteral(
        "<base><a>no address</a><form><input name='name'><input id='id'><input name='title'>"
        "<input name='href'><input></form><select><option>first</option><option value='v'>"
        "second</option></select><textarea>area</textarea><output>out</output><ol><li>item</li>"
        "</ol><progress></progress><button>press</button><svg><a><text>svg text</text></a>"
        "<title>svg title</title></svg><meta content='c'><p ondragstart='return false'>drag</p>"
        "<script>document.forms[0].elements[4].value = 'typed';</script>");
    // The snapshot leaves the page as fields with U+0001 between them: a field holding that
    // separator, and surrogate halves that would only look paired once the fields are joined.
    const QString separated = QStringLiteral(
        "<p id='s\u0001p' title='a\u0001b'>one \u0001 two \uFFFD [\\\"</p>"
        "<div id='set'></div><script>var d = document.getElementById('set');"
        " d.setAttribute('ondragstart', 'high\\ud83d'); d.id = '\\ude00low';</script>");
    const QString separatorOnly = QStringLiteral(
        "<p title='x\u0001'>\u0001</p><a href='/a?\u0001' name='\u0001'>[\u0001]</a>");
    QTest::newRow("odd characters") << odd << unsigned(browser::AllFields);
    QTest::newRow("separator and pair halves") << separated << unsigned(browser::AllFields);
    QTest::newRow("separator only") << separatorOnly << unsigned(browser::AllFields);
    QTest::newRow("no attributes") << bare << unsigned(browser::AllFields);
    QTest::newRow("tag names only") << bare << unsigned(browser::TagName);
    QTest::newRow("no fields") << odd << 0u;
    QTest::newRow("texts and ids")
        << odd + bare << unsigned(browser::InnerText | browser::InnerHTML | browser::Id);
    QTest::newRow("all but texts")
        << odd + bare << unsigned(browser::AllFields & ~(browser::InnerText | browser::InnerHTML));
  }
  void snapshotMatchesDirectReads() {
    QFETCH(QString, body);
    QFETCH(unsigned, fields);
    Browser b;
    StopFlag stop;
    QVERIFY(b.setHtml(QStringLiteral("<html><head><title>t</title></head><body>") + body +
                          QStringLiteral("</body></html>"),
                      stop, 10000, QUrl(url(QStringLiteral("/dir/page")))));
    const auto snap = b.snapshot(stop, 10000, fields);
    QVERIFY(snap);
    QCOMPARE(snap->url, b.location());
    const auto direct = b.evaluate(QStringLiteral(R"JS((function () {
      var all = document.all, out = [];
      var s = function (v) { return typeof v === 'string' ? v : ''; };
      for (var i = 0; i < all.length; i++) {
        var e = all[i], whole = e === document.documentElement || e === document.body;
        out.push([e.tagName,
          typeof e.name === 'string' ? e.name : (e.getAttribute('name') || ''), s(e.value),
          s(e.href), whole ? '' : typeof e.innerText === 'string' ? e.innerText : e.textContent,
          whole ? '' : s(e.innerHTML),
          typeof e.title === 'string' ? e.title : (e.getAttribute('title') || ''),
          e.getAttribute('content') || '', e.getAttribute('ondragstart') || '', s(e.id)]);
      }
      return JSON.stringify(out);
    })())JS"));
    QVERIFY(direct);
    const QJsonArray rows = QJsonDocument::fromJson(direct->toString().toUtf8()).array();
    QCOMPARE(snap->size(), rows.size());
    const QString browser::Element::*members[] = {
        &browser::Element::tagName, &browser::Element::name,      &browser::Element::value,
        &browser::Element::href,    &browser::Element::innerText, &browser::Element::innerHTML,
        &browser::Element::title,   &browser::Element::content,   &browser::Element::onDragStart,
        &browser::Element::id};
    int nonEmpty = 0;
    for (int i = 0; i < snap->size(); ++i) {
      const auto& e = snap->elements[i];
      QCOMPARE(e.index, i);
      const QJsonArray row = rows.at(i).toArray();
      for (int f = 0; f < 10; ++f) {
        const QString expected = (fields & (1u << f)) ? row.at(f).toString() : QString();
        QVERIFY2(e.*members[f] == expected,
                 qPrintable(QStringLiteral("element %1 <%2> field %3: %4 instead of %5")
                                .arg(i)
                                .arg(row.at(0).toString())
                                .arg(f)
                                .arg(e.*members[f], expected)));
        nonEmpty += !expected.isEmpty();
      }
    }
    // The page really holds what the rows are about.
    if (fields & browser::Title) QVERIFY(nonEmpty > 10);
  }

  // An answer that is not a complete snapshot is no snapshot.
  void malformedSnapshotAnswers_data() {
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<unsigned>("fields");
    QTest::newRow("not text") << QVariant(42) << 1u;
    QTest::newRow("empty") << QVariant(QString()) << 1u;
    QTest::newRow("no array") << QVariant(QStringLiteral("\"u\"")) << 1u;
    QTest::newRow("unclosed") << QVariant(QStringLiteral("[\"u\",\"1\",\"A\"")) << 1u;
    QTest::newRow("trailing comma") << QVariant(QStringLiteral("[\"u\",\"1\",\"A\",]")) << 1u;
    QTest::newRow("text after") << QVariant(QStringLiteral("[\"u\",\"1\",\"A\"]x")) << 1u;
    QTest::newRow("unknown escape") << QVariant(QStringLiteral("[\"u\",\"1\",\"\\x\"]")) << 1u;
    QTest::newRow("short \\u") << QVariant(QStringLiteral("[\"u\",\"1\",\"\\u12\"]")) << 1u;
    QTest::newRow("escape at end") << QVariant(QStringLiteral("[\"u\",\"1\",\"\\")) << 1u;
    QTest::newRow("a number") << QVariant(QStringLiteral("[\"u\",\"1\",7]")) << 1u;
    QTest::newRow("fewer elements") << QVariant(QStringLiteral("[\"u\",\"2\",\"A\"]")) << 1u;
    QTest::newRow("more elements") << QVariant(QStringLiteral("[\"u\",\"1\",\"A\",\"B\"]")) << 1u;
    QTest::newRow("half an element") << QVariant(QStringLiteral("[\"u\",\"1\",\"A\"]")) << 3u;
    QTest::newRow("bad count") << QVariant(QStringLiteral("[\"u\",\"-1\"]")) << 0u;
    // Counts that would reserve gigabytes before the elements are read.
    QTest::newRow("count beyond the answer")
        << QVariant(QStringLiteral("[\"u\",\"4000000000000\",\"A\"]")) << 1u;
    QTest::newRow("count-only beyond the cap")
        << QVariant(QStringLiteral("[\"u\",\"4000000000000\"]")) << 0u;
    // The same faults in the separated form.
    QTest::newRow("separated, no count") << QVariant(QStringLiteral("u")) << 1u;
    QTest::newRow("separated, bad count") << QVariant(QStringLiteral("u\u0001x\u0001A")) << 1u;
    QTest::newRow("separated, fewer elements") << QVariant(QStringLiteral("u\u00012\u0001A")) << 1u;
    QTest::newRow("separated, a field more")
        << QVariant(QStringLiteral("u\u00011\u0001A\u0001B")) << 1u;
    QTest::newRow("separated, half an element")
        << QVariant(QStringLiteral("u\u00011\u0001A")) << 3u;
    QTest::newRow("separated, count beyond the answer")
        << QVariant(QStringLiteral("u\u00014000000000000\u0001A")) << 1u;
    QTest::newRow("separated, count-only beyond the cap")
        << QVariant(QStringLiteral("u\u00014000000000000")) << 0u;
    // U+FFFD may stand for a lone surrogate the way out of the page replaced: only JSON tells.
    QTest::newRow("separated, replacement character")
        << QVariant(QStringLiteral("u\u00011\u0001A\uFFFD")) << 1u;
  }
  void malformedSnapshotAnswers() {
    QFETCH(QVariant, answer);
    QFETCH(unsigned, fields);
    QVERIFY(!browser::readSnapshot(answer, 1, fields));
    // The same shape, well formed, is read.
    const auto good =
        browser::readSnapshot(QStringLiteral("[\"u\",\"1\",\"A\\u00e9\\\"\"]"), 1, 1u);
    QVERIFY(good);
    QCOMPARE(good->elements.value(0).tagName, QStringLiteral("Aé\""));
    const auto separated =
        browser::readSnapshot(QStringLiteral("u\u00012\u0001A\\u00e9\"\u0001"), 1, 1u);
    QVERIFY(separated);
    QCOMPARE(separated->size(), 2);
    QCOMPARE(separated->elements[0].tagName, QStringLiteral("A\\u00e9\""));
    QCOMPARE(separated->elements[1].tagName, QString());
    QCOMPARE(separated->url, QUrl(QStringLiteral("u")));
  }

  void refusedAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
    QTest::newRow("ftp") << "ftp://pages.localhost/x";
    QTest::newRow("javascript") << "javascript:alert(1)";
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("no scheme") << "pages.localhost/plain";
    QTest::newRow("no host") << "http://";
    QTest::newRow("data") << "data:text/html,<p>x</p>";
  }
  void refusedAddresses() {
    QFETCH(QString, address);
    Browser b;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), 20000));
    QElapsedTimer t;
    t.start();
    QVERIFY(!b.navigate(address));
    QVERIFY(!b.navigateAndWait(address, 5000));
    QVERIFY(t.elapsed() < 1000);
    QCOMPARE(b.location(), QUrl(url(QStringLiteral("/plain"))));
    QVERIFY(b.bodyText().contains(QStringLiteral("Hello plain")));
  }

  void unreachable_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("closed port ip")
        << QStringLiteral("http://127.0.0.1:%1/").arg(testsites::SiteServer::closedPort());
    QTest::newRow("closed port localhost")
        << QStringLiteral("http://dead.localhost:%1/x").arg(testsites::SiteServer::closedPort());
  }
  void unreachable() {
    QFETCH(QString, address);
    Browser b;
    StopFlag stop;
    QElapsedTimer t;
    t.start();
    QVERIFY(!b.navigateAndWait(address, stop, 20000));
    QVERIFY(t.elapsed() < 15000);
  }

  // The browser's own pages speak the client's language (--lang=zh-CN among the engine
  // defaults), whatever the machine's locale.
  void errorPageInChinese() {
    Browser b;
    StopFlag stop;
    QVERIFY(!b.navigateAndWait(
        QStringLiteral("http://127.0.0.1:%1/").arg(testsites::SiteServer::closedPort()), stop,
        20000));
    QString text;
    common::wait::until(
        [&] {
          const auto shown =
              b.evaluate(QStringLiteral("document.body ? document.body.innerText : ''"), stop);
          text = shown ? shown->toString() : QString();
          return !text.isEmpty();
        },
        stop, 10000);
    QVERIFY2(text.contains(QStringLiteral("无法")), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("can't be reached")), qPrintable(text));
  }

  // Chromium's error page is no text of the site and no shown page, from the first moment it shows
  // until it goes.
  void errorPageHasNoBodyText_data() { unreachable_data(); }
  void errorPageHasNoBodyText() {
    QFETCH(QString, address);
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigate(address));
    QStringList seen;
    common::wait::until(
        [&] {
          const QString text = b.bodyText();
          if (!text.isEmpty()) seen << text;
          if (b.pageShown()) seen << QStringLiteral("shown at ") + b.location().toString();
          return false;
        },
        stop, 3000);
    QVERIFY2(seen.isEmpty(), qPrintable(seen.value(0)));
  }

  void lateContentFoundByPoll() {
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/late?ms=700")), stop, 20000));
    QVERIFY(!b.bodyText().contains(QStringLiteral("baidu ")));
    QElapsedTimer t;
    t.start();
    QCOMPARE(
        waitForBodyText(
            b,
            [](const QString& text) { return text.toLower().contains(QStringLiteral("baidu ")); },
            stop, 10000),
        common::wait::Result::Done);
    QVERIFY(t.elapsed() < 3000);
    QVERIFY(b.html().contains(QStringLiteral("id=\"late\"")));
    QCOMPARE(b.waitForScript(QStringLiteral("document.getElementById('late')"), stop, 1000),
             common::wait::Result::Done);
  }

  void neverFinishingPages() {
    Browser b;
    StopFlag stop;
    // HTML arrives, an image never does: the document is there, the wait ends.
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/stalled")), stop, 10000));
    QVERIFY(b.bodyText().contains(QStringLiteral("stalled body text")));
    // Nothing ever arrives: the bound ends the wait.
    QElapsedTimer t;
    t.start();
    QVERIFY(!b.navigateAndWait(url(QStringLiteral("/never")), stop, 700));
    QVERIFY(t.elapsed() >= 690);
    QVERIFY(t.elapsed() < 2500);
    b.stopLoading();
  }

  // navigateAndWaitFor ends on a new document whose body passes the test, answers one flag per
  // needle for a shown page, and tells a refused address, an error page and a text that never
  // comes apart.
  void navigateAndWaitFor_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("bodyTexts");
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<bool>("navigated");
    QTest::addColumn<int>("waited");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QList<bool>>("found");
    const QString page = url(QStringLiteral("/plain"));
    QTest::newRow("passes") << page
                            << QStringList{QStringLiteral("nowhere"), QStringLiteral("hello plain")}
                            << 20000 << true << int(common::wait::Result::Done) << true
                            << QList<bool>{true, false, true};
    QTest::newRow("any body") << page << QStringList() << 20000 << true
                              << int(common::wait::Result::Done) << true
                              << QList<bool>{true, false, true};
    QTest::newRow("text added late")
        << url(QStringLiteral("/late?ms=700")) << QStringList{QStringLiteral("baidu ")} << 20000
        << true << int(common::wait::Result::Done) << true << QList<bool>{false, false, false};
    QTest::newRow("text never shown")
        << page << QStringList{QStringLiteral("nowhere")} << 1500 << true
        << int(common::wait::Result::TimedOut) << false << QList<bool>();
    QTest::newRow("error page")
        << QStringLiteral("http://127.0.0.1:%1/").arg(testsites::SiteServer::closedPort())
        << QStringList{QStringLiteral("nowhere")} << 20000 << true
        << int(common::wait::Result::Done) << false << QList<bool>();
    QTest::newRow("refused address")
        << QStringLiteral("ftp://pages.localhost/plain") << QStringList() << 20000 << false
        << int(common::wait::Result::TimedOut) << false << QList<bool>();
  }
  void navigateAndWaitFor() {
    QFETCH(QString, address);
    QFETCH(QStringList, bodyTexts);
    QFETCH(int, boundMs);
    QFETCH(bool, navigated);
    QFETCH(int, waited);
    QFETCH(bool, shown);
    QFETCH(QList<bool>, found);
    Browser b;
    StopFlag stop;
    PageTest test;
    test.bodyTexts = bodyTexts;
    test.needles = QStringList{QStringLiteral("Hello plain"), QStringLiteral("hello plain"),
                               QStringLiteral("</a>")};
    const PageAnswer answer = b.navigateAndWaitFor(address, test, stop, boundMs);
    QCOMPARE(answer.navigated, navigated);
    QCOMPARE(int(answer.waited), waited);
    QCOMPARE(answer.shown, shown);
    QCOMPARE(answer.found, found);
    QVERIFY(!answer.htmlEmpty);
    b.stopLoading();
  }

  // The same address asked twice: the second answer comes from the new document, not from the
  // one still shown (here changed so that it no longer holds the needle).
  void navigateAndWaitForSameAddressTwice() {
    Browser b;
    StopFlag stop;
    PageTest test;
    test.bodyTexts = QStringList{QStringLiteral("hello plain")};
    test.needles = QStringList{QStringLiteral("Hello plain")};
    QCOMPARE(b.navigateAndWaitFor(url(QStringLiteral("/plain")), test, stop, 20000).found,
             QList<bool>{true});
    QVERIFY(b.evaluate(
        QStringLiteral("document.getElementById('head').textContent = 'hello plain'; true")));
    QVERIFY(!b.html().contains(QStringLiteral("Hello plain")));
    const PageAnswer again = b.navigateAndWaitFor(url(QStringLiteral("/plain")), test, stop, 20000);
    QCOMPARE(int(again.waited), int(common::wait::Result::Done));
    QCOMPARE(again.found, QList<bool>{true});
  }

  void linkByTextAndHtmlContains() {
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), stop, 20000));
    const auto link = b.findLinkByText(QStringLiteral("2"), QStringLiteral("Hello plain"), stop);
    QVERIFY(link && link->found);
    QCOMPARE(link->href, QStringLiteral("http://other.localhost/x"));
    const auto none = b.findLinkByText(QStringLiteral("relative"), QStringLiteral("Hello plain"),
                                       stop);  // text is "relative link"
    QVERIFY(none && !none->found && none->htmlContains);
    const auto neither = b.findLinkByText(QStringLiteral("3"), QStringLiteral("nowhere"), stop);
    QVERIFY(neither && !neither->found && !neither->htmlContains);
    // The HTML is searched as it stands: markup included, letter case kept.
    const auto markup = b.findLinkByText(QStringLiteral("3"),
                                         QStringLiteral("<h1 id=\"head\">Hello plain</h1>"), stop);
    QVERIFY(markup && markup->htmlContains);
    const auto lower = b.findLinkByText(QStringLiteral("3"), QStringLiteral("hello plain"), stop);
    QVERIFY(lower && !lower->htmlContains);
    QVERIFY(b.clear(stop, 20000));
    const auto cleared = b.findLinkByText(QStringLiteral("3"), QStringLiteral("Hello plain"), stop);
    QVERIFY(cleared && !cleared->htmlContains);
  }

  void stopEndsEachWait_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("navigateAndWait") << 0;
    QTest::newRow("waitForBodyText") << 1;
    QTest::newRow("waitForScript") << 2;
    QTest::newRow("waitForLocationChange") << 3;
    QTest::newRow("snapshot on a hanging load") << 4;
  }
  void stopEndsEachWait() {
    QFETCH(int, kind);
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), stop, 20000));
    QTimer::singleShot(300, this, [&] { stop.set(); });
    QElapsedTimer t;
    t.start();
    switch (kind) {
      case 0:
        QVERIFY(!b.navigateAndWait(url(QStringLiteral("/never")), stop));
        break;
      case 1:
        QCOMPARE(waitForBodyText(
                     b, [](const QString&) { return false; }, stop),
                 common::wait::Result::Stopped);
        break;
      case 2:
        QCOMPARE(b.waitForScript(QStringLiteral("false"), stop), common::wait::Result::Stopped);
        break;
      case 3:
        QCOMPARE(waitForLocationChange(b, b.location(), stop), common::wait::Result::Stopped);
        break;
      case 4:
        b.navigate(url(QStringLiteral("/never")));
        QCOMPARE(common::wait::until([&] { return !b.snapshot(stop); }, stop),
                 common::wait::Result::Stopped);
        break;
    }
    // Within one poll (plus one script round trip).
    QVERIFY2(t.elapsed() < 300 + 2 * common::wait::kPollMs + 150,
             qPrintable(QString::number(t.elapsed())));
    b.stopLoading();
  }

  void silentMode() {
    Browser b;
    QVERIFY(b.isSilent());
    common::dialogs::DialogCapture capture;  // a box would be recorded here instead of blocking
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/dialogs")), stop, 20000));
    QCOMPARE(b.waitForScript(QStringLiteral("document.getElementById('out')"), stop, 5000),
             common::wait::Result::Done);
    QCOMPARE(b.elementById(QStringLiteral("out")).innerText,
             QStringLiteral("confirm=false prompt=null"));
    QCOMPARE(b.suppressedDialogs(),
             QStringList({QStringLiteral("alert: hello alert"), QStringLiteral("confirm: sure?"),
                          QStringLiteral("prompt: name?")}));
    QVERIFY(capture.messages.isEmpty());
    QVERIFY(capture.questions.isEmpty());
  }

  // A page that alerts in a loop: only the last entries are kept, each one cut short.
  void suppressedDialogsKeepTheLastOnes() {
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/alert-loop")), stop, 20000));
    QCOMPARE(b.waitForScript(QStringLiteral("document.getElementById('done')"), stop, 10000),
             common::wait::Result::Done);
    const QStringList kept = b.suppressedDialogs();
    QCOMPARE(kept.size(), 100);
    QCOMPARE(kept.first(), QStringLiteral("alert: n151"));
    QCOMPARE(kept.at(98), QStringLiteral("alert: n249"));
    QCOMPARE(kept.last(), QStringLiteral("alert: n250") + QString(1000 - 4, QLatin1Char('x')));
  }

  void dialogsThroughHooksWhenNotSilent() {
    Browser b;
    b.setSilent(false);
    common::dialogs::DialogCapture capture;
    capture.answers << true;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/dialogs")), stop, 20000));
    QCOMPARE(b.waitForScript(QStringLiteral("document.getElementById('out')"), stop, 5000),
             common::wait::Result::Done);
    QCOMPARE(b.elementById(QStringLiteral("out")).innerText,
             QStringLiteral("confirm=true prompt=null"));
    QCOMPARE(capture.messages, QStringList{QStringLiteral("hello alert")});
    QCOMPARE(capture.questions, QStringList{QStringLiteral("sure?")});
  }

  void throwingPage() {
    Browser b;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/throws")), 20000));
    QVERIFY(b.bodyText().contains(QStringLiteral("content after the error")));
    QVERIFY(b.snapshot());
    QVERIFY(!b.evaluate(
        QStringLiteral("undefinedThing.x")));  // an exception is an empty result, not a crash
  }

  void newWindowHandOver_data() {
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("expected");
    QTest::newRow("window.open") << "open"
                                 << "/plain?w=1";
    QTest::newRow("target=_blank") << "blank"
                                   << "/plain?w=2";
  }
  void newWindowHandOver() {
    QFETCH(QString, opener);
    QFETCH(QString, expected);
    QWebEngineView v0, vgo;
    Browser web0(&v0), webgo(&vgo);
    webgo.setSilent(false);
    web0.setNewWindowTarget(&webgo);
    QSignalSpy opened(&web0, &Browser::newWindowOpened);
    StopFlag stop;
    QVERIFY(web0.navigateAndWait(url(QStringLiteral("/popup")), stop, 20000));
    auto s = web0.snapshot();
    QVERIFY(s);
    QCOMPARE(web0.click(*s, byId(*s, opener)), Action::Ok);
    QCOMPARE(
        common::wait::until([&] { return webgo.location() == QUrl(url(expected)); }, stop, 10000),
        common::wait::Result::Done);
    QCOMPARE(waitForBodyText(
                 webgo, [](const QString& t) { return t.contains(QStringLiteral("Hello plain")); },
                 stop, 10000),
             common::wait::Result::Done);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(web0.newWindowCount(), 1);
    QCOMPARE(vgo.page(), webgo.page());
    QVERIFY(webgo.isSilent());
    QCOMPARE(web0.location(), QUrl(url(QStringLiteral("/popup"))));  // the opener stays
    // webgo keeps working as a facade afterwards.
    QVERIFY(webgo.navigateAndWait(url(QStringLiteral("/form")), stop, 20000));
    QVERIFY(webgo.snapshot());
  }

  void newWindowWithoutTarget() {
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/popup")), stop, 20000));
    QCOMPARE(b.clickById(QStringLiteral("open")), Action::Ok);
    QCOMPARE(common::wait::until([&] { return b.newWindowCount() == 1; }, stop, 5000),
             common::wait::Result::Done);
    QCOMPARE(b.location(), QUrl(url(QStringLiteral("/popup"))));
  }

  void staleIndexRefused() {
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), stop, 20000));
    auto first = b.snapshot();
    auto second = b.snapshot();
    QVERIFY(first && second);
    const int head = byId(*first, QStringLiteral("head"));
    // (setValue on a heading gives it a property the page never shows: the answer is what counts.)
    auto headValue = [&b]() -> QString {
      const auto v =
          b.evaluate(QStringLiteral("String(document.getElementById('head').value || '')"));
      return v ? v->toString() : QStringLiteral("<unreadable>");
    };
    QCOMPARE(b.setValue(*first, head, QStringLiteral("changed")), Action::Stale);
    QCOMPARE(headValue(), QString());
    QCOMPARE(b.setValue(*second, head, QStringLiteral("changed")), Action::Ok);
    QCOMPARE(headValue(), QStringLiteral("changed"));
    QCOMPARE(b.click(*second, -1), Action::Failed);
    QCOMPARE(b.click(*second, second->size()), Action::Failed);
    // Same address again: a new document replaces the old one, the snapshot is stale.
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), stop, 20000));
    QCOMPARE(b.elementById(QStringLiteral("head")).innerText, QStringLiteral("Hello plain"));
    QCOMPARE(b.setValue(*second, head, QStringLiteral("again")), Action::Stale);
    // A snapshot from another facade's counter is refused too.
    Browser other;
    QVERIFY(other.navigateAndWait(url(QStringLiteral("/plain")), stop, 20000));
    auto foreign = other.snapshot();
    auto mine = b.snapshot();
    QVERIFY(foreign && mine);
    QVERIFY(foreign->generation != mine->generation);
    QCOMPARE(b.click(*foreign, byId(*foreign, QStringLiteral("head"))), Action::Stale);
  }

  void vanishedElement() {
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/remove")), stop, 20000));
    auto s = b.snapshot();
    QVERIFY(s);
    const int victim = byId(*s, QStringLiteral("victim"));
    QCOMPARE(b.click(*s, byId(*s, QStringLiteral("rm"))), Action::Ok);
    QCOMPARE(b.waitForScript(QStringLiteral("!document.getElementById('victim')"), stop, 5000),
             common::wait::Result::Done);
    QCOMPARE(b.setValue(*s, victim, QStringLiteral("back?")), Action::Gone);
    QCOMPARE(b.clickById(QStringLiteral("victim")), Action::Gone);
  }

  void fillAndSubmitForm() {
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/form")), stop, 20000));
    auto s = b.snapshot();
    QVERIFY(s);
    const int input = find(*s, [](const auto& e) {
      return e.tagName == QStringLiteral("INPUT") && e.name == QStringLiteral("wd");
    });
    QVERIFY(input >= 0);
    QCOMPARE(s->elements[input].value, QStringLiteral("ok"));
    const QString keyword =
        QStringLiteral("关键词a&b'\"\\</script>");  // (the test server keeps '+' for a space)
    QCOMPARE(b.setValue(*s, input, keyword), Action::Ok);
    const int submit = find(*s, [](const auto& e) { return e.name == QStringLiteral("submit"); });
    QCOMPARE(b.click(*s, submit), Action::Ok);
    QCOMPARE(waitForBodyText(
                 b, [&](const QString& t) { return t.startsWith(QStringLiteral("result:")); }, stop,
                 10000),
             common::wait::Result::Done);
    QCOMPARE(b.bodyText().trimmed(), QStringLiteral("result:") + keyword);
    QVERIFY(b.location().toString().contains(QStringLiteral("/result?wd=")));
  }

  // The run's click in one script: only while the element there is still that link, the
  // mousedown (which rewrites the link here, as Baidu's counting links do) before the click when
  // asked.
  void clickLink_data() {
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("mouseDown");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("landed");  // the text of the page shown afterwards
    QTest::newRow("mousedown first")
        << "/result?wd=plain" << true << int(Action::Ok) << "result:md";
    QTest::newRow("plain click") << "/result?wd=plain" << false << int(Action::Ok)
                                 << "result:plain";
    QTest::newRow("no longer that link") << "/result?wd=other" << true << int(Action::Gone) << "up";
  }
  void clickLink() {
    QFETCH(QString, href);
    QFETCH(bool, mouseDown);
    QFETCH(int, action);
    QFETCH(QString, landed);
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/mousedown")), stop, 20000));
    const int m = byId(*b.snapshot(), QStringLiteral("m"));
    QCOMPARE(int(b.clickLink(m, url(href), mouseDown, stop)), action);
    QCOMPARE(waitForBodyText(
                 b, [&](const QString& t) { return t.contains(landed); }, stop, 10000),
             common::wait::Result::Done);
  }

  // The run's search in one script: the first box of that name filled, its form submitted.
  void fillAndSubmit() {
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/form")), stop, 20000));
    const auto none =
        b.fillAndSubmit(QStringLiteral("q"), QStringLiteral("x"), QStringLiteral("f"), stop);
    QVERIFY(none && !none->filled && none->shown);
    const QString typed = QStringLiteral("C++ %1 中文");
    const auto fill = b.fillAndSubmit(QStringLiteral("wd"), typed, QStringLiteral("f"), stop);
    QVERIFY(fill && fill->filled);
    QCOMPARE(fill->previous, QStringLiteral("ok"));
    QCOMPARE(waitForBodyText(
                 b, [&](const QString& t) { return t.contains(QStringLiteral("result:") + typed); },
                 stop, 10000),
             common::wait::Result::Done);
    // Chromium's error page: no box, and nothing shown, so that the run stops waiting for one.
    QVERIFY(!b.navigateAndWait(
        QStringLiteral("http://127.0.0.1:%1/").arg(testsites::SiteServer::closedPort()), stop,
        20000));
    const auto onError = b.fillAndSubmit(QStringLiteral("wd"), typed, QStringLiteral("f"), stop);
    QVERIFY(onError && !onError->filled && !onError->shown);
  }

  void translatorPage() {
    // The translator page's shape: language anchors by ondragstart, ids, visibility, innerText
    // write.
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/translator")), stop, 20000));
    QCOMPARE(b.elementById(QStringLiteral("AjaxWaitImage")).styleVisibility,
             QStringLiteral("hidden"));
    auto s = b.snapshot();
    int clicks = 0;
    for (const auto& e : s->elements) {
      if (e.tagName != QStringLiteral("A")) continue;
      if (e.onDragStart.contains(QStringLiteral("_ToDDL")) && e.innerHTML == QStringLiteral("法语"))
        clicks += b.click(*s, e.index) == Action::Ok;
      if (e.onDragStart.contains(QStringLiteral("_FromDDL")) &&
          e.innerHTML == QStringLiteral("简体中文"))
        clicks += b.click(*s, e.index) == Action::Ok;
    }
    QCOMPARE(clicks, 2);
    QCOMPARE(b.setInnerTextById(QStringLiteral("InputText"), QStringLiteral("你好")), Action::Ok);
    QCOMPARE(b.setInnerTextById(QStringLiteral("TranslationOutput"), QString()), Action::Ok);
    QCOMPARE(b.clickById(QStringLiteral("TranslateButton")), Action::Ok);
    QCOMPARE(b.elementById(QStringLiteral("AjaxWaitImage")).styleVisibility,
             QStringLiteral("visible"));
    QCOMPARE(common::wait::until(
                 [&] {
                   const auto busy = b.elementById(QStringLiteral("AjaxWaitImage"));
                   return busy.styleVisibility != QStringLiteral("visible") &&
                          !b.elementById(QStringLiteral("TranslationOutput")).innerText.isEmpty();
                 },
                 stop, 10000),
             common::wait::Result::Done);
    QCOMPARE(b.elementById(QStringLiteral("TranslationOutput")).innerText,
             QStringLiteral("[zh>fr] 你好"));
  }

  void writeAndClearHtml() {
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), stop, 20000));
    QVERIFY(b.setHtml(QStringLiteral("<p id='w'>written</p>"), stop, 10000));
    QVERIFY(b.html().contains(QStringLiteral("written")));
    QCOMPARE(b.bodyText(), QStringLiteral("written"));
    QVERIFY(b.clear(stop, 10000));
    QCOMPARE(b.html(), QString());
    QCOMPARE(b.bodyText(), QString());
    // After a clear, a navigation works and the html is back.
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), stop, 20000));
    QVERIFY(!b.html().isEmpty());
    // Larger than setHtml's 2 MB limit.
    const QString big = QStringLiteral("<p>") + QString(3'000'000, QLatin1Char('x')) +
                        QStringLiteral("</p><p id='end'>end</p>");
    QVERIFY(b.setHtml(big, stop, 30000));
    QCOMPARE(b.elementById(QStringLiteral("end")).innerText, QStringLiteral("end"));
  }

  void snapshotWhileReplaced() {
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), stop, 20000));
    for (int i = 0; i < 5; ++i) {
      b.navigate(url(i % 2 ? QStringLiteral("/late?ms=50") : QStringLiteral("/large")));
      auto s = b.snapshot(stop, 10000);  // whatever document answers: no crash
      if (s && s->size() > 0) {
        const Action a = b.click(*s, s->size() - 1);
        QVERIFY(a == Action::Ok || a == Action::Stale || a == Action::Gone);
      }
    }
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/plain")), stop, 20000));
  }

  void largePage() {
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url(QStringLiteral("/large")), stop, 30000));
    auto s = b.snapshot(stop, 30000);
    QVERIFY(s);
    int anchors = 0;
    for (const auto& e : s->elements) anchors += e.tagName == QStringLiteral("A");
    QCOMPARE(anchors, 10000);
    QVERIFY(b.bodyText().size() > 800000);
  }

  void previewRunsNoScript() {
    const int before = server_.requestCount(QStringLiteral("/img"));
    QWebEngineView view;
    Browser preview(&view);
    preview.makePreview();
    StopFlag stop;
    const QString page =
        QString(QStringLiteral(
                    "<p id='p'>static</p><script>document.getElementById('p').textContent='ran';"
                    "document.title='ran'</script><img src='%1'>"
                    "<a id='l' href='%2'>go</a>"))
            .arg(url(QStringLiteral("/img")), url(QStringLiteral("/plain")));
    QVERIFY(preview.setHtml(page, stop, 10000));
    QVERIFY(preview.bodyText().contains(QStringLiteral("static")));
    QVERIFY(!preview.bodyText().contains(QStringLiteral("ran")));
    QVERIFY(preview.title() != QStringLiteral("ran"));
    QVERIFY(!preview.navigate(url(QStringLiteral("/plain"))));
    auto s = preview.snapshot();
    QVERIFY(s);
    QCOMPARE(preview.click(*s, byId(*s, QStringLiteral("l"))), Action::Ok);
    common::wait::forMs(500);
    QCOMPARE(server_.requestCount(QStringLiteral("/img")), before);
    QCOMPARE(server_.requestCount(QStringLiteral("/plain?x")), 0);
    QVERIFY(preview.bodyText().contains(QStringLiteral("static")));
    QVERIFY(preview.page()->blockedRequests() >= 1);
    // The same page in a normal view runs the script and loads the image (the control case).
    Browser normal;
    QVERIFY(normal.setHtml(page, stop, 10000, QUrl(url(QStringLiteral("/")))));
    QCOMPARE(common::wait::until(
                 [&] { return server_.requestCount(QStringLiteral("/img")) > before; }, stop, 5000),
             common::wait::Result::Done);
    QVERIFY(normal.bodyText().contains(QStringLiteral("ran")));
  }

  void certificateRefused() {
    testsites::TlsSite tls;
    if (!tls.start()) QSKIP("TLS is unavailable");
    Browser b;
    QSignalSpy refused(&b, &Browser::certificateRefused);
    StopFlag stop;
    const QString address = QStringLiteral("https://tls.localhost:%1/").arg(tls.port());
    QVERIFY(!b.navigateAndWait(address, stop, 20000));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(b.certificateErrors().size(), 1);
    QVERIFY(!b.bodyText().contains(QStringLiteral("secret over tls")));
    QCOMPARE(tls.requestsServed(), 0);
    // Accepting is a setting (client.ini); then the page loads.
    Browser lax;
    lax.setAcceptBadCertificates(true);
    QVERIFY(lax.navigateAndWait(address, stop, 20000));
    QCOMPARE(
        waitForBodyText(
            lax, [](const QString& t) { return t.contains(QStringLiteral("secret over tls")); },
            stop, 5000),
        common::wait::Result::Done);
  }
};

QTEST_MAIN(TstBrowser)
#include "tst_browser.moc"
