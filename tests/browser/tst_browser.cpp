#include <QtTest>
#include <QWebEngineView>

#include "browser/Browser.h"
#include "common/Dialogs.h"
#include "common/Wait.h"
#include "testsites/BrowserPages.h"
#include "testsites/SiteServer.h"

using browser::Action;
using browser::Browser;

class TstBrowser : public QObject {
  Q_OBJECT

 public:
  static void initMain() {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
  }

 private:
  testsites::SiteServer server_;
  QString url(const QString& path, const QString& host = QStringLiteral("pages.localhost")) const {
    return server_.baseUrl(host) + path;
  }

 private slots:
  void initTestCase() {
    testsites::registerBrowserPages(server_);
    QVERIFY(server_.start());
  }

  void navigateAndRead() {
    Browser b;
    StopFlag stop;
    QVERIFY(b.navigateAndWait(url("/plain"), stop, 20000));
    QCOMPARE(b.location(), QUrl(url("/plain")));
    QVERIFY(b.html().contains("Hello plain"));
    QVERIFY(b.html().startsWith("<html"));
    QVERIFY(b.bodyText().contains("Hello plain"));
    QCOMPARE(b.title(), QStringLiteral("Plain page"));
  }

  void snapshotAndClick() {
    Browser b;
    QVERIFY(b.navigateAndWait(url("/plain"), 20000));
    auto snap = b.snapshot();
    QVERIFY(snap);
    QStringList tags;
    for (const auto& e : snap->elements) tags << e.tagName;
    QCOMPARE(tags.first(), QStringLiteral("HTML"));
    QVERIFY(tags.contains("TITLE"));
    int rel = -1;
    for (const auto& e : snap->elements)
      if (e.id == "rel") rel = e.index;
    QVERIFY(rel >= 0);
    const auto& a = snap->elements[rel];
    QCOMPARE(a.tagName, QStringLiteral("A"));
    QCOMPARE(a.href, url("/result?wd=rel"));
    QCOMPARE(a.title, QStringLiteral("Rel"));
    QCOMPARE(a.innerHTML, QStringLiteral("relative <b>link</b>"));
    QCOMPARE(a.innerText, QStringLiteral("relative link"));
    const QUrl before = b.location();
    QCOMPARE(b.click(*snap, rel), Action::Ok);
    StopFlag stop;
    QCOMPARE(b.waitForLocationChange(before, stop, 10000), wait::Result::Done);
    QCOMPARE(b.waitForBodyText([](const QString& t) { return t.contains("result:rel"); }, stop, 10000),
             wait::Result::Done);
  }
};

QTEST_MAIN(TstBrowser)
#include "tst_browser.moc"
