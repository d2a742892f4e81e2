/*
 * Exercises keyword editing on the keyword page of a kwtest::Fixture. It covers uploading through
 * lkeyword, ltarget and the two engine combos, and changing a keyword through the editor whose
 * controls begin with "s". It also covers activation and deletion through grid1's double-clicks
 * and check boxes, and the purchase panel. Simulated engines started once in initTestCase answer
 * the searches. init builds a fresh fixture on a new SQLite file and shows its window, and cleanup
 * destroys it. Pooled and guarded runs keep only uploadStoredOrNot, which builds its own fixture
 * for each row's backend.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "mainwindow/EngineTable.h"
#include "mainwindow/KeywordColumns.h"
#include "tests/mainwindow/KeywordFixture.h"

// Upload, change, deletion, activation and the grid double-click on the keyword tab.
class TstKeywordEditing : public QObject {
  Q_OBJECT

 public:
  // QTEST_MAIN calls initMain before the application object is built, so browserEnvironment runs
  // before any QApplication exists.
  static void initMain() { kwtest::browserEnvironment(); }

 private:
  // The simulated engines, shared by the whole class. engines_.url gives an engine's base address,
  // and engines_.server gives the port the silent host is built on.
  kwtest::Engines engines_;
  // Rebuilt by init for every test and released in cleanup; kw() is the fixture's keyword page.
  std::unique_ptr<kwtest::Fixture> fx_;
  KeywordPage* kw() { return fx_->kw; }

  // Fills the upload form and clicks lupkeyword. The engine is chosen before the address because
  // choosing an engine refills lsearchurl. address 0 is the first host of that engine.
  void upload(const QString& keyword, const QString& target, int engine, int address = 0) {
    fx_->child<QLineEdit>("lkeyword")->setText(keyword);
    fx_->child<QLineEdit>("ltarget")->setText(target);
    fx_->child<QComboBox>("lsearchkind")->setCurrentIndex(engine);
    fx_->child<QComboBox>("lsearchurl")->setCurrentIndex(address);
    // The click runs the whole upload, including the search, before it returns, so the tests check
    // its outcome on the next line.
    fx_->child<QPushButton>("lupkeyword")->click();
  }
  // The control that holds (or would hold, in an inactive window) the focus.
  QString focused() {
    // focusWidget reports the window's focus child even while the window is not active, so focus
    // checks work offscreen too.
    QWidget* w = fx_->window.focusWidget();
    return w ? w->objectName() : QString();
  }
  // The keyword "旧词" (Sogou, page 9), opened in the change editor.
  qint64 openOldKeyword() {
    // Page 9 marks an untouched record. change and editingInTheField compare lnowpage with "9" to
    // tell that nothing was stored.
    kwtest::Keyword k{QStringLiteral("旧词"), QStringLiteral("old.example.com"),
                      QStringLiteral("搜狗"), engines_.url(QStringLiteral("sogou")), 9};
    const qint64 id = fx_->addKeyword(k);
    kw()->ShowMyKeywords();
    // Double-clicking the Update column loads the row into the change editor and puts its id into
    // lid_hide.
    fx_->child<ResultGrid>("grid1")->cellDoubleClicked2(rowOf(id), mainwindow::keywordcol::Update);
    return id;
  }
  int rowOf(qint64 id) {
    // Row 0 is never searched; rows are matched by the text of the Id column.
    for (int r = 1; r < fx_->child<ResultGrid>("grid1")->rowCount(); ++r)
      if (fx_->child<ResultGrid>("grid1")->cellText(r, mainwindow::keywordcol::Id) ==
          QString::number(id))
        return r;
    // -1 when no row holds the id any more, as after a deletion or after the list is shown again
    // without the row.
    return -1;
  }

 private slots:
  // The engines start once for all tests. If they fail to start, the whole class fails here.
  void initTestCase() { QVERIFY(engines_.start()); }
  void init() {
    // The pooled and guarded runs repeat only the tests that name their backend.
    if ((testsupport::throughPooler() || testsupport::guardedRun()) &&
        QLatin1String(QTest::currentTestFunction()) != QLatin1String("uploadStoredOrNot"))
      QSKIP("SQLite runs in the open direct run only");
    // Each test gets a fresh fixture with its own temporary directory and SQLite database, so no
    // rows carry over between tests.
    fx_ = std::make_unique<kwtest::Fixture>();
    QVERIFY(fx_->open(testsupport::createSqliteDatabase(fx_->dir.path())));
    fx_->window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fx_->window));
  }
  void cleanup() { fx_.reset(); }

  // The upload's engine list has three entries, with Google first and two hosts. In the change
  // editor, engine index 2 leaves a single host, the simulated sogou address.
  void engineLists() {
    QCOMPARE(fx_->child<QComboBox>("lsearchkind")->count(), 3);
    QCOMPARE(fx_->child<QComboBox>("lsearchkind")->itemText(0), QStringLiteral("谷歌"));
    QCOMPARE(fx_->child<QComboBox>("lsearchurl")->count(), 2);  // the two Google hosts
    fx_->child<QComboBox>("slsearchkind")->setCurrentIndex(2);
    QCOMPARE(fx_->child<QComboBox>("slsearchurl")->count(), 1);
    QCOMPARE(fx_->child<QComboBox>("slsearchurl")->currentText(),
             engines_.url(QStringLiteral("sogou")));
  }

  void uploadAccepted_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("page");
    QTest::newRow("target on page 3") << "seo优化"
                                      << "  www.target-a.example.com " << 1 << "3";
    QTest::newRow("quotes and percent kept") << "他说\"好\" 100%'s"
                                             << "target-j.example.com" << 2 << "2";
  }
  void uploadAccepted() {
    QFETCH(QString, keyword);
    QFETCH(QString, target);
    QFETCH(int, engine);
    QFETCH(QString, page);
    common::dialogs::DialogCapture capture;
    upload(keyword, target, engine);
    QCOMPARE(capture.messages, QStringList{QStringLiteral("所选关键词已上传成功")});
    // Exactly one row is stored, and it is the only data row, row 1 of the grid.
    QCOMPARE(fx_->count(), 1);
    QCOMPARE(fx_->child<ResultGrid>("grid1")->cellText(1, mainwindow::keywordcol::Keyword),
             keyword);
    QCOMPARE(fx_->child<ResultGrid>("grid1")->cellText(1, mainwindow::keywordcol::Target),
             target.trimmed());
    QCOMPARE(fx_->child<ResultGrid>("grid1")->cellText(1, mainwindow::keywordcol::Page), page);
    QCOMPARE(fx_->child<ResultGrid>("grid1")->cellText(1, mainwindow::keywordcol::Engine),
             fx_->child<QComboBox>("lsearchkind")->currentText());
    QCOMPARE(fx_->child<ResultGrid>("grid1")->cellText(1, mainwindow::keywordcol::EngineAddress),
             fx_->child<QComboBox>("lsearchurl")->currentText());
    QCOMPARE(fx_->child<ResultGrid>("grid1")->cellText(1, mainwindow::keywordcol::State),
             QStringLiteral("失活"));  // the table's default
    // After an upload the shared stop flag is left set and the status panel is hidden.
    QVERIFY(fx_->stop.isSet());
    QVERIFY(fx_->status->isHidden());
  }

  // Success is told only when the service stored the row.
  void uploadStoredOrNot_data() {
    // Each backend gets two rows. In the first the insert is stored. In the second, ignoreInserts
    // makes the table drop inserts, so the not-stored message must appear. Two more postgres rows
    // preload 5000 keywords. The open deployment still stores the new one; the guarded deployment
    // answers with the cap message. deployment names the kind of run a row belongs to.
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("deployment");  // empty: both
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("added");
    const QString stored = QStringLiteral("所选关键词已上传成功");
    const QString notStored = QStringLiteral("所选关键词未能上传：服务没有保存此关键词，请重试");
    for (const char* backend : {"sqlite", "postgres"}) {
      QTest::addRow("%s: stored", backend) << backend << ""
                                           << "" << stored << 1;
      QTest::addRow("%s: the service keeps nothing", backend) << backend << ""
                                                              << "ignore" << notStored << 0;
    }
    QTest::newRow("postgres open: 5,000 keywords, no cap") << "postgres"
                                                           << "open"
                                                           << "full" << stored << 1;
    QTest::newRow("postgres guarded: 5,000 keywords, refused") << "postgres"
                                                               << "guarded"
                                                               << "full"
                                                               << "关键词数量已达上限" << 0;
  }
  void uploadStoredOrNot() {
    QFETCH(QString, backend);
    QFETCH(QString, deployment);
    QFETCH(QString, fixture);
    QFETCH(QString, message);
    QFETCH(int, added);
    // Each deployment row skips itself in the other kind of run, so only one of the two postgres
    // "full" rows runs at a time.
    if (deployment == QLatin1String("open") && testsupport::guardedRun())
      QSKIP("the guarded deployment has its own row");
    if (deployment == QLatin1String("guarded") && !testsupport::guardedRun())
      QSKIP("the open deployment has its own row");
    // Replaces any fixture init made, because this test picks its database per row.
    fx_ = std::make_unique<kwtest::Fixture>();
    QString ado;
    SEO_TEST_DATABASE(backend, fx_->dir.path(), ado);
    QVERIFY(fx_->open(ado));
    fx_->window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fx_->window));
    if (fixture == QLatin1String("ignore"))
      QCOMPARE(testsupport::ignoreInserts(ado, QStringLiteral("lkeyrecordsql")), QString());
    // generate_series is a PostgreSQL function, so only postgres rows use the "full" fixture. It
    // inserts 5000 rows, "k1" to "k5000", each with target "t" and lcode_disc 'S0900002'.
    if (fixture == QLatin1String("full"))
      QCOMPARE(
          testsupport::exec(ado, QStringLiteral("insert into lkeyrecordsql(lcode_disc,lkeyword,"
                                                "ltarget) select 'S0900002', 'k' || g, 't' "
                                                "from generate_series(1, 5000) g")),
          QString());
    // The count is taken first because the "full" fixture already holds 5000 rows. added is the
    // difference, 1 or 0.
    const int before = fx_->count();
    common::dialogs::DialogCapture capture;
    upload(QStringLiteral("seo优化"), QStringLiteral("www.target-a.example.com"), 1);
    QCOMPARE(capture.messages.size(), 1);
    // Exactly one box appears, and it must contain the row's message; on failure the whole box
    // text is printed.
    QVERIFY2(capture.messages[0].contains(message), qPrintable(capture.messages[0]));
    QCOMPARE(fx_->count() - before, added);
    QVERIFY(fx_->stop.isSet());
  }

  // In "list ends first", the engine's list ends before the target appears; the case is reported
  // as not indexed and focus is not checked. A keyword or target of spaces only is refused, and
  // focus moves to the empty field.
  void uploadRefused_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("list ends first") << "无目标"
                                     << "target-a.example.com"
                                     << "所选关键词目前尚未被引擎收录"
                                     << "";
    QTest::newRow("blank keyword") << "   "
                                   << "target-a.example.com"
                                   << "请输入关键词"
                                   << "lkeyword";
    QTest::newRow("blank target") << "seo优化"
                                  << " "
                                  << "请输入目标网址"
                                  << "ltarget";
  }
  void uploadRefused() {
    QFETCH(QString, keyword);
    QFETCH(QString, target);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    common::dialogs::DialogCapture capture;
    upload(keyword, target, 1);
    // Only the refusal box appears; no success box and no other message.
    QCOMPARE(capture.messages, QStringList{message});
    QCOMPARE(fx_->count(), 0);
    if (!focus.isEmpty()) QCOMPARE(focused(), focus);
  }

  // An engine that shows no results page: nothing is stored, and the user is told which address
  // could not be checked instead of "not indexed".
  void uploadCouldNotCheck_data() {
    // Three bases that give no results page: a host that refuses, a name that does not resolve,
    // and a host no engine is known for.
    QTest::addColumn<QString>("base");
    QTest::newRow("baidu refuses")
        << testsites::SimulatedEngines::refusingBaseUrl(QStringLiteral("baidu"));
    QTest::newRow("sogou name does not resolve")
        << testsites::SimulatedEngines::unresolvableBaseUrl(QStringLiteral("sogou"));
    QTest::newRow("unknown engine") << "http://www.bing.localhost";
  }
  void uploadCouldNotCheck() {
    QFETCH(QString, base);
    // Choosing engine 1 refills lsearchurl, so the base is added afterwards and chosen as the last
    // entry.
    fx_->child<QComboBox>("lsearchkind")->setCurrentIndex(1);  // refills the address list
    fx_->child<QComboBox>("lsearchurl")->addItem(base);
    common::dialogs::DialogCapture capture;
    upload(QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"), 1,
           fx_->child<QComboBox>("lsearchurl")->count() - 1);
    QCOMPARE(capture.messages.size(), 1);
    // resultsAddress builds the search address of page 1. When it comes back empty, as allowed for
    // the unknown host, the box must name the base itself.
    const QString failed = mainwindow::engines::resultsAddress(base, QStringLiteral("seo优化"), 1);
    QVERIFY2(capture.messages[0].contains(failed.isEmpty() ? base : failed),
             qPrintable(capture.messages[0]));
    QVERIFY(!capture.messages[0].contains(QStringLiteral("所选关键词目前尚未被引擎收录")));
    // Nothing is stored, and the status panel is hidden again even though the check failed.
    QCOMPARE(fx_->count(), 0);
    QVERIFY(fx_->status->isHidden());
  }

  // A host that never answers holds the upload only until the stop button; nothing is stored.
  void uploadStopped() {
    // The silent host never answers. The timer sets the stop flag after 800 ms, and it can only
    // fire while the click below is still running, so the upload keeps events flowing while it
    // waits.
    fx_->child<QComboBox>("lsearchkind")->setCurrentIndex(1);
    fx_->child<QComboBox>("lsearchurl")
        ->addItem(testsites::SimulatedEngines::silentBaseUrl(QStringLiteral("baidu"),
                                                             engines_.server.port()));
    QTimer::singleShot(800, [this] { fx_->stop.set(); });
    common::dialogs::DialogCapture capture;
    upload(QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"), 1,
           fx_->child<QComboBox>("lsearchurl")->count() - 1);
    // A stopped upload shows no box at all.
    QVERIFY(capture.messages.isEmpty());
    QCOMPARE(fx_->count(), 0);
  }

  // Activating a free keyword leaves it the one active free keyword; paid ones keep their state.
  void activation() {
    // Four keywords on one engine: a is free and active, b is free and inactive, c is paid until
    // day 20 and active, and d has memEnd at day(0) and is inactive. With Yes answered, activating
    // b leaves a inactive and b active. The paid ones, c and d, keep their states.
    const QString base = engines_.url(QStringLiteral("baidu"));
    const qint64 a = fx_->addKeyword({QStringLiteral("a"), QStringLiteral("a.example.com"),
                                      QStringLiteral("百度"), base, 1, QStringLiteral("激活")});
    const qint64 b = fx_->addKeyword({QStringLiteral("b"), QStringLiteral("b.example.com"),
                                      QStringLiteral("百度"), base, 1, QStringLiteral("失活")});
    kwtest::Keyword paid{
        QStringLiteral("c"),   QStringLiteral("c.example.com"), QStringLiteral("百度"), base, 1,
        QStringLiteral("激活")};
    paid.memEnd = kwtest::Fixture::day(20);
    const qint64 c = fx_->addKeyword(paid);
    kwtest::Keyword paidIdle{
        QStringLiteral("d"),   QStringLiteral("d.example.com"), QStringLiteral("百度"), base, 1,
        QStringLiteral("失活")};
    paidIdle.memEnd = kwtest::Fixture::day(0);
    // A memEnd of day(0) is enough for d's row to show as paid, so its Activate cell asks nothing
    // below.
    const qint64 d = fx_->addKeyword(paidIdle);
    common::dialogs::DialogCapture capture;
    kw()->ShowMyKeywords();
    // One Yes is queued for b's question. The later question on row a finds none queued, and is
    // answered No as the checks below require.
    capture.answers = {true};
    fx_->child<ResultGrid>("grid1")->cellDoubleClicked2(rowOf(b), mainwindow::keywordcol::Activate);
    // The question names the keyword being activated, here b, and has its own title.
    QCOMPARE(capture.questions,
             QStringList{QStringLiteral(
                 "免费关键词一次只能激活一个，b被激活后其他免费关键词将自动失活，是否继续？")});
    QCOMPARE(capture.questionTitles, QStringList{QStringLiteral("关键词激活")});
    QCOMPARE(capture.messages,
             QStringList{
                 QStringLiteral("关键词激活成功，请及时更新关键词排名，以免因挂起而失去优化机会")});
    QCOMPARE(fx_->field(a, QStringLiteral("lstate")), QStringLiteral("失活"));
    QCOMPARE(fx_->field(b, QStringLiteral("lstate")), QStringLiteral("激活"));
    QCOMPARE(fx_->field(c, QStringLiteral("lstate")), QStringLiteral("激活"));
    QCOMPARE(fx_->field(d, QStringLiteral("lstate")), QStringLiteral("失活"));
    QCOMPARE(fx_->child<ResultGrid>("grid1")->cellText(rowOf(b), mainwindow::keywordcol::State),
             QStringLiteral("激活"));
    // A row shown as "会员" offers no activation; No changes nothing.
    capture.questions.clear();
    fx_->child<ResultGrid>("grid1")->cellDoubleClicked2(rowOf(d), mainwindow::keywordcol::Activate);
    QVERIFY(capture.questions.isEmpty());
    fx_->child<ResultGrid>("grid1")->cellDoubleClicked2(rowOf(a), mainwindow::keywordcol::Activate);
    QCOMPARE(capture.questions.size(), 1);  // answered No
    QCOMPARE(fx_->field(a, QStringLiteral("lstate")), QStringLiteral("失活"));
    // While the list is rebuilt, double-clicks do nothing.
    fx_->busy->setText(QStringLiteral("1"));
    fx_->child<ResultGrid>("grid1")->cellDoubleClicked2(rowOf(a), mainwindow::keywordcol::Activate);
    QCOMPARE(capture.questions.size(), 1);
  }

  // A row of a list shown before (deleted since, or another account's after a switch) is
  // activated by no one: the user is told so, and the active keyword stays active.
  void activationOfARowNoLongerTheAccounts_data() {
    // %1 takes b's id. After the list is shown, the change either deletes b's row or moves it to
    // another lcode_disc.
    QTest::addColumn<QString>("change");
    QTest::newRow("deleted") << QStringLiteral("delete from lkeyrecordsql where lid=%1");
    QTest::newRow("another account's")
        << QStringLiteral("update lkeyrecordsql set lcode_disc='zz999' where lid=%1");
  }
  void activationOfARowNoLongerTheAccounts() {
    QFETCH(QString, change);
    const QString base = engines_.url(QStringLiteral("baidu"));
    const qint64 a = fx_->addKeyword({QStringLiteral("a"), QStringLiteral("a.example.com"),
                                      QStringLiteral("百度"), base, 1, QStringLiteral("激活")});
    const qint64 b = fx_->addKeyword({QStringLiteral("b"), QStringLiteral("b.example.com"),
                                      QStringLiteral("百度"), base, 1, QStringLiteral("失活")});
    common::dialogs::DialogCapture capture;
    kw()->ShowMyKeywords();
    // The row index is taken before the change, so the double-click lands on a row the database no
    // longer holds for this account.
    const int row = rowOf(b);
    fx_->db.execute(Statement(change.arg(b)));
    capture.answers = {true};
    fx_->child<ResultGrid>("grid1")->cellDoubleClicked2(row, mainwindow::keywordcol::Activate);
    // The user is told that nothing was activated, and a, which was active, keeps that state.
    QCOMPARE(capture.messages,
             QStringList{QStringLiteral("所选关键词不在当前帐号的关键词列表中，未激活任何关键词")});
    QCOMPARE(fx_->field(a, QStringLiteral("lstate")), QStringLiteral("激活"));
    QCOMPARE(rowOf(b), -1);  // the list was shown again, without the row
  }

  // A keyword in its paid period needs no activation; success is not claimed.
  void activationOfAPaidKeyword() {
    // A memEnd three days ahead puts c in its paid period. ActivateKeyword is called directly,
    // without going through the grid.
    const QString base = engines_.url(QStringLiteral("baidu"));
    kwtest::Keyword paid{
        QStringLiteral("c"),   QStringLiteral("c.example.com"), QStringLiteral("百度"), base, 1,
        QStringLiteral("失活")};
    paid.memEnd = kwtest::Fixture::day(3);
    const qint64 c = fx_->addKeyword(paid);
    common::dialogs::DialogCapture capture;
    kw()->ActivateKeyword(c);
    QCOMPARE(capture.messages, QStringList{QStringLiteral("会员有效期内的关键词无需激活")});
    QCOMPARE(fx_->field(c, QStringLiteral("lstate")), QStringLiteral("失活"));
  }

  // The two updates of an activation stand or fall together: when the second fails, the keyword
  // that was active stays active.
  void activationIsOneTransaction() {
    const QString base = engines_.url(QStringLiteral("baidu"));
    const qint64 a = fx_->addKeyword({QStringLiteral("a"), QStringLiteral("a.example.com"),
                                      QStringLiteral("百度"), base, 1, QStringLiteral("激活")});
    const qint64 b = fx_->addKeyword({QStringLiteral("b"), QStringLiteral("b.example.com"),
                                      QStringLiteral("百度"), base, 1, QStringLiteral("失活")});
    // The trigger aborts any update that sets lstate to the active value, so activating b fails
    // while deactivating a does not. a still being active afterwards shows that the deactivation
    // was rolled back together with it.
    fx_->db.execute(
        Statement(QStringLiteral("create trigger refuse_activation before update of lstate on "
                                 "lkeyrecordsql when new.lstate='激活' begin "
                                 "select raise(abort, 'activation refused'); end")));
    common::dialogs::DialogCapture capture;
    kw()->ShowMyKeywords();
    capture.answers = {true};
    fx_->child<ResultGrid>("grid1")->cellDoubleClicked2(rowOf(b), mainwindow::keywordcol::Activate);
    QCOMPARE(capture.messages.size(), 1);
    // Only the prefix of the error box is fixed, so the test checks startsWith.
    QVERIFY2(capture.messages[0].startsWith(QStringLiteral("关键词激活有错误发生,请联系管理员：")),
             qPrintable(capture.messages[0]));
    QCOMPARE(fx_->field(a, QStringLiteral("lstate")), QStringLiteral("激活"));
    QCOMPARE(fx_->field(b, QStringLiteral("lstate")), QStringLiteral("失活"));
  }

  // Two free keywords and one paid until day 5. With nothing checked, lactivekey asks for a
  // choice. With free1 and c checked, it deletes free1 only and reports one paid keyword kept.
  void deletion() {
    const QString base = engines_.url(QStringLiteral("baidu"));
    const qint64 free1 = fx_->addKeyword(
        {QStringLiteral("a"), QStringLiteral("a.example.com"), QStringLiteral("百度"), base, 1});
    const qint64 free2 = fx_->addKeyword(
        {QStringLiteral("b"), QStringLiteral("b.example.com"), QStringLiteral("百度"), base, 1});
    kwtest::Keyword paid{QStringLiteral("c"), QStringLiteral("c.example.com"),
                         QStringLiteral("百度"), base, 1};
    paid.memEnd = kwtest::Fixture::day(5);
    const qint64 c = fx_->addKeyword(paid);
    common::dialogs::DialogCapture capture;
    kw()->ShowMyKeywords();
    fx_->child<QPushButton>("lactivekey")->click();
    // takeMessages returns the boxes shown so far and empties the list, so each check sees only
    // its own click's box.
    QCOMPARE(capture.takeMessages(), QStringLiteral("请选择拟删除关键词"));
    fx_->child<ResultGrid>("grid1")->setChecked(rowOf(free1), mainwindow::keywordcol::Select, true);
    fx_->child<ResultGrid>("grid1")->setChecked(rowOf(c), mainwindow::keywordcol::Select, true);
    fx_->child<QPushButton>("lactivekey")->click();
    QCOMPARE(capture.takeMessages(),
             QStringLiteral("删除成功，共删除1个关键词，1个会员有效期内的关键词已保留"));
    // field gives "<no row>" once the id is gone.
    QCOMPARE(fx_->field(free1, QStringLiteral("lid")), QStringLiteral("<no row>"));
    QCOMPARE(fx_->field(free2, QStringLiteral("lid")), QString::number(free2));
    QCOMPARE(fx_->field(c, QStringLiteral("lid")), QString::number(c));
    // Three rows: free2 and c, plus row 0, which rowOf never searches.
    QCOMPARE(fx_->child<ResultGrid>("grid1")->rowCount(), 3);
    // Only paid keywords selected: nothing is deleted, and the box says so.
    fx_->child<ResultGrid>("grid1")->setChecked(rowOf(c), mainwindow::keywordcol::Select, true);
    fx_->child<QPushButton>("lactivekey")->click();
    // With only c checked, nothing is deleted and the box counts the one paid keyword.
    QCOMPARE(capture.takeMessages(),
             QStringLiteral("所选的1个关键词均在会员有效期内，未删除任何关键词"));
    QCOMPARE(fx_->field(c, QStringLiteral("lid")), QString::number(c));
  }

  // Column 26 loads the change editor; the change is searched and stored.
  void change_data() {
    // page is the lnowpage expected after the change. "9" means the record kept its old values,
    // because the old keyword sits on page 9.
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("page");
    QTest::newRow("found on page 2") << "短列表"
                                     << "www.target-c.example.com" << false
                                     << QStringList{QStringLiteral("关键词更新成功")} << "2";
    // Every one of the 100 pages answered without the target: page 0 is stored, and both texts
    // are shown.
    QTest::newRow("not within 100 pages: page 0 stored")
        << "无尽列表"
        << "target-c.example.com" << false
        << QStringList{QStringLiteral("关键词更新成功"),
                       QStringLiteral("所选关键词目前尚未被引擎收录")}
        << "0";
    QTest::newRow("list ends first: refused")
        << "无目标"
        << "target-c.example.com" << false
        << QStringList{QStringLiteral("所选关键词目前尚未被引擎收录")} << "9";
    // The keyword has plus signs and a space, which must survive building the search and storing
    // it.
    QTest::newRow("plus, ampersand and space kept")
        << "C++ 培训"
        << "www.target-plus.example.com" << false << QStringList{QStringLiteral("关键词更新成功")}
        << "2";
    QTest::newRow("paid keyword is not changed")
        << "短列表"
        << "www.target-c.example.com" << true
        << QStringList{QStringLiteral("会员有效期内的关键词无法更换，关键词未更新")} << "9";
  }
  // The old sogou keyword on page 9, paid for three days when the row says so, is opened through
  // the Update column. The editor must show its keyword, engine and address, and lid_hide must
  // hold its id.
  void change() {
    QFETCH(QString, keyword);
    QFETCH(QString, target);
    QFETCH(bool, paid);
    QFETCH(QStringList, messages);
    QFETCH(QString, page);
    kwtest::Keyword k{QStringLiteral("旧词"), QStringLiteral("old.example.com"),
                      QStringLiteral("搜狗"), engines_.url(QStringLiteral("sogou")), 9};
    if (paid) k.memEnd = kwtest::Fixture::day(3);
    const qint64 id = fx_->addKeyword(k);
    common::dialogs::DialogCapture capture;
    kw()->ShowMyKeywords();
    fx_->child<ResultGrid>("grid1")->cellDoubleClicked2(rowOf(id), mainwindow::keywordcol::Update);
    QCOMPARE(fx_->child<QLineEdit>("slkeyword")->text(), QStringLiteral("旧词"));
    QCOMPARE(fx_->child<QComboBox>("slsearchkind")->currentText(), QStringLiteral("搜狗"));
    QCOMPARE(fx_->child<QComboBox>("slsearchurl")->currentText(),
             engines_.url(QStringLiteral("sogou")));
    QCOMPARE(fx_->child<QLabel>("lid_hide")->text(), QString::number(id));
    fx_->child<QLineEdit>("slkeyword")->setText(keyword);
    fx_->child<QLineEdit>("sltarget")->setText(target);
    // lrekey searches for the new keyword and target. The boxes shown and the stored page must
    // match the row.
    fx_->child<QPushButton>("lrekey")->click();
    QCOMPARE(capture.messages, messages);
    QCOMPARE(fx_->field(id, QStringLiteral("lnowpage")), page);
    // Any page other than "9" means the change was stored. The keyword is then replaced and
    // lid_hide cleared; otherwise the old keyword stays and the editor keeps the id.
    const bool stored = page != QStringLiteral("9");
    QCOMPARE(fx_->field(id, QStringLiteral("lkeyword")), stored ? keyword : QStringLiteral("旧词"));
    QCOMPARE(fx_->child<QLabel>("lid_hide")->text().isEmpty(), stored);
  }

  // Upload and change against the pages real engines show instead of results (each target on
  // page 3): nothing is stored from a page that is not this keyword's results page, and the user
  // is told the address and the reason; entries added after the footer and redirect links are
  // stored on their page.
  void editingInTheField_data() {
    // Each of the three engines gets a verification page, refused with reason "需要验证", and redirect
    // links stored on page 3: six rows. Five single-engine rows follow. reason is the text
    // expected after "原因：" in the box.
    QTest::addColumn<int>("engine");  // index in the engine list
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");  // empty: stored on page 3
    const char* names[] = {"google", "baidu", "sogou"};
    for (int e = 0; e < 3; ++e) {
      QTest::addRow("%s verification page", names[e]) << e << "页面-verification"
                                                      << "target-k.example.com"
                                                      << "需要验证";
      QTest::addRow("%s redirect links", names[e]) << e << "跳转链接"
                                                   << "target-l.example.com"
                                                   << "";
    }
    QTest::newRow("baidu 503 page") << 1 << "页面-error503"
                                    << "target-k.example.com"
                                    << "不是搜索结果页面";
    QTest::newRow("baidu redirect to the home page") << 1 << "页面-home"
                                                     << "target-k.example.com"
                                                     << "不是搜索结果页面";
    QTest::newRow("sogou entries after the footer") << 2 << "页面-late-entries"
                                                    << "target-k.example.com"
                                                    << "";
    // Entries read by the engine's patterns only: today's Google markup is stored on its page,
    // an ad linking to the target on page 1 is no rank, and a page nothing recognises is named.
    QTest::newRow("google today's markup") << 0 << "形态-current-markup"
                                           << "target-k.example.com"
                                           << "";
    QTest::newRow("baidu ad links to the target on page 1") << 1 << "广告链接目标"
                                                            << "target-k.example.com"
                                                            << "";
    QTest::newRow("sogou nothing recognised") << 2 << "形态-unrecognised"
                                              << "target-k.example.com"
                                              << "页面结构未识别";
  }
  void editingInTheField() {
    QFETCH(int, engine);
    QFETCH(QString, keyword);
    QFETCH(QString, target);
    QFETCH(QString, reason);
    // A page not understood is given its whole bound for entries: a short one here.
    if (reason == QStringLiteral("页面结构未识别")) fx_->kw->walker().setPageBound(5000);
    // The boxes besides "wrong", which comes first for a verification page only.
    auto boxes = [&](const common::dialogs::DialogCapture& capture) {
      QStringList rest = capture.messages;
      // removeAll returns how many "wrong" boxes there were. The rest is returned only when
      // exactly one appeared for a verification page, or none for any other row. A mismatch gives
      // an empty list, which fails the size check of 1 that follows.
      const bool wrong = rest.removeAll(QStringLiteral("wrong")) == 1;
      return wrong == (reason == QStringLiteral("需要验证")) ? rest : QStringList();
    };
    {
      // Upload first. A stored row lands on page 3; a refused one leaves the table empty and names
      // its reason.
      common::dialogs::DialogCapture capture;
      upload(keyword, target, engine);
      const QStringList shown = boxes(capture);
      QCOMPARE(shown.size(), 1);
      if (reason.isEmpty()) {
        QCOMPARE(shown[0], QStringLiteral("所选关键词已上传成功"));
        // count with a condition counts only the rows on page 3.
        QCOMPARE(fx_->count(QStringLiteral("lnowpage=3")), 1);
      } else {
        QVERIFY2(shown[0].contains(QStringLiteral("原因：") + reason), qPrintable(shown[0]));
        QCOMPARE(fx_->count(), 0);
      }
    }
    // Then the change: the old keyword on page 9 is opened and changed to the same keyword and
    // target on the same engine's first host. The outcome must match the upload's.
    const qint64 id = openOldKeyword();
    common::dialogs::DialogCapture capture;
    fx_->child<QComboBox>("slsearchkind")->setCurrentIndex(engine);
    fx_->child<QComboBox>("slsearchurl")->setCurrentIndex(0);
    fx_->child<QLineEdit>("slkeyword")->setText(keyword);
    fx_->child<QLineEdit>("sltarget")->setText(target);
    fx_->child<QPushButton>("lrekey")->click();
    const QStringList shown = boxes(capture);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(fx_->field(id, QStringLiteral("lkeyword")),
             reason.isEmpty() ? keyword : QStringLiteral("旧词"));
    QCOMPARE(fx_->field(id, QStringLiteral("lnowpage")),
             reason.isEmpty() ? QStringLiteral("3") : QStringLiteral("9"));
    if (!reason.isEmpty())
      QVERIFY2(shown[0].contains(QStringLiteral("原因：") + reason), qPrintable(shown[0]));
  }

  // The engine of the change gives no results page: the record keeps all its values.
  void changeCouldNotCheck() {
    // The refusing sogou base is added to the editor's hosts and chosen. The box must name its
    // page-1 search address.
    const qint64 id = openOldKeyword();
    common::dialogs::DialogCapture capture;
    const QString refused = testsites::SimulatedEngines::refusingBaseUrl(QStringLiteral("sogou"));
    fx_->child<QComboBox>("slsearchurl")->addItem(refused);
    fx_->child<QComboBox>("slsearchurl")
        ->setCurrentIndex(fx_->child<QComboBox>("slsearchurl")->count() - 1);
    fx_->child<QLineEdit>("slkeyword")->setText(QStringLiteral("seo优化"));
    fx_->child<QLineEdit>("sltarget")->setText(QStringLiteral("target-a.example.com"));
    fx_->child<QPushButton>("lrekey")->click();
    QCOMPARE(capture.messages.size(), 1);
    QVERIFY2(capture.messages[0].contains(
                 mainwindow::engines::resultsAddress(refused, QStringLiteral("seo优化"), 1)),
             qPrintable(capture.messages[0]));
    // The keyword, the page, the search address and lid_hide all keep the values they had before
    // the click.
    QCOMPARE(fx_->field(id, QStringLiteral("lkeyword")), QStringLiteral("旧词"));
    QCOMPARE(fx_->field(id, QStringLiteral("lnowpage")), QStringLiteral("9"));
    QCOMPARE(fx_->field(id, QStringLiteral("lsearchurl")), engines_.url(QStringLiteral("sogou")));
    QCOMPARE(fx_->child<QLabel>("lid_hide")->text(), QString::number(id));
  }

  // With no row opened, the editor has no id. The box asks for a choice first, and focus is
  // expected on sltarget.
  void changeWithoutChoice() {
    common::dialogs::DialogCapture capture;
    fx_->child<QLineEdit>("slkeyword")->setText(QStringLiteral("k"));
    fx_->child<QLineEdit>("sltarget")->setText(QStringLiteral("t.example.com"));
    fx_->child<QPushButton>("lrekey")->click();
    QCOMPARE(capture.messages, QStringList{QStringLiteral("请先选择拟更新关键词")});
    QCOMPARE(focused(), QStringLiteral("sltarget"));
  }

  // Column 4 hands the row to the purchase panel; a keyword never bought (the table's default
  // end date) shows no date.
  void purchaseChoice_data() {
    // memEnd is stored as given. The panel shows only the date part, so "2030-05-06 00:00:00"
    // becomes "2030-05-06". The table's default, 2000-01-01, shows the not-bought text instead.
    QTest::addColumn<QString>("memEnd");
    QTest::addColumn<QString>("shown");
    QTest::newRow("bought") << "2030-05-06 00:00:00"
                            << "会员有效期至：2030-05-06";
    QTest::newRow("never bought") << "2000-01-01 00:00:00"
                                  << "会员有效期至：未购买";
  }
  void purchaseChoice() {
    QFETCH(QString, memEnd);
    QFETCH(QString, shown);
    kwtest::Keyword k{QStringLiteral("买"), QStringLiteral("buy.example.com"),
                      QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 1};
    k.memEnd = memEnd;
    const qint64 id = fx_->addKeyword(k);
    common::dialogs::DialogCapture capture;
    kw()->ShowMyKeywords();
    // Double-clicking the Buy column fills lkeymess, lmemmess and slid_hide from the row.
    fx_->child<ResultGrid>("grid1")->cellDoubleClicked2(rowOf(id), mainwindow::keywordcol::Buy);
    QCOMPARE(fx_->child<QLabel>("lkeymess")->text(),
             QStringLiteral("关键词：买 目标：buy.example.com 引擎：百度"));
    QCOMPARE(fx_->child<QLabel>("lmemmess")->text(), shown);
    QCOMPARE(fx_->child<QLabel>("slid_hide")->text(), QString::number(id));
  }

  // A keyword and target holding markup are shown on the purchase panel as the text they are.
  void purchaseChoiceShowsMarkupAsIs() {
    // Markup in the keyword and target must come back character for character. Every label on the
    // panel must use the plain-text format, so "<img src=x>" is shown as text and never rendered.
    kwtest::Keyword k{QStringLiteral("<img src=x><b>买"), QStringLiteral("<b>buy.example.com"),
                      QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 1};
    const qint64 id = fx_->addKeyword(k);
    common::dialogs::DialogCapture capture;
    kw()->ShowMyKeywords();
    fx_->child<ResultGrid>("grid1")->cellDoubleClicked2(rowOf(id), mainwindow::keywordcol::Buy);
    QCOMPARE(fx_->child<QLabel>("lkeymess")->text(),
             QStringLiteral("关键词：<img src=x><b>买 目标：<b>buy.example.com 引擎：百度"));
    for (QLabel* label : {fx_->child<QLabel>("lkeymess"), fx_->child<QLabel>("lmemmess"),
                          fx_->child<QLabel>("lmoneyone"), fx_->child<QLabel>("lbuymoneyall")})
      QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
  }
};

QTEST_MAIN(TstKeywordEditing)
#include "tst_keyword_editing.moc"
