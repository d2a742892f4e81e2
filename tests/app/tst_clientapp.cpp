#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include "account/KeptPurchases.h"
#include "app/ClientApp.h"
#include "articles/ArticlePage.h"
#include "bench/support/ClientFolder.h"
#include "bench/support/ServiceProcess.h"
#include "browser/Browser.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "config/ServiceConfigStore.h"
#include "history/HistoryStore.h"
#include "history/RankScheduler.h"
#include "mainwindow/Fdomain.h"
#include "mainwindow/KeywordColumns.h"
#include "mainwindow/KeywordPage.h"
#include "mainwindow/ProgressView.h"
#include "startup/SignUpWindow.h"
#include "startup/fload.h"
#include "testsites/WebEngineEnvironment.h"

// Starts the client and presses the login button with the demo password and this name; false when
// the login window never shows.
[[nodiscard]] bool pressLogin(ClientApp& app, int mode, const QString& name,
                              const QString& password = QStringLiteral("demo1234")) {
  fload& login = app.loginWindow();
  if (!login.isVisible()) app.start();
  if (!QTest::qWaitFor([&] { return login.isVisible(); })) return false;
  login.llogmade->setCurrentIndex(mode);
  login.lname->setText(name);
  login.lpass->setText(password);
  QTest::mouseClick(login.llogin, Qt::LeftButton);
  return true;
}

// Signs in as the demo account and waits for the main window; false when it never shows.
[[nodiscard]] bool signInAsDemo(ClientApp& app) {
  return pressLogin(app, 0, QStringLiteral("demo1234")) &&
         QTest::qWaitFor([&] { return app.mainWindow().isVisible(); }, 15000);
}

// The lid column of every data row of the keyword grid.
QStringList keywordIds(const ResultGrid& grid) {
  QStringList ids;
  for (int row = 1; row < grid.rowCount(); ++row)
    ids << grid.cellText(row, mainwindow::keywordcol::Id);
  return ids;
}

// The composed client against the stand-in service: sign-in opens the main window, and a new
// account signs up and is signed in at once. In the guarded run (SEO_PG_GUARDED=1) the service is
// seo-service --backend postgres --guarded, as run-demo.sh --guarded starts it.
class ClientAppTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  bench::ServiceProcess service_;
  QString previousDir_;

 public:
  static void initMain() { testsites::prepareWebEngineEnvironment(); }

 private slots:
  void initTestCase() {
    QString why;
    const bool guarded = qEnvironmentVariable("SEO_PG_GUARDED") == QLatin1String("1");
    if (guarded && !bench::ServiceProcess::postgresConfigured()) {
      if (qEnvironmentVariable("CI") == QLatin1String("true")) QFAIL("SEO_PG_* not set under CI");
      QSKIP("SEO_PG_HOST/SEO_PG_PORT not set");
    }
    QVERIFY2(guarded ? service_.start(QStringLiteral("postgres"), dir_.path(), &why,
                                      {QStringLiteral("--guarded")})
                     : service_.start(QStringLiteral("sqlite"), dir_.path(), &why),
             qPrintable(why));
    const QString folder = dir_.filePath(QStringLiteral("client"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(bench::writeClientFolder(folder, service_.port()));
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(folder);
    ClientSettings::setCurrent(ClientSettings::load(QStringLiteral("client.ini")));
  }
  void cleanupTestCase() { QDir::setCurrent(previousDir_); }

  // The first activation loads the translator page, the browser's first work; every other view
  // stays without a page (no renderer) until its own first use, which then works and shows it.
  void browserStartsWithItsFirstWork() {
    common::dialogs::DialogCapture capture;
    ClientApp app;
    QVERIFY(pressLogin(app, 0, QStringLiteral("demo1234")));
    Fdomain& main = app.mainWindow();
    QTRY_VERIFY_WITH_TIMEOUT(main.isVisible() && main.firstActivationMark() == 1, 15000);
    QCoreApplication::processEvents();

    browser::Browser& translator = app.articles().translator();
    QVERIFY(translator.hasPage());
    StopFlag stop;
    QCOMPARE(translator.waitForScript(QStringLiteral("document.getElementById('TranslateButton')"),
                                      stop, 30000),
             common::wait::Result::Done);
    const auto views = main.findChildren<QWebEngineView*>();
    QCOMPARE(views.size(), 5);
    for (const QWebEngineView* view : views) {
      const bool hasPage = view->findChild<QWebEnginePage*>() != nullptr;
      QVERIFY2(hasPage == (view->objectName() == QLatin1String("lwebtran")),
               qPrintable(view->objectName()));
    }

    auto* lwebtran = main.findChild<QWebEngineView*>(QStringLiteral("lwebtran"));
    main.tabcontrolnew->setCurrentWidget(main.TabControlPage7);
    QTRY_VERIFY(lwebtran->isVisible());

    browser::Browser& web0 = app.keywords().web0Browser();
    QVERIFY(!web0.hasPage());
    main.tabcontrolnew->setCurrentWidget(main.TabControlPage3);
    auto* web0View = main.findChild<QWebEngineView*>(QStringLiteral("Web0"));
    QVERIFY(!web0View->isVisible());
    QVERIFY(web0.navigateAndWait(ClientSettings::current().translatorUrl(), stop, 30000));
    QVERIFY(web0.pageShown());
    QTRY_VERIFY(web0View->isVisible());
    QVERIFY2(capture.messages.isEmpty(), qPrintable(capture.messages.join(QLatin1Char('\n'))));
    app.stopFlag().set();  // ending the event loop here would end the test run
  }

  // The daily rank update as composed: a time already passed today is offered at sign-in, the
  // update runs once accepted (waiting for the first activation's work), and the status line then
  // names tomorrow's time.
  void missedDailyUpdateOffered() {
    const QString file = history::RankScheduler::defaultFileName();
    QFile::remove(file);
    const ClientSettings before = ClientSettings::current();
    ClientSettings settings = before;
    settings.set(QStringLiteral("schedule_enabled"), QStringLiteral("1"));
    settings.set(QStringLiteral("schedule_time"), QStringLiteral("00:00"));
    ClientSettings::setCurrent(settings);
    common::dialogs::DialogCapture capture;
    capture.answers = {true};
    {
      ClientApp app;
      QVERIFY(pressLogin(app, 0, QStringLiteral("promoter"), QStringLiteral("promoter123")));
      QTRY_VERIFY_WITH_TIMEOUT(capture.messages.filter(QStringLiteral("更新完成")).size() == 1,
                               120000);
      QCOMPARE(capture.questions,
               QStringList{QStringLiteral("今天 00:00 的定时排名更新没有运行，现在更新吗？")});
      QCOMPARE(app.rankScheduler().lastRun(app.account().code), QDate::currentDate());
      const auto* line = app.mainWindow().findChild<QLabel*>(QStringLiteral("lschedule"));
      QVERIFY(line);
      QTRY_COMPARE(line->text(),
                   QStringLiteral("下次定时排名更新：") +
                       QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd")) +
                       QStringLiteral(" 00:00"));
      app.stopFlag().set();  // ending the event loop here would end the test run
    }
    ClientSettings::setCurrent(before);
    QFile::remove(file);
  }

  void signInOpensMainWindow_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::newRow("user name, blanks and capitals") << 0 << QStringLiteral("Demo 1234");
    QTest::newRow("e-mail") << 1 << QStringLiteral("demo1234@demo.test");
    QTest::newRow("identification code as typed in capitals") << 2 << QStringLiteral("S0900002");
  }
  void signInOpensMainWindow() {
    QFETCH(int, mode);
    QFETCH(QString, name);
    common::dialogs::DialogCapture capture;
    ClientApp app;
    QVERIFY(pressLogin(app, mode, name));
    QTRY_VERIFY_WITH_TIMEOUT(app.mainWindow().isVisible(), 15000);
    QVERIFY(!app.loginWindow().isVisible());
    QCOMPARE(app.account().userName, QStringLiteral("demo1234"));
    QVERIFY(QFile::exists(QStringLiteral("set.dat")));
    // The keyword page's purchase area shows the monthly price of the loaded configuration.
    const auto* price = app.mainWindow().findChild<QLabel*>(QStringLiteral("lmoneyone"));
    QVERIFY(price);
    QCOMPARE(price->text(), app.configuration().config().moneyOne);
    QVERIFY(!price->text().isEmpty());
    // Both keyword editors offer the first engine's addresses, the first one chosen.
    const QString google = ClientSettings::current().googleUrl();
    for (const char* name : {"lsearchurl", "slsearchurl"}) {
      const auto* urls = app.mainWindow().findChild<QComboBox*>(QLatin1String(name));
      QVERIFY(urls);
      QTRY_COMPARE(urls->currentText(), google);
      QCOMPARE(urls->count(), 2);
    }
    QVERIFY2(capture.messages.isEmpty(), qPrintable(capture.messages.join(QLatin1Char('\n'))));
    app.stopFlag().set();  // ending the event loop here would end the test run
  }

  // 重新登录 as another account: every widget that showed the first account's data shows the
  // new account's, or nothing. The list stands at each sign-in without 我的关键词.
  void reloginShowsOnlyTheNewAccount() {
    common::dialogs::DialogCapture capture;
    ClientApp app;
    QVERIFY(signInAsDemo(app));
    Fdomain& main = app.mainWindow();
    auto* grid = main.findChild<ResultGrid*>(QStringLiteral("grid1"));
    const QStringList demoIds = keywordIds(*grid);
    QVERIFY(!demoIds.isEmpty());
    // A row chosen for a purchase and for a change, a typed amount, a run's progress line.
    emit grid->cellDoubleClicked2(1, mainwindow::keywordcol::Buy);
    emit grid->cellDoubleClicked2(1, mainwindow::keywordcol::Update);
    main.findChild<QLineEdit*>(QStringLiteral("lbuynum"))->setText(QStringLiteral("3"));
    main.findChild<QLineEdit*>(QStringLiteral("lpass"))->setText(QStringLiteral("new pass"));
    main.lprogress->begin(2);
    auto* grade = main.findChild<QLineEdit*>(QStringLiteral("lmoneytxt_5"));
    QVERIFY(!grade->text().isEmpty());

    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("PushButton2")), Qt::LeftButton);
    QTRY_VERIFY(!main.isVisible());
    QVERIFY(pressLogin(app, 0, QStringLiteral("promoter"), QStringLiteral("promoter123")));
    QTRY_VERIFY_WITH_TIMEOUT(main.isVisible(), 15000);
    QCOMPARE(app.account().userName, QStringLiteral("promoter"));

    const QStringList promoterIds = keywordIds(*grid);
    QCOMPARE(promoterIds.size(), 2);
    for (const QString& id : promoterIds) QVERIFY2(!demoIds.contains(id), qPrintable(id));
    for (const char* name : {"lkeymess", "lmemmess", "slid_hide", "lid_hide"})
      QVERIFY2(main.findChild<QLabel*>(QLatin1String(name))->text().isEmpty(), name);
    for (const char* name : {"slkeyword", "sltarget", "lbuynum", "lpass"})
      QVERIFY2(main.findChild<QLineEdit*>(QLatin1String(name))->text().isEmpty(), name);
    QCOMPARE(main.findChild<QLineEdit*>(QStringLiteral("lname"))->text(),
             QStringLiteral("promoter"));
    QCOMPARE(grade->text(), QStringLiteral("普通会员"));  // no deposits: the lowest grade
    QCOMPARE(main.findChild<QLineEdit*>(QStringLiteral("lmoneytxt_6"))->text(),
             QStringLiteral("1"));
    QVERIFY(main.lprogress->isHidden());
    QVERIFY2(capture.messages.isEmpty(), qPrintable(capture.messages.join(QLatin1Char('\n'))));
    app.stopFlag().set();
  }

  // The new account signs in by its user name whatever login mode the login window was left in
  // (with 注册信箱 or 识别码 the user name would not find the account).
  void signUpSignsTheNewUserIn_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::newRow("用户名") << 0 << QStringLiteral("newuser1");
    QTest::newRow("注册信箱") << 1 << QStringLiteral("newuser2");
    QTest::newRow("识别码") << 2 << QStringLiteral("newuser3");
  }
  void signUpSignsTheNewUserIn() {
    QFETCH(int, mode);
    QFETCH(QString, name);
    common::dialogs::DialogCapture capture;
    ClientApp app;
    app.start();
    fload& login = app.loginWindow();
    QTRY_VERIFY(login.isVisible());
    login.llogmade->setCurrentIndex(mode);
    login.lname->setText(name);
    QTest::mouseClick(login.lupdate, Qt::LeftButton);
    SignUpWindow& signUp = app.signUpWindow();
    QTRY_VERIFY(signUp.isVisible());
    QCOMPARE(signUp.lname->text(), name);
    signUp.lpass->setText(QStringLiteral("Pass 1234"));
    signUp.lrepass->setText(QStringLiteral("pass1234"));
    signUp.lmail->setText(name + QStringLiteral("@Example.cn"));
    signUp.lautologin->setChecked(true);
    QTest::mouseClick(signUp.llogin, Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(app.mainWindow().isVisible(),
                              qPrintable(capture.messages.join(QLatin1Char('|'))), 15000);
    QCOMPARE(capture.messages, QStringList{QStringLiteral("新用户注册成功")});
    QCOMPARE(app.account().userName, name);
    QCOMPARE(app.account().email, name + QStringLiteral("@example.cn"));
    QCOMPARE(login.llogmade->currentIndex(), 0);
    QVERIFY(!signUp.isVisible());
    app.stopFlag().set();  // ending the event loop here would end the test run
  }

  // A history file that is no database: named once at sign-in, left as it is, and the client
  // works on without history.
  void damagedHistoryIsNamedOnce() {
    const QByteArray junk("not a history file\n");
    {
      QFile file(QStringLiteral("history.sqlite"));
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(junk);
    }
    common::dialogs::DialogCapture capture;
    {
      ClientApp app;
      QVERIFY(pressLogin(app, 0, QStringLiteral("demo1234")));
      QTRY_VERIFY_WITH_TIMEOUT(app.mainWindow().isVisible(), 15000);
      QCOMPARE(capture.messages,
               QStringList{QStringLiteral("排名历史文件 history.sqlite 已损坏或不是排名历史文件，"
                                          "本次运行不记录排名历史。")});
      QVERIFY(app.historyStore() && !app.historyStore()->isOpen());
      app.stopFlag().set();
    }
    QFile file(QStringLiteral("history.sqlite"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), junk);
    file.close();
    QVERIFY(file.remove());
  }

  // The main operations of the keyword and account tabs, one after the other as a user would try
  // them on the demo: the list, an activation, a purchase, the agent levels, 重新登录. Each tells
  // its own success and nothing else.
  void tabsWalk() {
    common::dialogs::DialogCapture capture;
    ClientApp app;
    QVERIFY(signInAsDemo(app));
    Fdomain& main = app.mainWindow();
    auto* grid = main.findChild<ResultGrid*>(QStringLiteral("grid1"));
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("lmykeylist")), Qt::LeftButton);
    QTRY_VERIFY(grid->rowCount() > 1);
    QVERIFY2(capture.messages.isEmpty(), qPrintable(capture.messages.join(QLatin1Char('|'))));

    int inactive = -1;
    for (int row = 1; row < grid->rowCount() && inactive < 0; ++row)
      if (grid->cellText(row, mainwindow::keywordcol::State) == QStringLiteral("失活"))
        inactive = row;
    QVERIFY(inactive > 0);
    const QString activated = grid->cellText(inactive, mainwindow::keywordcol::Id);
    capture.answers << true;  // 是: the other free keywords go inactive
    emit grid->cellDoubleClicked2(inactive, mainwindow::keywordcol::Activate);
    QTRY_COMPARE(capture.messages.size(), 1);
    QVERIFY2(capture.messages[0].startsWith(QStringLiteral("关键词激活成功")),
             qPrintable(capture.messages[0]));
    for (int row = 1; row < grid->rowCount(); ++row)
      if (grid->cellText(row, mainwindow::keywordcol::Id) == activated)
        QCOMPARE(grid->cellText(row, mainwindow::keywordcol::State), QStringLiteral("激活"));

    capture.messages.clear();
    emit grid->cellDoubleClicked2(1, mainwindow::keywordcol::Buy);
    main.findChild<QLineEdit*>(QStringLiteral("lbuynum"))->setText(QStringLiteral("1"));
    capture.answers << true;
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("lbuykey")), Qt::LeftButton);
    QTRY_COMPARE(capture.messages, QStringList{QStringLiteral("购买成功")});

    capture.messages.clear();
    auto* levels = main.findChild<QListWidget*>(QStringLiteral("ldltablelist"));
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("ldltable")), Qt::LeftButton);
    QTRY_VERIFY(levels->count() > 0);
    QVERIFY2(capture.messages.isEmpty(), qPrintable(capture.messages.join(QLatin1Char('|'))));

    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("PushButton2")), Qt::LeftButton);
    QTRY_VERIFY(!main.isVisible());
    QVERIFY(signInAsDemo(app));
    QVERIFY2(capture.messages.isEmpty(), qPrintable(capture.messages.join(QLatin1Char('|'))));
    app.stopFlag().set();
  }

  // A purchase the client kept because its outcome was unknown when it last ran (its answer lost,
  // the client killed) is found out at the next sign-in, in the working folder's file, and the
  // user is told before anything else; the file is then empty. Never committed here: told so.
  void keptPurchaseToldAtSignIn() {
    common::dialogs::DialogCapture capture;
    ClientApp app;
    QVERIFY(signInAsDemo(app));
    Fdomain& main = app.mainWindow();
    account::purchase::Order order{app.account().code,
                                   1,
                                   1,
                                   20,
                                   QDate::currentDate(),
                                   account::purchase::newTransactionId(),
                                   {}};
    KeptPurchases kept;
    QString why;
    QVERIFY2(kept.keep(order, &why), qPrintable(why));
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("PushButton2")), Qt::LeftButton);
    QTRY_VERIFY(!main.isVisible());
    capture.messages.clear();
    QVERIFY(signInAsDemo(app));
    QTRY_COMPARE(
        capture.messages,
        QStringList{QStringLiteral("之前结果未知的关键词购买（购买编号：%1）没有完成，未扣款")
                        .arg(order.transactionId)});
    QList<account::purchase::Order> left;
    QVERIFY(kept.load(&left, &why));
    QVERIFY(left.isEmpty());
    app.stopFlag().set();
  }
};

QTEST_MAIN(ClientAppTest)
#include "tst_clientapp.moc"
