#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include "account/KeptPurchases.h"
#include "app/ClientApp.h"
#include "app/RunNotice.h"
#include "articles/ArticlePage.h"
#include "bench/support/ClientFolder.h"
#include "bench/support/ServiceProcess.h"
#include "browser/Browser.h"
#include "common/CodePage.h"
#include "common/FileSave.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "config/ServiceConfigStore.h"
#include "history/HistoryStore.h"
#include "history/RankScheduler.h"
#include "history/RetryQueue.h"
#include "mainwindow/BulkAddDialog.h"
#include "mainwindow/CompetitorDialog.h"
#include "mainwindow/EngineLanes.h"
#include "mainwindow/EvidenceView.h"
#include "mainwindow/Fdomain.h"
#include "mainwindow/HistoryDialog.h"
#include "mainwindow/KeywordColumns.h"
#include "mainwindow/KeywordPage.h"
#include "mainwindow/ProgressView.h"
#include "mainwindow/VerificationList.h"
#include "mainwindow/VerificationWindow.h"
#include "startup/SignUpWindow.h"
#include "startup/fload.h"
#include "tests/support/CsvReadBack.h"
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

// client.ini's daily update switched on at 00:00 (so it is due at sign-in) while it lives.
class DailyUpdateAtMidnight {
 public:
  DailyUpdateAtMidnight() : before_(ClientSettings::current()) {
    QFile::remove(history::RankScheduler::defaultFileName());
    ClientSettings settings = before_;
    settings.set(QStringLiteral("schedule_enabled"), QStringLiteral("1"));
    settings.set(QStringLiteral("schedule_time"), QStringLiteral("00:00"));
    ClientSettings::setCurrent(settings);
  }
  ~DailyUpdateAtMidnight() {
    ClientSettings::setCurrent(before_);
    QFile::remove(history::RankScheduler::defaultFileName());
  }

 private:
  ClientSettings before_;
};

// The row of grid1 that lists this keyword, or -1.
int rowOf(const ResultGrid& grid, const QString& keyword) {
  for (int row = 1; row < grid.rowCount(); ++row)
    if (grid.cellText(row, mainwindow::keywordcol::Keyword) == keyword) return row;
  return -1;
}

// Signs in as the seeded promoter (two keywords) and waits for its list; its grid, or null.
ResultGrid* promoterKeywords(ClientApp& app) {
  if (!pressLogin(app, 0, QStringLiteral("promoter"), QStringLiteral("promoter123")))
    return nullptr;
  Fdomain& main = app.mainWindow();
  if (!QTest::qWaitFor([&] { return main.isVisible() && main.firstActivationMark() == 1; }, 15000))
    return nullptr;
  auto* grid = main.findChild<ResultGrid*>(QStringLiteral("grid1"));
  return QTest::qWaitFor([&] { return grid->rowCount() == 3; }) ? grid : nullptr;
}

// Presses 导出CSV into `name` in the working folder and reads the file back; empty when the
// export did not say it was written.
QJsonArray exportedGrid(Fdomain& main, common::dialogs::DialogCapture& capture,
                        const QString& name) {
  const QString file = QDir::current().filePath(name);
  capture.fileNames << file;
  QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("lexportkeys")), Qt::LeftButton);
  if (capture.takeMessages() != QStringLiteral("已导出到 ") + file) return {};
  return testsupport::readCsvWithPython(file);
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
  // update runs once accepted (waiting for the first activation's work) with no box; the status
  // line says it runs while it runs, then names tomorrow's time, and its outcome stays beside it.
  void missedDailyUpdateOffered() {
    DailyUpdateAtMidnight daily;
    common::dialogs::DialogCapture capture;
    capture.answers = {true};
    ClientApp app;
    QVERIFY(pressLogin(app, 0, QStringLiteral("promoter"), QStringLiteral("promoter123")));
    const auto* line = app.mainWindow().findChild<QLabel*>(QStringLiteral("lschedule"));
    const auto* report = app.mainWindow().findChild<QLabel*>(QStringLiteral("lrunreport"));
    QVERIFY(line && report);
    QStringList lines;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
      if (lines.value(lines.size() - 1) != line->text()) lines << line->text();
    });
    watch.start(20);
    QTRY_VERIFY_WITH_TIMEOUT(report->text().contains(QStringLiteral("更新完成")), 120000);
    watch.stop();
    QVERIFY2(lines.contains(QStringLiteral("定时排名更新正在进行")),
             qPrintable(lines.join(QLatin1Char('|'))));
    QCOMPARE(capture.questions,
             QStringList{QStringLiteral("今天 00:00 的定时排名更新没有运行，现在更新吗？")});
    QCOMPARE(capture.messages, QStringList());
    QCOMPARE(app.rankScheduler().lastRun(app.account().code), QDate::currentDate());
    QTRY_COMPARE(line->text(),
                 QStringLiteral("下次定时排名更新：") +
                     QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd")) +
                     QStringLiteral(" 00:00"));
    app.stopFlag().set();  // ending the event loop here would end the test run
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
    for (const char* box : {"lsearchurl", "slsearchurl"}) {
      const auto* urls = app.mainWindow().findChild<QComboBox*>(QLatin1String(box));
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

  // A rank update as the composed client runs it, by the button or by the schedule: every
  // verdict passes the retry queue on its way to the history and keeps its results page, which
  // 为什么是这个排名 shows with the target's entry marked.
  void evidenceKeptThroughTheClient_data() {
    QTest::addColumn<bool>("scheduled");
    QTest::newRow("排名更新 button") << false;
    QTest::newRow("daily update") << true;
  }
  void evidenceKeptThroughTheClient() {
    QFETCH(bool, scheduled);
    QFile::remove(history::HistoryStore::defaultFileName());
    std::optional<DailyUpdateAtMidnight> daily;
    if (scheduled) daily.emplace();
    common::dialogs::DialogCapture capture;
    capture.answers = {true};  // the daily update offered at sign-in
    ClientApp app;
    QVERIFY(pressLogin(app, 0, QStringLiteral("promoter"), QStringLiteral("promoter123")));
    Fdomain& main = app.mainWindow();
    QTRY_VERIFY_WITH_TIMEOUT(main.isVisible() && main.firstActivationMark() == 1, 15000);
    if (!scheduled)
      QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("PushButton6")),
                        Qt::LeftButton);
    auto* report = main.findChild<QLabel*>(QStringLiteral("lrunreport"));
    QTRY_VERIFY2_WITH_TIMEOUT(scheduled
                                  ? report->text().contains(QStringLiteral("更新完成"))
                                  : capture.messages.filter(QStringLiteral("更新完成")).size() == 1,
                              qPrintable(capture.messages.join(QLatin1Char('|'))), 120000);
    // The button's user is told in a box; the schedule's outcome stays on the status line.
    QCOMPARE(capture.messages.size(), scheduled ? 0 : 1);

    auto* grid = main.findChild<ResultGrid*>(QStringLiteral("grid1"));
    QTRY_VERIFY(grid->rowCount() == 3);
    for (const QString& keyword : {QStringLiteral("SEO服务"), QStringLiteral("推广外包")}) {
      const int row = rowOf(*grid, keyword);
      QVERIFY(row > 0);
      grid->selectRow(row);
      HistoryDialog* history = app.keywords().showKeywordHistory(false);
      QVERIFY(history);
      QVERIFY2(history->lhistoryevidence->isEnabled(), qPrintable(keyword));
      QTest::mouseClick(history->lhistoryevidence, Qt::LeftButton);
      auto* view = history->findChild<EvidenceView*>();
      QVERIFY(view);
      QTRY_VERIFY(view->isVisible());
      QTRY_VERIFY_WITH_TIMEOUT(view->markedEntries() >= 1, 20000);
      QVERIFY(view->levidenceinfo->text().startsWith(QStringLiteral("页面地址：")));
      history->close();
    }
    QVERIFY(app.historyStore()->evidenceBytes() > 0);
    app.stopFlag().set();  // ending the event loop here would end the test run
  }

  // Positions through the client: the rank update records the target's place on its page, and
  // its place overall where every page before it was shown (here by the competitor walk over
  // pages 1 to 5); the grid, the history's table and chart and the grid's CSV carry them, the
  // CSV's rank columns as bare numbers.
  void positionsThroughTheClient() {
    QFile::remove(history::HistoryStore::defaultFileName());
    common::dialogs::DialogCapture capture;
    ClientApp app;
    ResultGrid* grid = promoterKeywords(app);
    QVERIFY(grid);
    Fdomain& main = app.mainWindow();
    // 推广外包 stands 13th (page 2, third entry), SEO服务 44th (page 5, fourth); both are
    // stored on those pages, so the update asks only them.
    const int outsourcing = rowOf(*grid, QStringLiteral("推广外包"));
    QString error;
    QVERIFY2(app.historyStore()->setCompetitors(
                 app.account().code,
                 grid->cellText(outsourcing, mainwindow::keywordcol::Id).toLongLong(),
                 {QStringLiteral("result-5.example.net")}, &error),
             qPrintable(error));
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("PushButton6")), Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(capture.messages.filter(QStringLiteral("更新完成")).size() == 1,
                              qPrintable(capture.messages.join(QLatin1Char('|'))), 120000);
    capture.messages.clear();
    QTRY_VERIFY(grid->rowCount() == 3);
    const int seo = rowOf(*grid, QStringLiteral("SEO服务"));
    QCOMPARE(
        grid->cellText(rowOf(*grid, QStringLiteral("推广外包")), mainwindow::keywordcol::Place),
        QStringLiteral("3"));
    QCOMPARE(
        grid->cellText(rowOf(*grid, QStringLiteral("推广外包")), mainwindow::keywordcol::Overall),
        QStringLiteral("13"));
    QCOMPARE(grid->cellText(seo, mainwindow::keywordcol::Place), QStringLiteral("4"));
    QCOMPARE(grid->cellText(seo, mainwindow::keywordcol::Overall), QString());  // pages 1–4 unseen
    QVERIFY(!grid->isColumnHidden(mainwindow::keywordcol::Place));

    grid->selectRow(rowOf(*grid, QStringLiteral("推广外包")));
    HistoryDialog* history = app.keywords().showKeywordHistory(false);
    QVERIFY(history);
    const QVector<QStringList> table = history->tableRows();
    QCOMPARE(table.size(), 2);
    QCOMPARE(table[1][table[0].indexOf(QStringLiteral("页内位置"))], QStringLiteral("3"));
    QCOMPARE(table[1][table[0].indexOf(QStringLiteral("总排名"))], QStringLiteral("13"));
    const int pagePoints = history->seriesPointCount();
    history->lhistoryscale->setCurrentIndex(1);  // 按总排名
    QCOMPARE(history->seriesPointCount(), pagePoints);
    QVERIFY(history->lineNames().contains(QStringLiteral("搜狗")));
    history->close();

    const QJsonArray rows = exportedGrid(main, capture, QStringLiteral("positions.csv"));
    QCOMPARE(rows.size(), 3);
    const QVariantList header = rows[0].toArray().toVariantList();
    for (const char* numeric :
         {"当前页", "页内位置", "总排名", "最佳排名", "变化", "累计", "剩余"}) {
      const int column = int(header.indexOf(QString::fromUtf8(numeric)));
      QVERIFY2(column >= 0, numeric);
      for (int r = 1; r < rows.size(); ++r) {
        const QString cell = rows[r].toArray()[column].toString();
        bool isNumber = cell.isEmpty();
        if (!isNumber) cell.toInt(&isNumber);
        QVERIFY2(isNumber, qPrintable(QString::fromUtf8(numeric) + QLatin1Char('=') + cell));
      }
    }
    for (const char* label : {"分组", "设备", "变化说明"})
      QVERIFY2(header.contains(QString::fromUtf8(label)), label);
    app.stopFlag().set();  // ending the event loop here would end the test run
  }

  // The rank update as composed goes one lane per engine: its progress names each lane and its
  // count ("百度 0/1 · 搜狗 1/1"), both lanes' pages live side by side, and each is given back
  // once its engine's keywords are done.
  void laneProgressThroughTheClient() {
    common::dialogs::DialogCapture capture;
    ClientApp app;
    ResultGrid* grid = promoterKeywords(app);
    QVERIFY(grid);
    Fdomain& main = app.mainWindow();
    StatusBox& status = main.statusBox();
    QStringList seen;
    int pagesAtOnce = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
      if (seen.value(seen.size() - 1) != status.text()) seen << status.text();
      if (const EngineLanes* lanes = app.keywords().engineLanes())
        pagesAtOnce = qMax(pagesAtOnce, lanes->pagesOpen());
    });
    watch.start(5);
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("PushButton6")), Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(capture.messages.filter(QStringLiteral("更新完成")).size() == 1,
                              qPrintable(capture.messages.join(QLatin1Char('|'))), 120000);
    watch.stop();
    const QString running = QStringLiteral("正在进行关键词排名更新，请稍候。。。\n");
    const QString all = seen.join(QLatin1Char('|'));
    QVERIFY2(seen.contains(running + QStringLiteral("百度 0/1 · 搜狗 0/1")), qPrintable(all));
    QVERIFY2(seen.contains(running + QStringLiteral("百度 1/1 · 搜狗 0/1")) ||
                 seen.contains(running + QStringLiteral("百度 0/1 · 搜狗 1/1")),
             qPrintable(all));
    QCOMPARE(pagesAtOnce, 2);
    QCOMPARE(app.keywords().engineLanes()->pagesOpen(), 0);
    QVERIFY2(
        capture.messages.contains(QStringLiteral("更新完成\n检查2个，名次变化0个，未能检查0个")),
        qPrintable(capture.messages.join(QLatin1Char('|'))));
    app.stopFlag().set();  // ending the event loop here would end the test run
  }

  // Mobile ranks through the client: a keyword set to 手机 (设置设备) is checked on the simulated
  // engine's mobile results pages, asked as a phone (the engine serves them only to a phone's user
  // agent, and gives its list only to a page laid out at a phone's width whose scripts see a
  // phone; read only by the mobile entry patterns); its page, place, competitor and kept page go
  // to the history under the phone, and the grid's 当前页 shows the phone's page, not the
  // service's desktop one. When the mobile pages turn unreadable the keyword could not be
  // checked, named by its mobile address, and no rank is recorded.
  void mobileThroughTheClient() {
    QFile::remove(history::HistoryStore::defaultFileName());
    common::dialogs::DialogCapture capture;
    ClientApp app;
    ResultGrid* grid = promoterKeywords(app);
    QVERIFY(grid);
    Fdomain& main = app.mainWindow();
    const QString phoneKeyword = QStringLiteral("推广外包");
    grid->selectRow(rowOf(*grid, phoneKeyword));
    main.findChild<QComboBox*>(QStringLiteral("ldevice"))->setCurrentIndex(1);
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("lsetdevice")), Qt::LeftButton);
    QCOMPARE(capture.takeMessages(), QStringLiteral("已将1个关键词的设备设为手机"));
    QCOMPARE(grid->cellText(rowOf(*grid, phoneKeyword), mainwindow::keywordcol::Device),
             QStringLiteral("手机"));
    QCOMPARE(
        grid->cellText(rowOf(*grid, QStringLiteral("SEO服务")), mainwindow::keywordcol::Device),
        QStringLiteral("电脑"));
    // No phone check yet: 当前页 shows none, and says where the service's page went.
    const auto pageCell = [&] {
      return grid->item(rowOf(*grid, phoneKeyword), mainwindow::keywordcol::Page);
    };
    QCOMPARE(pageCell()->text(), QString());
    QCOMPARE(pageCell()->toolTip(), QStringLiteral("手机结果页上尚无排名；服务记录的电脑排名：2"));
    const qint64 phoneId =
        grid->cellText(rowOf(*grid, phoneKeyword), mainwindow::keywordcol::Id).toLongLong();
    // A window wide enough that Web0, shown by a first page, lays out as a desktop's: the
    // phone's width is the client's doing.
    auto* web0 = main.findChild<QWebEngineView*>(QStringLiteral("Web0"));
    main.window()->resize(2400, 1000);
    StopFlag wait;
    QVERIFY(app.keywords().web0Browser().navigateAndWait(
        grid->cellText(rowOf(*grid, phoneKeyword), mainwindow::keywordcol::EngineAddress), wait,
        20000));
    QTRY_VERIFY(web0->isVisible() && web0->width() > 600);
    // The fifth entry of page 1: the competitor walk shows the phone's page 1 too.
    QString error;
    QVERIFY2(app.historyStore()->setCompetitors(app.account().code, phoneId,
                                                {QStringLiteral("result-5.example.net")}, &error),
             qPrintable(error));
    const qint64 desktopId =
        grid->cellText(rowOf(*grid, QStringLiteral("SEO服务")), mainwindow::keywordcol::Id)
            .toLongLong();
    const auto records = [&](qint64 id) {
      return app.historyStore()->recordsFor(app.account().code, id, QString(), QString());
    };
    const auto update = [&] {
      capture.messages.clear();
      QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("PushButton6")),
                        Qt::LeftButton);
      return QTest::qWaitFor(
          [&] { return capture.messages.filter(QStringLiteral("更新完成")).size() == 1; }, 120000);
    };
    // What the client was doing when an update told nothing: its messages, whether it was
    // stopped, the status panel's last text and the page Web0 shows.
    const auto state = [&](const QStringList& said) -> QString {
      return said.join(QLatin1Char('|')) +
             QStringLiteral(" | stopped=%1 | status=%2 | web0=%3")
                 .arg(app.stopFlag().isSet())
                 .arg(main.findChild<QLabel*>(QStringLiteral("floadtxt"))->text(),
                      app.keywords().web0Browser().location().toString());
    };

    QVERIFY2(update(), qPrintable(state(capture.messages)));
    QVERIFY2(capture.messages.filter(QStringLiteral("以下关键词未能检查")).isEmpty(),
             qPrintable(capture.messages.join(QLatin1Char('|'))));
    QTRY_VERIFY(grid->rowCount() == 3);
    // Page 2, third entry, on the phone's page as on the desktop's.
    QCOMPARE(grid->cellText(rowOf(*grid, phoneKeyword), mainwindow::keywordcol::Place),
             QStringLiteral("3"));
    QVector<history::RankRecord> phone = records(phoneId);
    QCOMPARE(phone.size(), 1);
    QVERIFY(phone[0].device == history::Device::Mobile);
    QVERIFY(phone[0].isRank());
    QCOMPARE(phone[0].page, 2);
    QCOMPARE(phone[0].place, 3);
    QCOMPARE(phone[0].overall, 13);  // page 1's ten entries were shown by the walk
    QVERIFY(phone[0].hasEvidence);
    QCOMPARE(pageCell()->text(), QStringLiteral("2"));
    QCOMPARE(pageCell()->toolTip(), QStringLiteral("手机结果页的排名；服务记录的电脑排名：2"));
    app.keywords().showCompetitorColumns(true);
    QCOMPARE(grid->cellText(rowOf(*grid, phoneKeyword), mainwindow::keywordcol::Competitor1),
             QStringLiteral("result-5.example.net：第 1 页 第 5 位（总第 5 名）"));
    // Web0 is a desktop's again.
    QCOMPARE(web0->maximumWidth(), QWIDGETSIZE_MAX);
    QTRY_VERIFY(web0->width() > 600);
    const QVector<history::RankRecord> desktop = records(desktopId);
    QCOMPARE(desktop.size(), 1);
    QVERIFY(desktop[0].device == history::Device::Desktop);
    QCOMPARE(desktop[0].page, 5);
    grid->selectRow(rowOf(*grid, phoneKeyword));
    HistoryDialog* history = app.keywords().showKeywordHistory(false);
    QVERIFY(history);
    const QVector<QStringList> table = history->tableRows();
    QCOMPARE(table.size(), 2);
    QCOMPARE(table[1][table[0].indexOf(QStringLiteral("设备"))], QStringLiteral("手机"));
    QCOMPARE(table[1][table[0].indexOf(QStringLiteral("页内位置"))], QStringLiteral("3"));
    // The kept page is the phone's, its entries marked by the mobile patterns.
    history->lhistorygrid->selectRow(0);
    QTest::mouseClick(history->lhistoryevidence, Qt::LeftButton);
    auto* view = history->findChild<EvidenceView*>();
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(view->markedEntries() == 1, 20000);
    QVERIFY2(view->levidenceinfo->text().contains(QStringLiteral("/web/searchList.jsp?keyword=")),
             qPrintable(view->levidenceinfo->text()));
    history->close();

    // The engine's mobile pages change to a markup the client does not know.
    QFile file(dir_.filePath(QStringLiteral("engine-scenarios.json")));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray before = file.readAll();
    file.close();
    QJsonObject root = QJsonDocument::fromJson(before).object();
    QJsonArray scenarios = root.value(QStringLiteral("scenarios")).toArray();
    for (int i = 0; i < scenarios.size(); ++i) {
      QJsonObject o = scenarios[i].toObject();
      if (o.value(QStringLiteral("keyword")).toString() != phoneKeyword) continue;
      o.insert(QStringLiteral("shown"), QStringLiteral("mobile-unrecognised"));
      scenarios[i] = o;
    }
    root.insert(QStringLiteral("scenarios"), scenarios);
    // Replaced whole, so the engines, which read the file again as it changes, never see half.
    const auto write = [&](const QByteArray& bytes) {
      return common::filesave::saveWholeFile(file.fileName(), bytes);
    };
    QVERIFY(write(QJsonDocument(root).toJson()));
    const bool updated = update();
    const QStringList said = capture.messages;
    QVERIFY(write(before));  // the other tests' engines as they were
    QVERIFY2(updated, qPrintable(state(said)));
    const QStringList failed = said.filter(QStringLiteral("以下关键词未能检查"));
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed[0].contains(phoneKeyword) &&
                 failed[0].contains(QStringLiteral("/web/searchList.jsp?keyword=")),
             qPrintable(failed[0]));
    QVERIFY2(!failed[0].contains(QStringLiteral("SEO服务")), qPrintable(failed[0]));
    phone = records(phoneId);
    QCOMPARE(phone.size(), 2);
    QVERIFY(phone[1].device == history::Device::Mobile);
    QVERIFY(phone[1].outcome == history::Outcome::Unchecked);
    app.stopFlag().set();  // ending the event loop here would end the test run
  }

  // Groups through the client: a group given to a chosen keyword is kept in the history file,
  // shown in its column and offered by the filter; the filter hides the other rows, 更新本组排名
  // checks only the group's keywords, and the CSV carries the group and only the rows shown.
  void groupsThroughTheClient() {
    QFile::remove(history::HistoryStore::defaultFileName());
    common::dialogs::DialogCapture capture;
    ClientApp app;
    ResultGrid* grid = promoterKeywords(app);
    QVERIFY(grid);
    Fdomain& main = app.mainWindow();
    grid->selectRow(rowOf(*grid, QStringLiteral("推广外包")));
    main.findChild<QLineEdit*>(QStringLiteral("lgroupname"))->setText(QStringLiteral("外包词"));
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("lsetgroup")), Qt::LeftButton);
    QCOMPARE(capture.takeMessages(), QStringLiteral("已将1个关键词设为分组“外包词”"));
    QCOMPARE(
        grid->cellText(rowOf(*grid, QStringLiteral("推广外包")), mainwindow::keywordcol::Group),
        QStringLiteral("外包词"));
    auto* filter = main.findChild<QComboBox*>(QStringLiteral("lgroupfilter"));
    QVERIFY(filter->findText(QStringLiteral("外包词")) > 0);

    // 全部分组 is no group to update.
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("lgroupupdate")), Qt::LeftButton);
    QCOMPARE(capture.takeMessages(), QStringLiteral("请先在“显示”中选择要更新的分组"));
    filter->setCurrentText(QStringLiteral("外包词"));
    QVERIFY(grid->isRowHidden(rowOf(*grid, QStringLiteral("SEO服务"))));
    QVERIFY(!grid->isRowHidden(rowOf(*grid, QStringLiteral("推广外包"))));
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("lgroupupdate")), Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(capture.messages.filter(QStringLiteral("更新完成")).size() == 1,
                              qPrintable(capture.messages.join(QLatin1Char('|'))), 120000);
    QVERIFY2(capture.messages.last().contains(QStringLiteral("检查1个")),
             qPrintable(capture.messages.last()));
    capture.messages.clear();
    // The list was rebuilt: the group and the filter hold.
    QTRY_VERIFY(grid->rowCount() == 3);
    QCOMPARE(filter->currentText(), QStringLiteral("外包词"));
    QVERIFY(grid->isRowHidden(rowOf(*grid, QStringLiteral("SEO服务"))));
    QCOMPARE(app.historyStore()
                 ->recordsFor(app.account().code,
                              grid->cellText(rowOf(*grid, QStringLiteral("SEO服务")),
                                             mainwindow::keywordcol::Id)
                                  .toLongLong(),
                              QStringLiteral("SEO服务"), QString())
                 .size(),
             0);

    // The history names the group; its CSV carries it.
    grid->selectRow(rowOf(*grid, QStringLiteral("推广外包")));
    HistoryDialog* history = app.keywords().showKeywordHistory(false);
    QVERIFY(history);
    QVERIFY(history->lhistorychart->chart()->title().endsWith(QStringLiteral("分组：外包词")));
    QCOMPARE(history->tableRows().value(1).value(2), QStringLiteral("外包词"));
    history->close();

    const QJsonArray rows = exportedGrid(main, capture, QStringLiteral("group.csv"));
    QCOMPARE(rows.size(), 2);
    const QVariantList header = rows[0].toArray().toVariantList();
    QCOMPARE(rows[1].toArray()[int(header.indexOf(QStringLiteral("关键词")))].toString(),
             QStringLiteral("推广外包"));
    QCOMPARE(rows[1].toArray()[int(header.indexOf(QStringLiteral("分组")))].toString(),
             QStringLiteral("外包词"));
    QCOMPARE(rows[1].toArray()[int(header.indexOf(QStringLiteral("设备")))].toString(),
             QStringLiteral("电脑"));
    app.stopFlag().set();  // ending the event loop here would end the test run
  }

  // Competitors through the client, set for a whole group: "result-1.example.net" matches the
  // entries at positions 1, 10 and 11–19, so it stands on pages 1 and 2. Each keyword records it
  // where it first stands (page 1, first place) whatever its own search showed and whatever else
  // is tracked; the grid's hidden competitor columns, the chart and the CSV carry it.
  void competitorsThroughTheClient() {
    QFile::remove(history::HistoryStore::defaultFileName());
    common::dialogs::DialogCapture capture;
    ClientApp app;
    ResultGrid* grid = promoterKeywords(app);
    QVERIFY(grid);
    Fdomain& main = app.mainWindow();
    for (int row = 1; row < grid->rowCount(); ++row)
      grid->setChecked(row, mainwindow::keywordcol::Select, true);
    app.keywords().setGroupOfChosen(QStringLiteral("推广"));
    QCOMPARE(capture.takeMessages(), QStringLiteral("已将2个关键词设为分组“推广”"));
    for (int row = 1; row < grid->rowCount(); ++row)
      grid->setChecked(row, mainwindow::keywordcol::Select, false);

    auto runUpdate = [&] {
      QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("PushButton6")),
                        Qt::LeftButton);
      return QTest::qWaitFor(
          [&] { return capture.messages.filter(QStringLiteral("更新完成")).size() == 1; }, 120000);
    };
    const QString rival = QStringLiteral("result-1.example.net");
    auto cellOf = [&](const QString& keyword) {
      return grid->cellText(rowOf(*grid, keyword), mainwindow::keywordcol::Competitor1);
    };
    // Alone, for the whole group.
    grid->selectRow(rowOf(*grid, QStringLiteral("推广外包")));
    CompetitorDialog* dialog = app.keywords().editCompetitors(false);
    QVERIFY(dialog);
    dialog->lcompetitor[0]->setText(rival);
    dialog->lcompetitorscope->setCurrentIndex(1);
    QVERIFY(dialog->lcompetitorscope->currentText().startsWith(
        QStringLiteral("本组（推广）全部关键词")));
    QVERIFY(dialog->save());
    QVERIFY(runUpdate());
    capture.messages.clear();
    QTRY_VERIFY(grid->rowCount() == 3);
    QVERIFY(grid->isColumnHidden(mainwindow::keywordcol::Competitor1));
    app.keywords().showCompetitorColumns(true);
    QVERIFY(!grid->isColumnHidden(mainwindow::keywordcol::Competitor1));
    const QString seen = rival + QStringLiteral("：第 1 页 第 1 位（总第 1 名）");
    QCOMPARE(cellOf(QStringLiteral("推广外包")), seen);  // its own search showed page 2 first
    QCOMPARE(cellOf(QStringLiteral("SEO服务")), seen);   // and page 5 there

    // With a second competitor on page 3 the first one stands where it stood.
    grid->selectRow(rowOf(*grid, QStringLiteral("推广外包")));
    dialog = app.keywords().editCompetitors(false);
    QVERIFY(dialog);
    QCOMPARE(dialog->lcompetitor[0]->text(), rival);
    dialog->lcompetitor[1]->setText(QStringLiteral("result-25.example.net"));
    QVERIFY(dialog->save());
    QVERIFY(runUpdate());
    capture.messages.clear();
    QTRY_VERIFY(grid->rowCount() == 3);
    QCOMPARE(cellOf(QStringLiteral("推广外包")), seen);
    QCOMPARE(grid->cellText(rowOf(*grid, QStringLiteral("推广外包")),
                            mainwindow::keywordcol::Competitor2),
             QStringLiteral("result-25.example.net：第 3 页 第 5 位（总第 25 名）"));

    grid->selectRow(rowOf(*grid, QStringLiteral("推广外包")));
    HistoryDialog* history = app.keywords().showKeywordHistory(false);
    QVERIFY(history);
    history->lhistoryscale->setCurrentIndex(1);  // 按总排名
    QVERIFY(history->lineNames().contains(rival));
    history->close();

    const QJsonArray rows = exportedGrid(main, capture, QStringLiteral("rivals.csv"));
    QCOMPARE(rows.size(), 3);
    const QVariantList header = rows[0].toArray().toVariantList();
    const QJsonArray row = rows[rowOf(*grid, QStringLiteral("推广外包"))].toArray();
    QCOMPARE(row[int(header.indexOf(QStringLiteral("竞争对手1")))].toString(), rival);
    QCOMPARE(row[int(header.indexOf(QStringLiteral("竞争对手1页")))].toString(),
             QStringLiteral("1"));
    QCOMPARE(row[int(header.indexOf(QStringLiteral("竞争对手2总排名")))].toString(),
             QStringLiteral("25"));
    app.stopFlag().set();  // ending the event loop here would end the test run
  }

  // 批量添加 through the client: a list of 300 lines imported from a GBK file, each line with its
  // own outcome (added, a repeat, unreadable, not listed by the engine); exactly the lines reported
  // added are in the rebuilt list, with their groups. Stopped during a second list, the line being
  // searched and those after it add nothing.
  void bulkAddThroughTheClient() {
    QFile::remove(history::HistoryStore::defaultFileName());
    common::dialogs::DialogCapture capture;
    ClientApp app;
    ResultGrid* grid = promoterKeywords(app);
    QVERIFY(grid);

    // 210 keywords the demo engines list on page 1, 50 repeats of them, 20 lines that cannot be
    // read, 20 keywords no engine lists.
    const QStringList keywords{QStringLiteral("网站优化"), QStringLiteral("关键词排名"),
                               QStringLiteral("SEO服务"),  QStringLiteral("推广外包"),
                               QStringLiteral("新品上市"), QStringLiteral("C++ 培训"),
                               QStringLiteral("天气")};
    QStringList lines;
    for (const QString& k : keywords)
      for (const QString& e :
           {QStringLiteral("谷歌"), QStringLiteral("百度"), QStringLiteral("搜狗")})
        for (int n = 1; n <= 10; ++n)
          lines << QStringLiteral("%1,result-%2.example.net,%3,批量组").arg(k).arg(n).arg(e);
    for (int i = 0; i < 50; ++i) lines << lines[i];
    for (int i = 0; i < 20; ++i)
      lines << (i % 2 ? QStringLiteral("坏行%1,www.x.example.com,必应").arg(i)
                      : QStringLiteral("坏行%1").arg(i));
    for (int i = 0; i < 20; ++i)
      lines << QStringLiteral("无人收录%1\twww.nobody.example.com\t百度").arg(i);
    QCOMPARE(lines.size(), 300);
    const QString file = QDir::current().filePath(QStringLiteral("bulk-gbk.txt"));
    {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      bool ok = false;
      f.write(common::codepage::encode(lines.join(QLatin1Char('\n')), "GBK", &ok));
      QVERIFY(ok);
    }
    BulkAddDialog* bulk = app.keywords().bulkAddKeywords(false);
    QVERIFY(bulk);
    capture.fileNames << file;
    QTest::mouseClick(bulk->lbulkimport, Qt::LeftButton);
    QVERIFY(bulk->lbulktext->toPlainText().startsWith(
        QStringLiteral("网站优化,result-1.example.net,谷歌")));
    QTest::mouseClick(bulk->lbulkstart, Qt::LeftButton);
    QVERIFY2(capture.messages.isEmpty(), qPrintable(capture.messages.join(QLatin1Char('\n'))));
    QCOMPARE(bulk->lbulkresults->rowCount(), 300);
    QMap<QString, int> kinds;
    for (int r = 0; r < 300; ++r) {
      QCOMPARE(bulk->lbulkresults->item(r, 0)->text(), QString::number(r + 1));
      kinds[bulk->lbulkresults->item(r, 2)->text().section(
          QRegularExpression(QStringLiteral("[：（]")), 0, 0)] += 1;
    }
    // Position 8 of 关键词排名 is the demo shop's page, not the filler: those three are not listed.
    QStringList notAdded;
    for (int r = 0; r < 210; ++r)
      if (!bulk->lbulkresults->item(r, 2)->text().startsWith(QStringLiteral("已添加")))
        notAdded << lines[r] + QLatin1Char(' ') + bulk->lbulkresults->item(r, 2)->text();
    QStringList unlisted;
    for (const QString& e :
         {QStringLiteral("谷歌"), QStringLiteral("百度"), QStringLiteral("搜狗")})
      unlisted << QStringLiteral(
                      "关键词排名,result-8.example.net,%1,批量组 "
                      "未添加：所选关键词目前尚未被引擎收录")
                      .arg(e);
    QCOMPARE(notAdded, unlisted);
    QCOMPARE(kinds.value(QStringLiteral("已添加")), 207);
    QCOMPARE(kinds.value(QStringLiteral("重复")), 50);
    QCOMPARE(kinds.value(QStringLiteral("格式错误")), 20);
    QCOMPARE(kinds.value(QStringLiteral("未添加")), 23);
    QCOMPARE(bulk->lbulkprogress->text(), QStringLiteral("共300行，已添加207个，未添加93行"));
    QTRY_COMPARE(grid->rowCount(), 1 + 2 + 207);
    int grouped = 0;
    for (int row = 1; row < grid->rowCount(); ++row)
      grouped += grid->cellText(row, mainwindow::keywordcol::Group) == QStringLiteral("批量组");
    QCOMPARE(grouped, 207);

    // A second list, stopped while its third line is searched.
    QStringList more;
    for (int n = 11; n <= 20; ++n)
      more << QStringLiteral("网站优化,result-%1.example.net,百度").arg(n);  // page 2 each
    bulk->lbulktext->setPlainText(more.join(QLatin1Char('\n')));
    QTimer stopper;
    connect(&stopper, &QTimer::timeout, this, [&] {
      if (bulk->lbulkresults->rowCount() == 2) {
        stopper.stop();
        QTest::mouseClick(bulk->lbulkstop, Qt::LeftButton);
      }
    });
    stopper.start(5);
    QTest::mouseClick(bulk->lbulkstart, Qt::LeftButton);
    QCOMPARE(bulk->lbulkresults->rowCount(), 10);
    int addedAfter = 0;
    for (int r = 0; r < 10; ++r) {
      const QString text = bulk->lbulkresults->item(r, 2)->text();
      addedAfter += text.startsWith(QStringLiteral("已添加")) ? 1 : 0;
      if (r >= 4) QCOMPARE(text, QStringLiteral("未处理（已停止）"));
    }
    QVERIFY2(addedAfter >= 2 && addedAfter <= 3, qPrintable(bulk->lbulkprogress->text()));
    QTRY_COMPARE(grid->rowCount(), 1 + 2 + 207 + addedAfter);
    bulk->close();
    app.stopFlag().set();  // ending the event loop here would end the test run
  }

  // The daily update meets the demo's verification pages with nobody at the screen: no box and
  // no window stops it; the pages wait in the 待验证 list and their keywords in the retry queue;
  // the outcome goes to the status line (and the tray where one exists). Closing the window
  // while it runs asks whether to keep running in the tray; 是 keeps the update going.
  void dailyUpdateRunsWithoutAClick() {
    DailyUpdateAtMidnight daily;
    common::dialogs::DialogCapture capture;
    capture.answers = {true, true};  // the offered update; keep running in the tray
    ClientApp app;
    QVERIFY(signInAsDemo(app));
    Fdomain& main = app.mainWindow();
    bool windowShown = false, closed = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
      const VerificationWindow* w = app.keywords().verificationWindow();
      windowShown = windowShown || (w && w->isVisible());
      if (!closed && app.rankScheduler().updating()) {
        closed = true;
        main.close();
      }
    });
    watch.start(20);
    auto* report = main.findChild<QLabel*>(QStringLiteral("lrunreport"));
    QTRY_VERIFY2_WITH_TIMEOUT(report->text().contains(QStringLiteral("更新完成")),
                              qPrintable(capture.messages.join(QLatin1Char('|'))), 180000);
    watch.stop();
    QVERIFY(closed);
    QVERIFY(!windowShown);
    QCOMPARE(capture.messages, QStringList());  // neither "wrong" nor a closing box
    QCOMPARE(capture.questions.size(), 2);
    QVERIFY(capture.questions[1].contains(QStringLiteral("是否在系统托盘中继续运行")));
    QVERIFY(app.keptInTray());
    QCOMPARE(app.rankScheduler().lastRun(app.account().code), QDate::currentDate());

    VerificationList& pending = app.keywords().pendingVerifications();
    QCOMPARE(pending.count(), 3);
    QStringList keywords;
    for (const auto& entry : pending.entries()) {
      keywords << entry.keyword;
      QVERIFY(entry.keywordId > 0);
      QCOMPARE(app.retries().retryAt(app.account().code, entry.keywordId).isValid(), true);
    }
    keywords.sort();
    QCOMPARE(keywords,
             (QStringList{QStringLiteral("验证演示-baidu"), QStringLiteral("验证演示-google"),
                          QStringLiteral("验证演示-sogou")}));
    QVERIFY2(report->text().contains(QStringLiteral("未能检查3个")), qPrintable(report->text()));
    QVERIFY2(report->text().contains(QStringLiteral("待验证3个")), qPrintable(report->text()));
    auto* pendingButton = main.findChild<QPushButton*>(QStringLiteral("lpending"));
    QCOMPARE(pendingButton->text(), QStringLiteral("待验证（3）"));
    QCOMPARE(app.runNotice().messagesShown(), RunNotice::trayAvailable() ? 1 : 0);
    app.stopFlag().set();  // ending the event loop here would end the test run
  }

  // seo-client --update-ranks, as a system timer starts it: the remembered account's update with
  // no window, its summary printed, the same history written, exit code 0. Beside an open client
  // of the same folder it refuses with its reason and exit code 3.
  void headlessUpdateForATimer() {
    const QString binary = qEnvironmentVariable("SEO_CLIENT_BIN");
    if (binary.isEmpty()) QSKIP("SEO_CLIENT_BIN not set (run through ctest)");
    QFile::remove(history::HistoryStore::defaultFileName());
    {
      common::dialogs::DialogCapture capture;
      ClientApp app;
      app.start();
      QTRY_VERIFY(app.loginWindow().isVisible());
      app.loginWindow().lrememberpass->setChecked(true);
      QVERIFY(pressLogin(app, 0, QStringLiteral("promoter"), QStringLiteral("promoter123")));
      QTRY_VERIFY_WITH_TIMEOUT(app.mainWindow().isVisible(), 15000);
      app.stopFlag().set();
    }
    auto runHeadless = [&](QString* out, QString* err) {
      QProcess process;
      process.setProgram(binary);
      process.setArguments({QStringLiteral("--update-ranks")});
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
      process.setProcessEnvironment(env);
      process.start();
      if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return -1;
      }
      *out = QString::fromUtf8(process.readAllStandardOutput());
      *err = QString::fromUtf8(process.readAllStandardError());
      return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    };
    QString out, err;
    QCOMPARE(runHeadless(&out, &err), 0);
    QVERIFY2(out.contains(QStringLiteral("更新完成：检查2个")), qPrintable(out + err));
    {
      history::HistoryStore store(history::HistoryStore::defaultFileName());
      QVERIFY(store.open());
      QCOMPARE(store.recordCount(), 2);
      QVERIFY(store.evidenceBytes() > 0);
    }

    common::dialogs::DialogCapture capture;
    ClientApp app;
    QVERIFY(pressLogin(app, 0, QStringLiteral("promoter"), QStringLiteral("promoter123")));
    QTRY_VERIFY_WITH_TIMEOUT(app.mainWindow().isVisible(), 15000);
    QCOMPARE(runHeadless(&out, &err), 3);
    QVERIFY2(err.contains(QStringLiteral("客户端正在此工作文件夹中运行")), qPrintable(out + err));
    app.stopFlag().set();
  }
};

QTEST_MAIN(ClientAppTest)
#include "tst_clientapp.moc"
