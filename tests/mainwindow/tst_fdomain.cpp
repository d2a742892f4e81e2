/*
 * Drives the main window Fdomain and its status panel through real widgets and checks what a user
 * would see and what they cause. Each test builds its own StopFlag, a ServiceDatabase over that
 * flag and an Fdomain over both, so the test can see whether the window set the flag.
 * Configuration reaches the window only through showConfig, given a ServiceConfig from
 * sampleConfig. Clicks that open addresses or boxes are read back from a
 * common::dialogs::DialogCapture. Showing the window starts Timer1, so the tests that show it stop
 * the timer before they return.
 */
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "common/widgets/Dialogs.h"
#include "common/widgets/Markup.h"
#include "config/HelpPanel.h"
#include "database/ServiceDatabase.h"
#include "mainwindow/Fdomain.h"
#include "mainwindow/MarkupButton.h"
#include "mainwindow/StatusPanel.h"
#include "tests/support/TestDatabases.h"

namespace {

// Fills every field a test reads and sets loaded. seoList is "a.cn|b.cn|", which ends in a
// separator, so configShown sees a third, empty entry. webUrl is a parameter so helpPanels can try
// an address with and without its trailing slash.
ServiceConfig sampleConfig(const QString& ver,
                           const QString& webUrl = QStringLiteral("http://web.svc.example/")) {
  ServiceConfig c;
  c.loaded = true;
  c.ver = ver;
  c.downUrl = QStringLiteral("http://svc.example/down");
  c.qqUrl = QStringLiteral("http://svc.example/qq");
  c.taobaoUrl = QStringLiteral("http://shop.example/");
  c.mailUrl = QStringLiteral("mailto:help@svc.example");
  c.mail = QStringLiteral("help@svc.example");
  c.homeUrl = QStringLiteral("http://www.svc.example/");
  c.qq = QStringLiteral("800123");
  c.taobao = QStringLiteral("A&B小店");
  c.webUrl = webUrl;
  c.ip = QStringLiteral("http://127.0.0.1:1/ip");
  c.bakUser = QStringLiteral("bak");
  c.bakPass = QStringLiteral("bak-secret");
  c.seoList = QStringLiteral("a.cn|b.cn|");
  return c;
}

}  // namespace

// The main window as the user meets it: real widgets on the virtual or offscreen display.
class FdomainTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

 private slots:
  // A primary screen is required only when CI is "true"; other runs go on without the check.
  void initTestCase() {
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
      QVERIFY2(QGuiApplication::primaryScreen() != nullptr, "no display");
  }

  // Checks the window's names and layout. There are four tabs, with their captions in order. The
  // first three tabs are the pages TabControlPage3, 7 and 4 themselves. Pages 1 and 5 sit nested
  // somewhere inside the fourth tab. Each name in the list must then be found as a child object.
  void pagesAndNames() {
    StopFlag stop;
    ServiceDatabase db(stop);
    Fdomain w(stop, db);
    QCOMPARE(w.objectName(), QStringLiteral("Fdomain"));
    QTabWidget* tabs = w.findChild<QTabWidget*>(QStringLiteral("tabcontrolnew"));
    QCOMPARE(tabs, w.tabcontrolnew);
    const QStringList captions{QStringLiteral("关键词排名优化"), QStringLiteral("伪原创"),
                               QStringLiteral("网站SEO分析"), QStringLiteral("软件帐户信息")};
    QCOMPARE(tabs->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i) QCOMPARE(tabs->tabText(i), captions[i]);
    QCOMPARE(tabs->widget(0), w.TabControlPage3);
    QCOMPARE(tabs->widget(1), w.TabControlPage7);
    QCOMPARE(tabs->widget(2), w.TabControlPage4);
    QVERIFY(tabs->widget(3)->isAncestorOf(w.TabControlPage1));
    QVERIFY(tabs->widget(3)->isAncestorOf(w.TabControlPage5));
    for (const char* name : {"TabControlPage3",
                             "TabControlPage7",
                             "TabControlPage4",
                             "TabControlPage1",
                             "TabControlPage5",
                             "floadtxt",
                             "lhide_process",
                             "lbuymoneyone_hide",
                             "loutb",
                             "PushButton1",
                             "lkeymsg",
                             "lhelp",
                             "lweburl",
                             "lweburltop",
                             "lupnew",
                             "lupnew2",
                             "lupnew3",
                             "lemail",
                             "lqq",
                             "ltaobao",
                             "lhomeurl",
                             "lweblist",
                             "lvertext",
                             "ladtext",
                             "ladstat",
                             "ladid",
                             "ladaddress",
                             "Timer1"})
      QVERIFY2(w.findChild<QObject*>(QLatin1String(name)), name);
    QVERIFY(
        !w.findChild<QObject*>(QStringLiteral("lbakpass")));  // a secret never sits in a control
    // 30000 ms: thirty seconds between ticks.
    QCOMPARE(w.Timer1->interval(), 30000);
    QVERIFY(!w.Timer1->isActive());  // nothing reaches the service before the window is shown

    // The status panel is the StatusBox the operations receive.
    w.resize(1024, 700);
    // The window needs a real size and must be exposed, because isVisible on a child such as
    // floadtxt is true only while every ancestor is shown.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The status text goes through the returned reference. floadtxt must become visible, and
    // text() must give back the same string; hideBox must hide floadtxt again.
    StatusBox& box = w.statusBox();
    box.showText(QStringLiteral("正在进行关键词排名更新，请稍候。。。"));
    QVERIFY(w.floadtxt->isVisible());
    QCOMPARE(box.text(), QStringLiteral("正在进行关键词排名更新，请稍候。。。"));
    box.hideBox();
    QVERIFY(!w.floadtxt->isVisible());
    // Showing the window started Timer1. It is stopped here so that no tick runs after the test's
    // own checks.
    QVERIFY(w.Timer1->isActive());
    w.Timer1->stop();
  }

  // A shown panel takes a new text at most once an interval and keeps only the latest waiting
  // one; opening the panel, or another window opening, shows the latest text at once.
  void statusPanelShowsTheLatestText() {
    // A bare parent window is enough. The panel is read two ways: panel->text() is StatusPanel's
    // own text and gives the latest text requested, while shown is the same object seen as a
    // QLabel and gives what is painted. After "second" and "third" the two differ: "third" against
    // "first".
    QWidget window;
    window.resize(600, 400);
    auto* panel = new StatusPanel(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QLabel& shown = *panel;
    // One hour, so within this test a waiting text can only come forward through the triggers
    // below.
    panel->setRepaintInterval(3600000);  // nothing comes through by time alone
    panel->showText(QStringLiteral("first"));
    QVERIFY(panel->isVisible());
    QCOMPARE(shown.text(), QString(QStringLiteral("first")));
    panel->showText(QStringLiteral("second"));
    panel->showText(QStringLiteral("third"));
    QCOMPARE(panel->text(), QString(QStringLiteral("third")));
    QCOMPARE(shown.text(), QString(QStringLiteral("first")));
    // Opening another window, here a dialog, paints the waiting "third" at once.
    QDialog box(&window);
    box.show();
    QCOMPARE(shown.text(), QString(QStringLiteral("third")));
    box.hide();
    // With the dialog closed the interval rules again, so "fourth" waits behind "third".
    panel->showText(QStringLiteral("fourth"));
    QCOMPARE(shown.text(), QString(QStringLiteral("third")));
    panel->hideBox();  // a waiting text goes with the panel
    QVERIFY(!panel->isVisible());
    // The first text after the panel reappears is shown immediately, just as "first" was.
    panel->showText(QStringLiteral("fifth"));
    QVERIFY(panel->isVisible());
    QCOMPARE(shown.text(), QString(QStringLiteral("fifth")));
    // The interval over, the latest waiting text comes by itself.
    panel->setRepaintInterval(200);
    panel->showText(QStringLiteral("sixth"));
    panel->showText(QStringLiteral("seventh"));
    QTRY_COMPARE(shown.text(), QString(QStringLiteral("seventh")));
    QCOMPARE(panel->text(), QString(QStringLiteral("seventh")));
  }

  // Activation, not showing, brings firstActivated. The tab is moved to 2 beforehand, and the mark
  // is still 0 before any show. On the first activation the window emits once, sets the mark to 1
  // and goes back to tab 0. By the time the signal fires, lhide_process already reads "0" and
  // lbuymoneyone_hide reads "100".
  void firstActivationRunsOnce() {
    StopFlag stop;
    ServiceDatabase db(stop);
    Fdomain w(stop, db);
    QSignalSpy spy(&w, &Fdomain::firstActivated);
    QString busyAtSignal;
    // Reads the busy label at the moment of emission, which shows the label was set before the
    // signal went out.
    connect(&w, &Fdomain::firstActivated, &w, [&] { busyAtSignal = w.lhide_process->text(); });
    w.tabcontrolnew->setCurrentIndex(2);
    QCOMPARE(w.firstActivationMark(), 0);
    w.show();
    w.activateWindow();
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(w.firstActivationMark(), 1);
    QCOMPARE(w.tabcontrolnew->currentIndex(), 0);
    QCOMPARE(busyAtSignal, QStringLiteral("0"));
    QCOMPARE(w.lbuymoneyone_hide->text(), QStringLiteral("100"));

    // A second hide, show and activate must neither emit again nor move the tab back from 1. The
    // 50 ms wait gives any queued activation time to arrive.
    w.tabcontrolnew->setCurrentIndex(1);
    w.hide();
    w.show();
    w.activateWindow();
    QTest::qWait(50);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(w.tabcontrolnew->currentIndex(), 1);
    w.Timer1->stop();
  }

  // Both ways of ending, closing the window and clicking loutb, must set the shared stop flag and
  // emit endRequested exactly once.
  void endingSetsTheStopFlag_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("window closed") << "close";
    QTest::newRow("exit button") << "loutb";
  }
  void endingSetsTheStopFlag() {
    QFETCH(QString, how);
    StopFlag stop;
    ServiceDatabase db(stop);
    Fdomain w(stop, db);
    w.show();
    QSignalSpy end(&w, &Fdomain::endRequested);
    QVERIFY(!stop.isSet());
    if (how == QLatin1String("close"))
      QVERIFY(!w.close());  // the close is refused: the program ends instead
    else
      w.loutb->click();
    QVERIFY(stop.isSet());
    QCOMPARE(end.count(), 1);
    w.Timer1->stop();
  }

  // PushButton1 only stops the work in progress: the flag is set, but endRequested is not emitted.
  // The window does not need to be shown for this.
  void stopButtonSetsTheFlag() {
    StopFlag stop;
    ServiceDatabase db(stop);
    Fdomain w(stop, db);
    QSignalSpy end(&w, &Fdomain::endRequested);
    w.PushButton1->click();
    QVERIFY(stop.isSet());
    QCOMPARE(end.count(), 0);
  }

  // Upgrade buttons by version: "1" shows none, "1.5" shows lupnew and lupnew2, and "3.2" shows
  // all three.
  void configShown_data() {
    QTest::addColumn<QString>("ver");
    QTest::addColumn<bool>("two");
    QTest::addColumn<bool>("three");
    QTest::newRow("1") << "1" << false << false;
    QTest::newRow("1.5") << "1.5" << true << false;
    QTest::newRow("3.2") << "3.2" << true << true;
  }
  void configShown() {
    QFETCH(QString, ver);
    QFETCH(bool, two);
    QFETCH(bool, three);
    StopFlag stop;
    ServiceDatabase db(stop);
    Fdomain w(stop, db);
    ServiceConfig c = sampleConfig(ver);
    c.moneyOne = QStringLiteral("100");
    // The window is never shown, so showConfig alone must fill the page. Visibility is therefore
    // checked relative to the window with isVisibleTo(&w).
    w.showConfig(c);
    QCOMPARE(w.lupnew->isVisibleTo(&w), two);
    QCOMPARE(w.lupnew2->isVisibleTo(&w), two);
    QCOMPARE(w.lupnew3->isVisibleTo(&w), three);
    // versionMarkup renders to plain text as "Version " followed by the version, for example
    // "Version 1.5".
    QCOMPARE(common::markup::toPlainText(versionMarkup(ver)), QStringLiteral("Version ") + ver);
    QVERIFY(w.lvertext->text().contains(ver));
    if (two)
      QCOMPARE(w.lupnew2->plainCaption(), QStringLiteral("升级到 V") + ver + QStringLiteral("版"));
    QCOMPARE(w.lemail->text(), QStringLiteral("help@svc.example"));
    QCOMPARE(w.ltaobao->text(), QStringLiteral("A&&B小店"));  // shown with its "&"
    QCOMPARE(w.lip->text(), c.ip);
    // seoList "a.cn|b.cn|" splits at each "|" into three entries, "a.cn", "b.cn" and "", so item 2
    // is empty.
    QCOMPARE(w.lweblist->count(), 3);
    QCOMPARE(w.lweblist->item(2)->text(), QString());
  }

  // Each row pairs a link button's object name with the one address it must open. lweburl and
  // lweburltop both use webUrl, and the three upgrade buttons all use downUrl.
  void linkButtonsOpenTheirAddress_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("url");
    QTest::newRow("lemail") << "lemail"
                            << "mailto:help@svc.example";
    QTest::newRow("lqq") << "lqq"
                         << "http://svc.example/qq";
    QTest::newRow("ltaobao") << "ltaobao"
                             << "http://shop.example/";
    QTest::newRow("lhomeurl") << "lhomeurl"
                              << "http://www.svc.example/";
    QTest::newRow("lweburl") << "lweburl"
                             << "http://web.svc.example/";
    QTest::newRow("lweburltop") << "lweburltop"
                                << "http://web.svc.example/";
    QTest::newRow("lupnew") << "lupnew"
                            << "http://svc.example/down";
    QTest::newRow("lupnew2") << "lupnew2"
                             << "http://svc.example/down";
    QTest::newRow("lupnew3") << "lupnew3"
                             << "http://svc.example/down";
  }
  void linkButtonsOpenTheirAddress() {
    QFETCH(QString, button);
    QFETCH(QString, url);
    StopFlag stop;
    ServiceDatabase db(stop);
    Fdomain w(stop, db);
    w.showConfig(sampleConfig(QStringLiteral("3.2")));
    common::dialogs::DialogCapture capture;
    QPushButton* b = w.findChild<QPushButton*>(button);
    QVERIFY(b);
    b->click();
    // Exactly one address must be opened, compared as a QUrl.
    QCOMPARE(capture.openedUrls, QList<QUrl>{QUrl(url)});
    // The pointing-hand cursor is required only on the upgrade buttons and lweburl.
    if (button.startsWith(QStringLiteral("lupnew")) || button == QStringLiteral("lweburl"))
      QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
  }

  void helpPanels_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("web");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("opened");  // after the panel is closed; empty: nothing
    QTest::newRow("lhelp, trailing slash") << "lhelp"
                                           << "http://web.svc.example/"
                                           << "关键词优化说明"
                                           << "感谢使用Pellar软件"
                                           << "http://web.svc.example/download/help.asp";
    QTest::newRow("lhelp, no slash") << "lhelp"
                                     << "http://web.svc.example"
                                     << "关键词优化说明"
                                     << "感谢使用Pellar软件"
                                     << "http://web.svc.exampledownload/help.asp";
    QTest::newRow("lkeymsg") << "lkeymsg"
                             << "http://web.svc.example/"
                             << "关键词购买说明"
                             << "感谢使用qorvex软件"
                             << "";
  }
  void helpPanels() {
    QFETCH(QString, button);
    QFETCH(QString, web);
    QFETCH(QString, title);
    QFETCH(QString, product);
    QFETCH(QString, opened);
    StopFlag stop;
    ServiceDatabase db(stop);
    Fdomain w(stop, db);
    w.showConfig(sampleConfig(QStringLiteral("1"), web));
    w.show();
    common::dialogs::DialogCapture capture;
    QString shownTitle, instruction, content;
    // Stays -1 until the timer body runs, so a panel that never appeared fails the later
    // comparison with 0.
    int openedWhileShown = -1;
    // The click below blocks inside the modal panel's own event loop. This zero-delay timer fires
    // inside that loop, reads the panel's title and labels, and rejects it so that click()
    // returns.
    QTimer::singleShot(0, [&] {
      QTRY_VERIFY(QApplication::activeModalWidget());
      auto* dialog = qobject_cast<HelpPanelDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      shownTitle = dialog->windowTitle();
      instruction = dialog->instructionLabel()->text();
      content = dialog->contentLabel()->text();
      openedWhileShown = capture.openedUrls.size();
      dialog->reject();
    });
    w.findChild<QPushButton*>(button)->click();
    QCOMPARE(shownTitle, title);
    QVERIFY(instruction.contains(product));
    QVERIFY(content.contains(QStringLiteral("<br")));  // rendered, not the markup source
    QVERIFY(!content.contains(QStringLiteral("LineBreak")));
    // Nothing may be opened while the panel is up; lhelp's address is opened only after the panel
    // closes.
    QCOMPARE(openedWhileShown, 0);
    QCOMPARE(capture.openedUrls, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
    w.Timer1->stop();
  }

  void helpPanelTexts_data() {
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("product");
    QTest::addColumn<int>("threes");  // lines numbered 三
    QTest::newRow("keyword optimisation") << 0 << "感谢使用Pellar软件" << 2;
    QTest::newRow("keyword purchase") << 1 << "感谢使用qorvex软件" << 5;
  }
  void helpPanelTexts() {
    QFETCH(int, panel);
    QFETCH(QString, product);
    QFETCH(int, threes);
    // Row 0 picks one help text and row 1 the other. Both the instruction and the content must
    // convert with ok left true. The count of lines numbered "三、", 2 or 5, pins which text each
    // panel carries.
    const HelpPanel p = panel == 0 ? keywordOptimisationPanel() : keywordPurchasePanel();
    bool ok = false;
    QVERIFY(common::markup::toPlainText(p.instruction, &ok).startsWith(product));
    QVERIFY(ok);
    const QString text = common::markup::toPlainText(p.content, &ok);
    QVERIFY(ok);
    QCOMPARE(text.count(QStringLiteral("三、")), threes);
    QVERIFY(p.content.startsWith(
        QStringLiteral("<TextBlock TextWrapping='Wrap'><Run Foreground='red'>")));
    QVERIFY(p.content.endsWith(QStringLiteral("</TextBlock>")));
  }

  // One row holds a kind-1 advert, which is counted and shown. The other holds only a kind-2 row,
  // which leaves the count at "0" and ladtext hidden.
  void advertTick_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("text");  // empty: nothing shown, ladtext stays hidden
    QTest::newRow("one")
        << QStringList{QStringLiteral(
               "insert into lad(lkind,ltext,laddress) values (1,'春季优惠','http://ad.example/1')")}
        << "1"
        << "春季优惠";
    QTest::newRow("other kinds only")
        << QStringList{QStringLiteral("insert into lad(lkind,ltext,laddress) values (2,'x','y')")}
        << "0"
        << "";
  }
  void advertTick() {
    QFETCH(QStringList, rows);
    QFETCH(QString, count);
    QFETCH(QString, text);
    // A fresh SQLite file is made in the class's temporary directory. Each row must insert with an
    // empty error text.
    const QString ado = testsupport::createSqliteDatabase(dir_.path());
    for (const QString& r : rows) QVERIFY(testsupport::exec(ado, r).isEmpty());
    StopFlag stop;
    ServiceDatabase db(stop);
    db.InitDatabaseObjects();
    // The database connects by opening the test file through this connector.
    db.setConnector([&] { db.open(ado); });
    Fdomain w(stop, db);
    w.show();
    // The timer is stopped so that rotateAdvert runs exactly once, through the direct call below.
    w.Timer1->stop();
    stop.set();  // a stop request just before the tick survives it
    w.rotateAdvert();
    QVERIFY(stop.isSet());
    // ladstat counts kind-1 adverts only: "1" for the kind-1 row, and "0" when only a kind-2 row
    // exists.
    QCOMPARE(w.ladstat->text(), count);
    QCOMPARE(w.ladtext->isVisible(), !text.isEmpty());
    QCOMPARE(w.ladtext->text(), text);
    if (!text.isEmpty()) QCOMPARE(w.ladaddress->text(), QStringLiteral("http://ad.example/1"));
  }
};

QTEST_MAIN(FdomainTest)
#include "tst_fdomain.moc"
