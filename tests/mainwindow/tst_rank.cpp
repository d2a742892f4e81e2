#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineView>
#include <QtTest>

#include "browser/Browser.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "mainwindow/EngineTable.h"
#include "mainwindow/KeywordColumns.h"
#include "mainwindow/ResultWalker.h"
#include "mainwindow/VerificationWindow.h"
#include "tests/mainwindow/KeywordFixture.h"
#include "web/Engines.h"

// Counts every time the verification window is shown. Watching its visibility from a timer misses
// a window hidden and shown again between two ticks (the next keyword's page can load that fast).
class WindowShows : public QObject {
 public:
  WindowShows() { qApp->installEventFilter(this); }
  ~WindowShows() override { qApp->removeEventFilter(this); }
  WindowShows(const WindowShows&) = delete;
  WindowShows& operator=(const WindowShows&) = delete;
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<VerificationWindow*>(watched)) ++count;
    return false;
  }
};

// The rank update on the keyword tab: real browser, simulated engines, SQLite.
class TstRank : public QObject {
  Q_OBJECT

 public:
  static void initMain() { kwtest::browserEnvironment(); }

 private:
  kwtest::Engines engines_;
  std::unique_ptr<kwtest::Fixture> fx_;
  const QString today_ = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

  // The closing box: checked, rank changes, could not check.
  static QString done(int checked, int changed, int unchecked) {
    return QStringLiteral("更新完成\n检查%1个，名次变化%2个，未能检查%3个")
        .arg(checked)
        .arg(changed)
        .arg(unchecked);
  }

 private slots:
  void initTestCase() { QVERIFY(engines_.start()); }
  void init() {
    fx_ = std::make_unique<kwtest::Fixture>();
    QVERIFY(fx_->dir.isValid());
    QVERIFY(fx_->open(testsupport::createSqliteDatabase(fx_->dir.path())));
    engines_.engines.clearServed();
    engines_.engines.resetBlocks();
    engines_.engines.resetVerification();
    engines_.server.clearRequests();
  }
  void cleanup() { fx_.reset(); }

  // Which pages are asked, in order, and what the record holds afterwards.
  void orders_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("up");
    // clang-format off
    // row, engine, keyword, target, stored page, pages asked in order, page and suspension after
    QTest::newRow("s=5, now on page 7")                                 << "baidu"     << "排名变化" << "target-b.example.com/shop"   << 5  << QList<int>{5, 4, 3, 2, 1, 6, 7} << "7" << "0";
    QTest::newRow("s=12 on a list of 8 pages")                          << "sogou"     << "短列表"   << "www.target-c.example.com"    << 12 << QList<int>{12, 1, 2}          << "2" << "0";
    QTest::newRow("still on its page, suspension lifted")               << "google"    << "seo优化"  << "target-a.example.com"        << 3  << QList<int>{3}                 << "3" << "0";
    QTest::newRow("page 0 searched forward")                            << "baidu"     << "seo优化"  << "target-a.example.com"        << 0  << QList<int>{1, 2, 3}           << "3" << "0";
    QTest::newRow("list ends without the target: suspended, page kept") << "baidu"     << "无目标"   << "target-a.example.com"        << 1  << QList<int>{1, 2}              << "1" << "1";
    // The keyword reaches the engine encoded: ranked where the scenario puts it, not as "C   培训".
    QTest::newRow("plus and space in the keyword")                      << "baidu"     << "C++ 培训" << "www.target-plus.example.com" << 1  << QList<int>{1, 2}              << "2" << "0";
    QTest::newRow("hash in the keyword")                                << "google"    << "C#教程"   << "target-hash.example.com"     << 3  << QList<int>{3}                 << "3" << "0";
    QTest::newRow("the French Google host pages on with Suivant")       << "google-fr" << "seo优化"  << "target-a.example.com"        << 1  << QList<int>{1, 2, 3}           << "3" << "0";
    QTest::newRow("https link of the target")                           << "baidu"     << "安全链接" << "target-f.example.com"        << 1  << QList<int>{1}                 << "1" << "0";
    // clang-format on
  }
  void orders() {
    QFETCH(QString, engine);
    QFETCH(QString, keyword);
    QFETCH(QString, target);
    QFETCH(int, stored);
    QFETCH(QList<int>, asked);
    QFETCH(QString, page);
    QFETCH(QString, up);
    const qint64 id = fx_->addKeyword({keyword, target, QStringLiteral("百度"),
                                       engines_.url(engine), stored, QStringLiteral("激活"), 1});
    common::dialogs::DialogCapture capture;
    fx_->child<QPushButton>("PushButton6")->click();
    // Each keyword starts suspended: found again is a rank change, suspended again is none.
    QCOMPARE(capture.messages, QStringList{done(1, up == QStringLiteral("0") ? 1 : 0, 0)});
    QCOMPARE(engines_.engines.pagesServed(engine, keyword), asked);
    QCOMPARE(fx_->field(id, QStringLiteral("lnowpage")), page);
    QCOMPARE(fx_->field(id, QStringLiteral("lup")), up);
    QCOMPARE(fx_->field(id, QStringLiteral("ltimelast")), today_);
    QVERIFY(fx_->stop.isSet());
    // The list is rebuilt and shows the result.
    QCOMPARE(fx_->child<ResultGrid>("grid1")->cellText(1, mainwindow::keywordcol::Page), page);
    QCOMPARE(fx_->child<ResultGrid>("grid1")->cellText(1, mainwindow::keywordcol::Suspended),
             up == QStringLiteral("0") ? QStringLiteral("正常") : QStringLiteral("挂起"));
    QVERIFY(fx_->status->isHidden());
  }

  // An engine that shows no results page: nothing is written for its keyword (neither suspended
  // nor moved nor dated), the user is told which address failed, and the keyword of a working
  // engine is still updated. Read back from SQLite and PostgreSQL.
  void couldNotCheck_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("base");
    for (const char* b : {"sqlite", "postgres"}) {
      QTest::addRow("%s, sogou refuses (its error page names the host)", b)
          << b << testsites::SimulatedEngines::refusingBaseUrl(QStringLiteral("sogou"));
      QTest::addRow("%s, baidu never answers", b) << b << "silent";
      QTest::addRow("%s, google name does not resolve", b)
          << b << testsites::SimulatedEngines::unresolvableBaseUrl(QStringLiteral("google"));
    }
  }
  void couldNotCheck() {
    QFETCH(QString, backend);
    QFETCH(QString, base);
    if (base == QStringLiteral("silent"))
      base = testsites::SimulatedEngines::silentBaseUrl(QStringLiteral("baidu"),
                                                        engines_.server.port());
    fx_ = std::make_unique<kwtest::Fixture>();
    QString ado;
    SEO_TEST_DATABASE(backend, fx_->dir.path(), ado);
    QVERIFY(fx_->open(ado));
    fx_->kw->walker().setPageBound(5000);
    const qint64 lost =
        fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("搜狗"), base, 3});
    const qint64 fine =
        fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 2});
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    QCOMPARE(capture.messages.size(), 2);
    const QString failed = mainwindow::engines::resultsAddress(base, QStringLiteral("seo优化"), 3);
    QVERIFY2(capture.messages[0].contains(failed), qPrintable(capture.messages[0]));
    QVERIFY(capture.messages[0].contains(QStringLiteral("seo优化")));
    QCOMPARE(capture.messages[1], done(1, 1, 1));
    QCOMPARE(fx_->field(lost, QStringLiteral("lup")), QStringLiteral("0"));
    QCOMPARE(fx_->field(lost, QStringLiteral("lnowpage")), QStringLiteral("3"));
    QCOMPARE(fx_->field(lost, QStringLiteral("ltimelast")), QString());
    QCOMPARE(fx_->field(fine, QStringLiteral("lnowpage")), QStringLiteral("3"));
    QCOMPARE(fx_->field(fine, QStringLiteral("ltimelast")), today_);
    fx_.reset();
    if (backend == QStringLiteral("postgres")) testsupport::dropPostgresDatabase(ado);
  }

  // The pages real engines show instead of results, each keyword stored on page 3 and not
  // suspended: a verification page (asked once more by itself), a 503 page with the engine's
  // footer and a redirect to the home page leave the record as it is and are named with their
  // reason; entries added after the footer and redirect links are ranked where they stand.
  // Read back from SQLite and PostgreSQL.
  void pagesInTheField_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("engine");
    for (const char* b : {"sqlite", "postgres"})
      for (const char* e : {"google", "baidu", "sogou"})
        QTest::addRow("%s, %s", b, e) << QString::fromLatin1(b) << QString::fromLatin1(e);
  }
  void pagesInTheField() {
    QFETCH(QString, backend);
    QFETCH(QString, engine);
    fx_ = std::make_unique<kwtest::Fixture>();
    QString ado;
    SEO_TEST_DATABASE(backend, fx_->dir.path(), ado);
    QVERIFY(fx_->open(ado));
    fx_->kw->walker().setPageBound(15000);
    const QString base = engines_.url(engine);
    struct Row {
      QString keyword, target, reason;
      bool ranked;
    };
    const QList<Row> rows{
        {QStringLiteral("页面-verification"), QStringLiteral("target-k.example.com"),
         QStringLiteral("需要验证"), false},
        {QStringLiteral("页面-error503"), QStringLiteral("target-k.example.com"),
         QStringLiteral("不是搜索结果页面"), false},
        {QStringLiteral("页面-home"), QStringLiteral("target-k.example.com"),
         QStringLiteral("不是搜索结果页面"), false},
        {QStringLiteral("页面-late-entries"), QStringLiteral("target-k.example.com"), {}, true},
        {QStringLiteral("跳转链接"), QStringLiteral("target-l.example.com"), {}, true},
    };
    QList<qint64> ids;
    for (const Row& r : rows)
      ids << fx_->addKeyword(
          {r.keyword, r.target, QStringLiteral("百度"), base, 3, QStringLiteral("激活"), 0});
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    QCOMPARE(capture.messages.size(), 3);  // "wrong", the keywords not checked, the end
    QCOMPARE(capture.messages[0], QStringLiteral("wrong"));
    QCOMPARE(capture.messages[2], done(2, 0, 3));
    for (int i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      QCOMPARE(fx_->field(ids[i], QStringLiteral("lnowpage")), QStringLiteral("3"));
      QCOMPARE(fx_->field(ids[i], QStringLiteral("lup")), QStringLiteral("0"));
      QCOMPARE(fx_->field(ids[i], QStringLiteral("ltimelast")), r.ranked ? today_ : QString());
      if (!r.ranked) {
        const QString line =
            QStringLiteral("关键词：%1　地址：%2　原因：%3")
                .arg(r.keyword, mainwindow::engines::resultsAddress(base, r.keyword, 3), r.reason);
        QVERIFY2(capture.messages[1].contains(line), qPrintable(capture.messages[1]));
      }
    }
    fx_.reset();
    if (backend == QStringLiteral("postgres")) testsupport::dropPostgresDatabase(ado);
  }

  // Results pages in the shapes engines show today, each keyword's target on page 3: what the
  // update asks, writes and tells. Nothing is written from a page whose entries were not
  // recognised; an ad or a side card is never a rank; the English pager moves on.
  void shapes_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("upBefore");
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<QString>("page");    // lnowpage after
    QTest::addColumn<QString>("up");      // lup after
    QTest::addColumn<QString>("reason");  // could not check: the reason named; else dated today
    QTest::addColumn<int>("changed");
    // clang-format off
    QTest::newRow("google today's markup")           << "google" << "形态-current-markup"       << 3 << 0 << QList<int>{3}             << "3" << "0" << ""             << 0;
    QTest::newRow("baidu renamed entry class")       << "baidu"  << "形态-renamed"              << 3 << 0 << QList<int>{3}             << "3" << "0" << ""             << 0;
    QTest::newRow("sogou renamed entry class")       << "sogou"  << "形态-renamed"              << 2 << 0 << QList<int>{2, 1, 3}       << "3" << "0" << ""             << 1;
    QTest::newRow("baidu nothing recognised, pager") << "baidu"  << "形态-unrecognised"         << 3 << 0 << QList<int>{3}             << "3" << "0" << "页面结构未识别" << 0;
    QTest::newRow("google nothing recognised")       << "google" << "形态-unrecognised-nopager" << 3 << 0 << QList<int>{3}             << "3" << "0" << "页面结构未识别" << 0;
    QTest::newRow("sogou pager first, entries late") << "sogou"  << "形态-pager-first"          << 2 << 0 << QList<int>{2, 1, 3}       << "3" << "0" << ""             << 1;
    QTest::newRow("baidu English pager, page 4")     << "baidu"  << "形态-english-4"            << 3 << 0 << QList<int>{3, 2, 1, 4}    << "4" << "0" << ""             << 1;
    QTest::newRow("baidu no results, side card")     << "baidu"  << "侧栏卡片"                  << 3 << 0 << QList<int>{3, 1}          << "3" << "1" << ""             << 1;
    QTest::newRow("baidu ad links to the target")    << "baidu"  << "广告链接目标"              << 1 << 0 << QList<int>{1, 2, 3}       << "3" << "0" << ""             << 1;
    QTest::newRow("baidu image that never loads")    << "baidu"  << "形态-hanging-image"        << 3 << 0 << QList<int>{3}             << "3" << "0" << ""             << 0;
    QTest::newRow("baidu verification in German")    << "baidu"  << "形态-verification-de"      << 3 << 0 << QList<int>{3, 3}          << "3" << "0" << "需要验证"      << 0;
    QTest::newRow("google script challenge")         << "google" << "形态-soft-block"           << 3 << 0 << QList<int>{3, 3}          << "3" << "0" << "需要验证"      << 0;
    QTest::newRow("back from its suspension")        << "baidu"  << "形态-current-markup"       << 3 << 1 << QList<int>{3}             << "3" << "0" << ""             << 1;
    // clang-format on
  }
  void shapes() {
    QFETCH(QString, engine);
    QFETCH(QString, keyword);
    QFETCH(int, stored);
    QFETCH(int, upBefore);
    QFETCH(QList<int>, asked);
    QFETCH(QString, page);
    QFETCH(QString, up);
    QFETCH(QString, reason);
    QFETCH(int, changed);
    fx_->kw->walker().setPageBound(reason == QStringLiteral("页面结构未识别") ? 5000 : 15000);
    const QString base = engines_.url(engine);
    const qint64 id =
        fx_->addKeyword({keyword, QStringLiteral("target-k.example.com"), QStringLiteral("百度"),
                         base, stored, QStringLiteral("激活"), upBefore});
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    QCOMPARE(engines_.engines.pagesServed(engine, keyword), asked);
    QCOMPARE(fx_->field(id, QStringLiteral("lnowpage")), page);
    QCOMPARE(fx_->field(id, QStringLiteral("lup")), up);
    QCOMPARE(fx_->field(id, QStringLiteral("ltimelast")), reason.isEmpty() ? today_ : QString());
    QStringList seen = capture.messages;
    seen.removeAll(QStringLiteral("wrong"));
    if (reason.isEmpty()) {
      QCOMPARE(seen, QStringList{done(1, changed, 0)});
    } else {
      QCOMPARE(seen.size(), 2);
      const QString line =
          QStringLiteral("关键词：%1　地址：%2　原因：%3")
              .arg(keyword, mainwindow::engines::resultsAddress(base, keyword, stored), reason);
      QVERIFY2(seen[0].contains(line), qPrintable(seen[0]));
      // One engine whose only keyword was not understood: more than a third of its checks.
      QString expected = done(0, 0, 1);
      if (reason == QStringLiteral("页面结构未识别"))
        expected += QStringLiteral("\n%1的结果页面结构可能已变化，1个关键词未能检查")
                        .arg(web::rowOfAddress(base).displayName);
      QCOMPARE(seen[1], expected);
    }
  }

  // The summary names an engine once when more than a third of its keywords in the pass ended
  // "页面结构未识别", and not when a third or fewer did.
  void engineHealth() {
    fx_->kw->walker().setPageBound(5000);
    const QString sogou = engines_.url(QStringLiteral("sogou"));
    const QString baidu = engines_.url(QStringLiteral("baidu"));
    auto add = [&](const QString& keyword, const QString& base) {
      fx_->addKeyword({keyword, QStringLiteral("target-k.example.com"), QStringLiteral("百度"),
                       base, 3, QStringLiteral("激活"), 0});
    };
    add(QStringLiteral("形态-unrecognised"), sogou);
    add(QStringLiteral("形态-unrecognised-nopager"), sogou);
    add(QStringLiteral("形态-renamed"), sogou);
    add(QStringLiteral("形态-unrecognised"), baidu);
    add(QStringLiteral("形态-renamed"), baidu);
    add(QStringLiteral("形态-current-markup"), baidu);
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    QCOMPARE(capture.messages.size(), 2);
    QCOMPARE(capture.messages[0].count(QStringLiteral("原因：页面结构未识别")), 3);
    QCOMPARE(capture.messages[1],
             done(3, 0, 3) + QStringLiteral("\n搜狗的结果页面结构可能已变化，2个关键词未能检查"));
  }

  // The verification window, as the user meets it in the rank update: the page in a visible
  // window with the prompt and 继续 / 跳过. Clearing the page and pressing 继续 ranks the keyword
  // from the page asked again; 跳过 and the stop button write nothing; a verification page that
  // comes again after 继续 opens the window again.
  void verificationWindow_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("messages");  // besides the "wrong" boxes, "|" between them
    QTest::addColumn<QString>("dated");     // ltimelast afterwards: "today" or empty
    QTest::addColumn<int>("windows");       // how often the window was shown
    QTest::newRow("cleared, continue") << "clear"
                                       << "done 1 0 0"
                                       << "today" << 1;
    QTest::newRow("skip") << "skip"
                          << "unchecked|done 0 0 1"
                          << "" << 1;
    QTest::newRow("continue without clearing, then skip") << "continue"
                                                          << "unchecked|done 0 0 1"
                                                          << "" << 2;
    QTest::newRow("stop") << "stop"
                          << ""
                          << "" << 1;
  }
  void verificationWindow() {
    QFETCH(QString, choice);
    QFETCH(QString, messages);
    QFETCH(QString, dated);
    QFETCH(int, windows);
    KeywordPage* kw = fx_->kw;
    kw->walker().setVerifier([kw](const QUrl& shown) { return kw->askVerification(shown); });
    const qint64 id =
        fx_->addKeyword({QStringLiteral("页面-verification"),
                         QStringLiteral("target-k.example.com"), QStringLiteral("百度"),
                         engines_.url(QStringLiteral("baidu")), 3, QStringLiteral("激活"), 0});
    common::dialogs::DialogCapture capture;
    const WindowShows shows;
    int shown = 0;
    bool busy = false, cleared = false;
    QString prompt;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      VerificationWindow* w = kw->verificationWindow();
      if (!w || !w->isVisible() || busy) return;
      if (shows.count != shown) {
        shown = shows.count;
        cleared = false;
      }
      busy = true;  // the page reads below wait in event loops of their own
      prompt = w->findChild<QLabel*>(QStringLiteral("verificationPrompt"))->text();
      auto press = [w](const char* name) {
        w->findChild<QPushButton*>(QLatin1String(name))->click();
      };
      if (choice == QLatin1String("skip") || (choice == QLatin1String("continue") && shown == 2)) {
        press("verificationSkip");
      } else if (choice == QLatin1String("stop")) {
        fx_->stop.set();
      } else if (choice == QLatin1String("continue")) {
        press("verificationContinue");
      } else if (!cleared) {
        // The user clears the page in the window: its button, then the results page comes.
        cleared = w->browser().clickById(QStringLiteral("verify-ok")) == browser::Action::Ok;
      } else if (!w->browser().elementById(QStringLiteral("verify-ok")).exists &&
                 w->browser().elementById(QStringLiteral("foot")).exists) {
        press("verificationContinue");
      }
      busy = false;
    });
    poll.start(50);
    fx_->kw->UpdateRanks();
    poll.stop();
    QCOMPARE(prompt, QStringLiteral("请在页面中完成验证，然后点击“继续”"));
    QCOMPARE(shows.count, windows);
    QStringList seen;
    for (const QString& m : capture.messages) {
      if (m == QLatin1String("wrong")) continue;
      if (m.startsWith(QStringLiteral("以下关键词未能检查"))) {
        QVERIFY2(m.contains(QStringLiteral("原因：需要验证")), qPrintable(m));
        seen << QStringLiteral("unchecked");
      } else {
        seen << m;
      }
    }
    QStringList expected;
    for (const QString& m : messages.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
      const QStringList parts = m.split(QLatin1Char(' '));
      expected << (parts[0] == QLatin1String("done")
                       ? done(parts[1].toInt(), parts[2].toInt(), parts[3].toInt())
                       : m);
    }
    QCOMPARE(seen, expected);
    QCOMPARE(fx_->field(id, QStringLiteral("ltimelast")), dated.isEmpty() ? QString() : today_);
    QCOMPARE(fx_->field(id, QStringLiteral("lnowpage")), QStringLiteral("3"));
    QCOMPARE(fx_->field(id, QStringLiteral("lup")), QStringLiteral("0"));
    QVERIFY(!kw->verificationWindow() || kw->verificationWindow()->isHidden());
  }

  // One window per engine in the user's update: 跳过 holds for the engine's other keywords of the
  // same update (no "wrong" box, no window for them); the next update asks again.
  void skipHoldsForTheEngine() {
    KeywordPage* kw = fx_->kw;
    kw->installVerificationHandlers();
    for (const char* target : {"target-k.example.com", "target-l.example.com"})
      fx_->addKeyword({QStringLiteral("页面-verification"), QString::fromLatin1(target),
                       QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 3,
                       QStringLiteral("激活"), 0});
    common::dialogs::DialogCapture capture;
    const WindowShows shows;
    int shown = 0;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      VerificationWindow* w = kw->verificationWindow();
      if (w && w->isVisible() && shows.count != shown) {
        shown = shows.count;
        w->findChild<QPushButton*>(QStringLiteral("verificationSkip"))->click();
      }
    });
    poll.start(50);
    for (int update = 1; update <= 2; ++update) {
      capture.messages.clear();
      kw->UpdateRanks();
      fx_->stop.set();
      QCOMPARE(shows.count, update);
      QCOMPARE(capture.messages.count(QStringLiteral("wrong")), 1);
      QCOMPARE(capture.messages.last(), done(0, 0, 2));
    }
    poll.stop();
  }

  // An engine that never answers is asked for two keywords, not for each: its other keywords are
  // "could not check" at once, named together, and a working engine's keyword is still ranked.
  void silentEngineAskedTwice() {
    fx_->kw->walker().setPageBound(3000);
    const QString silent =
        testsites::SimulatedEngines::silentBaseUrl(QStringLiteral("baidu"), engines_.server.port());
    QList<qint64> lost;
    for (int i = 0; i < 5; ++i)
      lost << fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                               QStringLiteral("百度"), silent, 3});
    const qint64 fine =
        fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("搜狗"), engines_.url(QStringLiteral("sogou")), 3});
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    int asked = 0;
    for (const auto& r : engines_.server.requests())
      asked += r.host.startsWith(QLatin1String("silent.")) ? 1 : 0;
    QCOMPARE(asked, 2);
    QCOMPARE(capture.messages.size(), 2);
    QCOMPARE(capture.messages[0].count(QStringLiteral("关键词：seo优化")), 5);
    QCOMPARE(capture.messages[1], done(1, 0, 5));
    for (qint64 id : lost) QCOMPARE(fx_->field(id, QStringLiteral("ltimelast")), QString());
    QCOMPARE(fx_->field(fine, QStringLiteral("ltimelast")), today_);
  }

  // Quitting the application during a rank update: every wait ends at once (none spins to its
  // bound), and nothing is written for the keyword in hand.
  void quittingDuringUpdate() {
    const QString base =
        testsites::SimulatedEngines::silentBaseUrl(QStringLiteral("baidu"), engines_.server.port());
    const qint64 id =
        fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("百度"), base, 3});
    common::dialogs::DialogCapture capture;
    qint64 took = -1;
    QTimer::singleShot(0, this, [&] {
      QTimer::singleShot(1500, qApp, [] { QCoreApplication::exit(0); });
      QElapsedTimer clock;
      clock.start();
      fx_->kw->UpdateRanks();
      took = clock.elapsed();
    });
    QCoreApplication::exec();
    QVERIFY(took >= 0);
    // The page bound is 30 s and a script read's 10 s: far under both.
    QVERIFY2(took < ResultWalker::kPageBoundMs / 2, qPrintable(QString::number(took)));
    QCOMPARE(fx_->field(id, QStringLiteral("lup")), QStringLiteral("0"));
    QCOMPARE(fx_->field(id, QStringLiteral("ltimelast")), QString());
    fx_->kw->web0Browser().stopLoading();
  }

  // The walker's view takes no renderer while it stands unused: the rank update's first page
  // shows it, and it stays shown. The exchange's view, unused, stays hidden.
  void walkerViewShownFromItsFirstPage() {
    fx_->window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fx_->window));
    QVERIFY(!fx_->child<QWebEngineView>("Web0")->isVisible());
    QVERIFY(!fx_->child<QWebEngineView>("Webgo")->isVisible());
    fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                     QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 1});
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    QVERIFY(fx_->child<QWebEngineView>("Web0")->isVisible());
    QVERIFY(fx_->child<QWebEngineView>("Web0")->page()->renderProcessPid() > 0);
    QVERIFY(!fx_->child<QWebEngineView>("Webgo")->isVisible());
    fx_->window.hide();
    fx_->window.show();
    QVERIFY(fx_->child<QWebEngineView>("Web0")->isVisible());
  }

  // Not within 100 pages while every page offers a next one: suspended after page 100.
  void notWithinHundredPages() {
    const qint64 id =
        fx_->addKeyword({QStringLiteral("无尽列表"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("搜狗"), engines_.url(QStringLiteral("sogou")), 2});
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    const QList<int> asked =
        engines_.engines.pagesServed(QStringLiteral("sogou"), QStringLiteral("无尽列表"));
    QCOMPARE(asked.size(), 100);  // 2, 1, then 3 … 100
    QCOMPARE(asked.mid(0, 3), (QList<int>{2, 1, 3}));
    QCOMPARE(asked.last(), 100);
    QCOMPARE(fx_->field(id, QStringLiteral("lup")), QStringLiteral("1"));
    QCOMPARE(fx_->field(id, QStringLiteral("lnowpage")), QStringLiteral("2"));
  }

  // Only activated keywords and those in a paid period take part.
  void whichKeywordsTakePart() {
    const QString base = engines_.url(QStringLiteral("baidu"));
    const qint64 active =
        fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("百度"), base, 3});
    kwtest::Keyword paid{QStringLiteral("seo优化"),
                         QStringLiteral("target-a.example.com"),
                         QStringLiteral("百度"),
                         base,
                         2,
                         QStringLiteral("失活")};
    paid.memEnd = kwtest::Fixture::day(10);
    const qint64 paidId = fx_->addKeyword(paid);
    const qint64 idle =
        fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("百度"), base, 2, QStringLiteral("失活")});
    kwtest::Keyword foreign{QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                            QStringLiteral("百度"), base, 2};
    foreign.code = QStringLiteral("S0800001");
    const qint64 other = fx_->addKeyword(foreign);
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    QCOMPARE(fx_->field(active, QStringLiteral("ltimelast")), today_);
    QCOMPARE(fx_->field(paidId, QStringLiteral("lnowpage")), QStringLiteral("3"));
    QCOMPARE(fx_->field(idle, QStringLiteral("ltimelast")), QString());
    QCOMPARE(fx_->field(other, QStringLiteral("ltimelast")), QString());
  }

  void noKeywordTakesPart() {
    fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                     QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 3,
                     QStringLiteral("失活")});
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    QCOMPARE(capture.messages,
             (QStringList{QStringLiteral("您尚未激活关键词，请先激活拟优化的关键词再进行更新"),
                          done(0, 0, 0)}));
    QVERIFY(
        engines_.engines.pagesServed(QStringLiteral("baidu"), QStringLiteral("seo优化")).isEmpty());
  }

  // The status box names the keyword (n of N) and the page; the stop button ends the update at
  // the next check and nothing is written for the keyword being searched.
  void progressAndStop() {
    const QString base = engines_.url(QStringLiteral("sogou"));
    const qint64 first =
        fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("搜狗"), base, 3});
    const qint64 second =
        fx_->addKeyword({QStringLiteral("无尽列表"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("搜狗"), base, 1, QStringLiteral("激活"), 0});
    QStringList seen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      if (!fx_->status->isHidden()) seen << fx_->status->text();
      if (engines_.engines.pagesServed(QStringLiteral("sogou"), QStringLiteral("无尽列表"))
              .size() >= 4)
        fx_->stop.set();
    });
    poll.start(10);
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    poll.stop();
    QVERIFY(capture.messages.isEmpty());  // no "更新完成" after a stop
    QCOMPARE(fx_->field(first, QStringLiteral("ltimelast")), today_);
    QCOMPARE(fx_->field(second, QStringLiteral("ltimelast")), QString());
    QCOMPARE(fx_->field(second, QStringLiteral("lup")), QStringLiteral("0"));
    const QString progress = seen.join(QLatin1Char('\n'));
    QVERIFY2(progress.contains(QStringLiteral("正在进行关键词排名更新，请稍候。。。")),
             qPrintable(progress));
    QVERIFY2(progress.contains(QStringLiteral("第 1/2 个关键词：seo优化，第 3 页")),
             qPrintable(progress));
    QVERIFY2(progress.contains(QStringLiteral("第 2/2 个关键词：无尽列表，第 2 页")),
             qPrintable(progress));
  }

  // The demo's scenario file: the target found where the file puts it; after the file drops it,
  // the next update suspends the keyword.
  void scenarioFileEdited() {
    const QString file = fx_->dir.filePath(QStringLiteral("engine-scenarios.json"));
    QList<testsites::EngineScenario> table = testsites::SimulatedEngines::demoScenarios();
    QVERIFY(testsites::SimulatedEngines::saveFile(file, table));
    QVERIFY(engines_.engines.loadFile(file));
    const qint64 id =
        fx_->addKeyword({QStringLiteral("网站优化"), QStringLiteral("www.demo-shop.example.com"),
                         QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 2});
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    QCOMPARE(fx_->field(id, QStringLiteral("lnowpage")), QStringLiteral("3"));
    QCOMPARE(fx_->child<ResultGrid>("grid1")->cellText(1, mainwindow::keywordcol::Suspended),
             QStringLiteral("正常"));
    table[0].placed.clear();
    QTest::qWait(20);  // a new modification time
    QVERIFY(testsites::SimulatedEngines::saveFile(file, table));
    fx_->kw->UpdateRanks();
    engines_.engines.setScenarios(testsites::engineTestScenarios());
    QCOMPARE(fx_->field(id, QStringLiteral("lup")), QStringLiteral("1"));
    QCOMPARE(fx_->field(id, QStringLiteral("lnowpage")), QStringLiteral("3"));
    QCOMPARE(fx_->child<ResultGrid>("grid1")->cellText(1, mainwindow::keywordcol::Suspended),
             QStringLiteral("挂起"));
  }

  void blockPageDuringUpdate() {
    const qint64 id =
        fx_->addKeyword({QStringLiteral("封锁一次"), QStringLiteral("target-i.example.com"),
                         QStringLiteral("谷歌"), engines_.url(QStringLiteral("google")), 1});
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    QCOMPARE(capture.messages, (QStringList{QStringLiteral("wrong"), done(1, 0, 0)}));
    QCOMPARE(fx_->field(id, QStringLiteral("lup")), QStringLiteral("0"));
    QCOMPARE(fx_->field(id, QStringLiteral("ltimelast")), today_);
  }
};

QTEST_MAIN(TstRank)
#include "tst_rank.moc"
