// The rank history seen from the keyword tab: a rank update against the simulated engines is
// recorded and shows in the history view and its chart; the grid and the history export to CSV.
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableView>
#include <QtTest>

#include "analysis/DeadLinks.h"
#include "browser/Browser.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "history/HistoryStore.h"
#include "mainwindow/EngineTable.h"
#include "mainwindow/EvidenceView.h"
#include "mainwindow/HistoryDialog.h"
#include "mainwindow/KeywordColumns.h"
#include "mainwindow/ProgressView.h"
#include "tests/mainwindow/KeywordFixture.h"
#include "tests/support/CsvReadBack.h"
#include "tests/support/RecordingStatus.h"

namespace {

QString modelText(const QTableView* view, int row, int column) {
  return view->model()->index(row, column).data().toString();
}

}  // namespace

// Each test slot gets a new fixture, database, history store and progress view from init(), and
// cleanup() drops them; the simulated engines are started once in initTestCase and shared by every
// slot.
class TestHistoryView : public QObject {
  Q_OBJECT

 public:
  // QTEST_MAIN calls initMain before it builds the application object, so the browser environment
  // is in place before any widget or page exists.
  static void initMain() { kwtest::browserEnvironment(); }

 private:
  // Shared by all tests; init clears what it has served so each test starts from the same engine
  // state.
  kwtest::Engines engines_;
  std::unique_ptr<kwtest::Fixture> fx_;
  // cleanup resets fx_ before store_: the keyword tab holds a raw pointer to this store from
  // setHistory, so the tab goes first.
  std::unique_ptr<history::HistoryStore> store_;
  // The view is parented to the fixture's window, so deleting the fixture deletes it too; the
  // pointer is only meant to be used between init and cleanup, and init assigns a new one each
  // time.
  ProgressView* progress_ = nullptr;

  // grid1's 最佳排名 and 变化 of a keyword, "best|change".
  QString bestAndChange(const QString& keyword) {
    // Row 0 holds the header texts (checked later against 最佳排名 and 变化), so the search starts at
    // row 1; the first matching row wins.
    const ResultGrid* grid = fx_->child<ResultGrid>("grid1");
    for (int row = 1; row < grid->rowCount(); ++row)
      if (grid->cellText(row, mainwindow::keywordcol::Keyword) == keyword)
        return grid->cellText(row, mainwindow::keywordcol::BestPage) + u'|' +
               grid->cellText(row, mainwindow::keywordcol::Change);
    // Returned as a plain value so a missing row fails the comparison with a readable message.
    return QStringLiteral("<no row>");
  }

  // Unlike bestAndChange this does not stop at a match: every row with the keyword is passed to
  // selectRow in order, the last one last, and the grid is looked up again on each use.
  void selectKeywordRow(const QString& keyword) {
    for (int row = 1; row < fx_->child<ResultGrid>("grid1")->rowCount(); ++row)
      if (fx_->child<ResultGrid>("grid1")->cellText(row, mainwindow::keywordcol::Keyword) ==
          keyword)
        fx_->child<ResultGrid>("grid1")->selectRow(row);
  }

 private slots:
  // A failure here aborts the whole test case, since no slot can reach the engines without them.
  void initTestCase() { QVERIFY(engines_.start()); }
  void init() {
    fx_ = std::make_unique<kwtest::Fixture>();
    QVERIFY(fx_->dir.isValid());
    // The keyword database lives in the fixture's temporary directory, so each test starts with an
    // empty one.
    QVERIFY(fx_->open(testsupport::createSqliteDatabase(fx_->dir.path())));
    // The history is a separate SQLite file beside the keyword database, in the same temporary
    // directory.
    store_ = std::make_unique<history::HistoryStore>(
        fx_->dir.filePath(QStringLiteral("history.sqlite")));
    QVERIFY(store_->open());
    // The lambda reads the account code each time the tab asks, not once now; it captures this, so
    // it is only usable while fx_ is alive.
    fx_->kw->setHistory(store_.get(), [this] { return fx_->account.code; });
    progress_ = new ProgressView(&fx_->window);
    fx_->kw->setProgress(progress_);
    // Clears the served state on the shared engines left behind by earlier slots.
    engines_.engines.clearServed();
  }
  void cleanup() {
    fx_.reset();
    store_.reset();
  }

  // Two keywords on the simulated 百度 engine, both stored at a page: one whose target the engine
  // lists on page 3, one whose results never hold the target.
  void rankUpdateShowsInHistoryView() {
    // The fields are keyword, target, engine name, engine address and stored page; the stored 3 is
    // what lnowpage is compared to below.
    const qint64 found =
        fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 3});
    const qint64 gone =
        fx_->addKeyword({QStringLiteral("无目标"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 1});
    // Messages the update would show are collected in capture.messages instead, and compared right
    // after the click, so the update has finished by the time click() returns.
    common::dialogs::DialogCapture capture;
    fx_->child<QPushButton>("PushButton6")->click();
    // Two checked, one rank change, none failed: the found keyword counts as changed, the keyword
    // whose target is missing does not.
    QCOMPARE(capture.messages,
             QStringList{QStringLiteral("更新完成\n检查2个，名次变化1个，未能检查0个")});
    // Found on page 3, the same as stored, so the stored page stays 3.
    QCOMPARE(fx_->field(found, QStringLiteral("lnowpage")), QStringLiteral("3"));
    // The progress line ends at 100% with both keywords counted.
    QCOMPARE(progress_->lprogressbar->value(), 100);
    // The text starts with done and total, then the elapsed time, which varies, so only the prefix
    // is compared.
    QVERIFY2(progress_->lprogresstext->text().startsWith(QStringLiteral("2 / 2  已用 ")),
             qPrintable(progress_->lprogresstext->text()));
    QVERIFY(progress_->isHidden());  // the run is over
    // The rebuilt list shows the best page and the change from the history.
    QCOMPARE(bestAndChange(QStringLiteral("seo优化")), QStringLiteral("3|新"));
    QCOMPARE(bestAndChange(QStringLiteral("无目标")), QStringLiteral("|–"));
    {
      const ResultGrid* grid = fx_->child<ResultGrid>("grid1");
      QCOMPARE(grid->cellText(0, mainwindow::keywordcol::BestPage), QStringLiteral("最佳排名"));
      QCOMPARE(grid->cellText(0, mainwindow::keywordcol::Change), QStringLiteral("变化"));
      // The best page cell's tooltip is the date of the record it came from, here today's update.
      QCOMPARE(grid->item(1, mainwindow::keywordcol::BestPage)->toolTip(),
               QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }

    selectKeywordRow(QStringLiteral("seo优化"));
    // The caller owns the returned dialog; a null return means the tab showed a message instead,
    // as the later tests check.
    std::unique_ptr<HistoryDialog> dialog(fx_->kw->showKeywordHistory(false));
    QVERIFY(dialog);
    QVERIFY(dialog->lhistorygrid);
    // One update, one record, so one row in the table.
    QCOMPARE(dialog->lhistorygrid->model()->rowCount(), 1);
    QCOMPARE(modelText(dialog->lhistorygrid, 0, mainwindow::historycol::Engine),
             QStringLiteral("百度"));
    QCOMPARE(modelText(dialog->lhistorygrid, 0, mainwindow::historycol::Outcome),
             QStringLiteral("第 3 页"));
    QCOMPARE(modelText(dialog->lhistorygrid, 0, mainwindow::historycol::Source),
             QStringLiteral("排名更新"));
    // A found record is drawn as one point on the chart.
    QCOMPARE(dialog->seriesPointCount(), 1);
    // The store itself, read directly, holds the same single record under this account and id.
    const auto records = store_->recordsFor(fx_->account.code, found, QString(), QString());
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].keyword, QStringLiteral("seo优化"));

    // The keyword whose list ended without the target: recorded, drawn as nothing.
    selectKeywordRow(QStringLiteral("无目标"));
    // reset deletes the previous dialog before holding the new one.
    dialog.reset(fx_->kw->showKeywordHistory(false));
    QVERIFY(dialog && dialog->lhistorygrid);
    // Not found within 100 pages is recorded like any outcome but gives no point on the chart.
    QCOMPARE(modelText(dialog->lhistorygrid, 0, mainwindow::historycol::Outcome),
             QStringLiteral("100页内未找到"));
    // The record exists in the store even though the chart has nothing to draw.
    QCOMPARE(dialog->seriesPointCount(), 0);
    QCOMPARE(store_->recordsFor(fx_->account.code, gone, QString(), QString()).size(), 1);

    // A second update adds a second point to the line.
    fx_->child<QPushButton>("PushButton6")->click();
    // The second update's message is not checked; capture still collects it, so no dialog blocks.
    selectKeywordRow(QStringLiteral("seo优化"));
    dialog.reset(fx_->kw->showKeywordHistory(false));
    // Two records now, both found, so two rows and two points.
    QCOMPARE(dialog->lhistorygrid->model()->rowCount(), 2);
    QCOMPARE(dialog->seriesPointCount(), 2);
    // Page 3 again, equal to the previous record, so the change becomes a dash instead of 新.
    QCOMPARE(bestAndChange(QStringLiteral("seo优化")), QStringLiteral("3|–"));
  }

  // A verification page instead of results: recorded as not made, with its reason, read back.
  void uncheckedReasonRecorded() {
    // Per the test's comment, the simulated engine answers this keyword with a verification page
    // instead of results.
    const qint64 id = fx_->addKeyword(
        {QStringLiteral("页面-verification"), QStringLiteral("target-k.example.com"),
         QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 3});
    common::dialogs::DialogCapture capture;
    fx_->child<QPushButton>("PushButton6")->click();
    const auto records = store_->recordsFor(fx_->account.code, id, QString(), QString());
    QCOMPARE(records.size(), 1);
    // Stored as unchecked, with the reason kept in its own field rather than folded into the
    // outcome.
    QCOMPARE(records[0].outcome, history::Outcome::Unchecked);
    QCOMPARE(records[0].reason, history::UncheckedReason::Verification);
    selectKeywordRow(QStringLiteral("页面-verification"));
    std::unique_ptr<HistoryDialog> dialog(fx_->kw->showKeywordHistory(false));
    QVERIFY(dialog && dialog->lhistorygrid);
    // The table names the reason in the outcome text.
    QCOMPARE(modelText(dialog->lhistorygrid, 0, mainwindow::historycol::Outcome),
             QStringLiteral("无法检查（需要验证）"));
    // Unchecked records are never drawn as a rank.
    QCOMPARE(dialog->seriesPointCount(), 0);
  }

  // An engine that shows no results page: the check is recorded as not made, never as a rank.
  void uncheckedIsRecordedNotDrawn() {
    // This base address makes the simulated engine show no results page at all.
    const qint64 id = fx_->addKeyword(
        {QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"), QStringLiteral("百度"),
         testsites::SimulatedEngines::refusingBaseUrl(QStringLiteral("baidu")), 3});
    common::dialogs::DialogCapture capture;
    fx_->child<QPushButton>("PushButton6")->click();
    // value(size - 1) reads the last message and gives an empty string on an empty list instead of
    // failing on an index.
    QCOMPARE(capture.messages.value(capture.messages.size() - 1),
             QStringLiteral("更新完成\n检查0个，名次变化0个，未能检查1个"));
    // A failed check leaves the stored page as it was.
    QCOMPARE(fx_->field(id, QStringLiteral("lnowpage")), QStringLiteral("3"));
    selectKeywordRow(QStringLiteral("seo优化"));
    std::unique_ptr<HistoryDialog> dialog(fx_->kw->showKeywordHistory(false));
    QVERIFY(dialog && dialog->lhistorygrid);
    QCOMPARE(dialog->lhistorygrid->model()->rowCount(), 1);
    // Column 2 by number; without a known reason the text is the bare 无法检查.
    QCOMPARE(modelText(dialog->lhistorygrid, 0, 2), QStringLiteral("无法检查"));
    QCOMPARE(dialog->seriesPointCount(), 0);
  }

  // An upload is recorded before the keyword has an id, and still shows in its history.
  void uploadShowsInHistoryView() {
    common::dialogs::DialogCapture capture;
    // Index 1 of the search kind box is 百度, per the comment beside it.
    fx_->child<QComboBox>("lsearchkind")->setCurrentIndex(1);  // 百度
    fx_->child<QLineEdit>("lkeyword")->setText(QStringLiteral("seo优化"));
    fx_->child<QLineEdit>("ltarget")->setText(QStringLiteral("target-a.example.com"));
    // The upload judges the keyword's page from the simulated engine, then records it with source
    // 上传.
    fx_->child<QPushButton>("lupkeyword")->click();
    QCOMPARE(capture.messages, QStringList{QStringLiteral("所选关键词已上传成功")});
    selectKeywordRow(QStringLiteral("seo优化"));
    std::unique_ptr<HistoryDialog> dialog(fx_->kw->showKeywordHistory(false));
    QVERIFY(dialog && dialog->lhistorygrid);
    QCOMPARE(dialog->lhistorygrid->model()->rowCount(), 1);
    QCOMPARE(modelText(dialog->lhistorygrid, 0, mainwindow::historycol::Outcome),
             QStringLiteral("第 3 页"));
    QCOMPARE(modelText(dialog->lhistorygrid, 0, mainwindow::historycol::Source),
             QStringLiteral("上传"));
    // The page the upload was judged from is kept too.
    QVERIFY(dialog->lhistoryevidence->isEnabled());
  }

  void emptyHistorySaysSo() {
    // No update runs, so the store has no record for this keyword.
    fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                     QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 3});
    // Rebuilds the grid so the added keyword has a row to select.
    fx_->kw->ShowMyKeywords();
    selectKeywordRow(QStringLiteral("seo优化"));
    std::unique_ptr<HistoryDialog> dialog(fx_->kw->showKeywordHistory(false));
    QVERIFY(dialog && dialog->lhistoryempty);
    QCOMPARE(dialog->lhistoryempty->text(), QStringLiteral("暂无排名记录"));
    // With no records the dialog shows the empty label and builds no chart at all.
    QVERIFY(!dialog->lhistorychart);
  }

  // Without a usable history file the view repeats why, instead of claiming no records.
  void unusableHistoryIsNamed() {
    // A file holding a few bytes of text is no SQLite database, so the store's open() below fails.
    const QString junk = fx_->dir.filePath(QStringLiteral("junk.sqlite"));
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("junk");
    file.close();
    history::HistoryStore refused(junk);
    QVERIFY(!refused.open());
    // The tab is pointed at the store that failed to open, so showing history must report its
    // error.
    fx_->kw->setHistory(&refused, [this] { return fx_->account.code; });
    fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                     QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 3});
    fx_->kw->ShowMyKeywords();
    selectKeywordRow(QStringLiteral("seo优化"));
    common::dialogs::DialogCapture capture;
    QVERIFY(!fx_->kw->showKeywordHistory(false));
    // The message shown is exactly the store's own error text, not the empty-history label.
    QCOMPARE(capture.messages, QStringList{refused.errorMessage()});
    // Points the tab back at store_ before `refused` leaves scope, so the tab never holds a
    // pointer to a destroyed store.
    fx_->kw->setHistory(store_.get(), [this] { return fx_->account.code; });
  }

  void historyNeedsASelectedKeyword() {
    common::dialogs::DialogCapture capture;
    // A fresh fixture has no selected row, so the dialog is refused with a message.
    QVERIFY(!fx_->kw->showKeywordHistory(false));
    QCOMPARE(capture.messages, QStringList{QStringLiteral("请先在关键词列表中选择关键词")});
  }

  // The keyword grid, ready for a spreadsheet, and a keyword's history, read back by Python's csv.
  void exportsReadBack() {
    // The CSV files are read back by a Python helper, so the test skips without python3.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
      QSKIP("python3 is not installed");
    // A keyword starting with = and holding a comma and quotes checks both the formula guard and
    // CSV quoting.
    fx_->addKeyword({QStringLiteral("=cmd,\"引号\""), QStringLiteral("target-a.example.com"),
                     QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 3});
    fx_->kw->ShowMyKeywords();
    common::dialogs::DialogCapture capture;
    const QString gridFile = fx_->dir.filePath(QStringLiteral("grid.csv"));
    // The next save dialog returns this queued name; initialNames keeps the name the dialog
    // suggested.
    capture.fileNames << gridFile;
    fx_->child<QPushButton>("lexportkeys")->click();
    QCOMPARE(capture.initialNames, QStringList{QStringLiteral("关键词列表.csv")});
    // takeMessages hands back the collected text and clears it, so each later check sees only new
    // messages.
    QCOMPARE(capture.takeMessages(), QStringLiteral("已导出到 ") + gridFile);
    const QJsonArray grid = testsupport::readCsvWithPython(gridFile);
    // One header row and one keyword row.
    QCOMPARE(grid.size(), 2);
    const QJsonArray header = grid[0].toArray();
    QVERIFY(header.contains(QStringLiteral("关键词")));
    QVERIFY(!header.contains(QStringLiteral("id隐藏")));  // hidden columns stay out
    // The column is found by its header name, since hidden columns are dropped and shift
    // positions.
    const int keywordColumn = int(header.toVariantList().indexOf(QStringLiteral("关键词")));
    // The leading apostrophe keeps a spreadsheet from reading the cell as a formula; the comma and
    // quotes survive the round trip through Python's csv.
    QCOMPARE(grid[1].toArray()[keywordColumn].toString(), QStringLiteral("'=cmd,\"引号\""));
    // The 双击… hints are no data of a spreadsheet's.
    for (const QJsonValue& cell : grid[1].toArray())
      QVERIFY2(!cell.toString().startsWith(QStringLiteral("双击")), qPrintable(cell.toString()));

    // A failed write says so and leaves what was there.
    capture.fileNames << fx_->dir.path();
    fx_->child<QPushButton>("lexportkeys")->click();
    QVERIFY(capture.takeMessages().startsWith(QStringLiteral("导出失败，原有文件保持不变：")));
    // The existing directory is still there after the failed write.
    QVERIFY(QFileInfo(fx_->dir.path()).isDir());

    // A found record on page 4 is written straight into the store, without an update run.
    history::RankRecord r;
    r.account = fx_->account.code;
    // The id comes from row 1's id column, so the record belongs to the exported keyword.
    r.keywordId =
        fx_->child<ResultGrid>("grid1")->cellText(1, mainwindow::keywordcol::Id).toLongLong();
    r.keyword = QStringLiteral("=cmd,\"引号\"");
    r.target = QStringLiteral("target-a.example.com");
    r.engine = QStringLiteral("百度");
    r.outcome = history::Outcome::Found;
    r.page = 4;
    store_->record(r);
    // The grid's best page and change go into its CSV too.
    fx_->kw->ShowMyKeywords();
    capture.fileNames << gridFile;
    fx_->child<QPushButton>("lexportkeys")->click();
    // Only clears the export message; it is not checked again.
    capture.takeMessages();
    const QJsonArray ranked = testsupport::readCsvWithPython(gridFile);
    const QVariantList names = ranked[0].toArray().toVariantList();
    QCOMPARE(ranked[1].toArray()[int(names.indexOf(QStringLiteral("最佳排名")))].toString(),
             QStringLiteral("4"));
    // A change is a number (none for a first sighting); its word stands in a label column.
    QCOMPARE(ranked[1].toArray()[int(names.indexOf(QStringLiteral("变化")))].toString(), QString());
    QCOMPARE(ranked[1].toArray()[int(names.indexOf(QStringLiteral("变化说明")))].toString(),
             QStringLiteral("新"));
    // Row 1 is the only keyword row.
    fx_->child<ResultGrid>("grid1")->selectRow(1);
    std::unique_ptr<HistoryDialog> dialog(fx_->kw->showKeywordHistory(false));
    const QString historyFile = fx_->dir.filePath(QStringLiteral("history.csv"));
    capture.fileNames << historyFile;
    // No message is checked for this export; the file is read back instead.
    dialog->lhistoryexport->click();
    const QJsonArray rows = testsupport::readCsvWithPython(historyFile);
    // Header plus the one record written above.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].toArray()[0].toString(), QStringLiteral("关键词"));
    QCOMPARE(rows[1].toArray()[0].toString(), QStringLiteral("'=cmd,\"引号\""));
    QCOMPARE(rows[0].toArray()[2].toString(), QStringLiteral("分组"));
    // Column 5 holds the outcome text, the same wording as the table.
    QCOMPARE(rows[1].toArray()[5].toString(), QStringLiteral("第 4 页"));
    // The time in ISO 8601, which a spreadsheet reads as a date and time in any locale.
    const QString time = rows[1].toArray()[3].toString();
    // Seconds precision, no fraction and no zone suffix.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                 .match(time)
                 .hasMatch(),
             qPrintable(time));
    QVERIFY(QDateTime::fromString(time, Qt::ISODate).isValid());
  }

  // "为什么是这个排名": the page each verdict was drawn from is kept and shown with the target's
  // entries marked: the page it was found on, and the list's last page when it was not found.
  // The page axis keeps readable numbers however short the chart: never every label "…".
  void pageLabelsStayReadable_data() {
    // deepest is the largest page drawn; height 0 means the dialog's minimum height.
    QTest::addColumn<int>("deepest");
    QTest::addColumn<int>("height");
    QTest::newRow("pages 1-3, the smallest window") << 3 << 0;
    QTest::newRow("pages 1-37, the smallest window") << 37 << 0;
    QTest::newRow("pages 1-100, the smallest window") << 100 << 0;
    QTest::newRow("pages 1-100, a tall window") << 100 << 900;
  }
  void pageLabelsStayReadable() {
    QFETCH(int, deepest);
    QFETCH(int, height);
    QVector<history::RankRecord> records;
    // A fixed start time so the dates on the axis are the same on every run.
    const QDateTime t0(QDate(2026, 11, 1), QTime(9, 0));
    // Thirty daily records with page 1 + (day * 7) % deepest; for deepest 3 this gives 1, 2, 3, 1,
    // …, for 37 day 5 gives 36 and day 6 gives 6.
    for (int day = 0; day < 30; ++day) {
      history::RankRecord r;
      r.time = t0.addDays(day);
      r.keyword = QStringLiteral("seo优化");
      r.engine = QStringLiteral("百度");
      r.outcome = history::Outcome::Found;
      r.page = 1 + (day * 7) % deepest;
      records.append(r);
    }
    // The last page is forced to deepest so the axis must reach it.
    records.last().page = deepest;
    // Built straight from records, without a store or a keyword tab.
    HistoryDialog dialog(QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                         records);
    dialog.show();
    // Width is always the minimum; height is the row's height or the minimum.
    dialog.resize(dialog.minimumSizeHint().width(),
                  height > 0 ? height : dialog.minimumSizeHint().height());
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QStringList numbers, shortened;
    // The lambda is called again on each retry until at least two number labels are visible, since
    // the chart lays out after the window shows; it clears both lists first so each try starts
    // empty.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          numbers.clear();
          shortened.clear();
          for (QGraphicsItem* item : dialog.lhistorychart->scene()->items()) {
            const auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            // Hidden text items are not seen by a reader, so they are skipped.
            if (!text || !text->isVisible()) continue;
            const QString label = text->toPlainText();
            if (label.endsWith(QStringLiteral("…"))) shortened << label;
            bool isNumber = false;
            // Only labels that parse as whole numbers count as page numbers.
            label.toInt(&isNumber);
            if (isNumber) numbers << label;
          }
          return numbers.size() >= 2;
        }(),
        5000);
    // No visible label was shortened with …, and page 1 is among the numbers.
    QVERIFY2(shortened.isEmpty(), qPrintable(shortened.join(QLatin1Char('|'))));
    QVERIFY2(numbers.contains(QStringLiteral("1")), qPrintable(numbers.join(QLatin1Char('|'))));
  }

  void evidenceShowsTheJudgedPage_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("stored");
    // judgedOn is the page in the kept address, marked the number of entries marked as the
    // target's.
    QTest::addColumn<int>("judgedOn");
    QTest::addColumn<int>("marked");
    QTest::newRow("found on page 3") << "seo优化" << 3 << 3 << 1;
    // For 无目标 the kept page is page 2, the list's last, and nothing on it is marked.
    QTest::newRow("not found: the last page") << "无目标" << 1 << 2 << 0;
  }
  void evidenceShowsTheJudgedPage() {
    QFETCH(QString, keyword);
    QFETCH(int, stored);
    QFETCH(int, judgedOn);
    QFETCH(int, marked);
    const QString base = engines_.url(QStringLiteral("baidu"));
    fx_->addKeyword(
        {keyword, QStringLiteral("target-a.example.com"), QStringLiteral("百度"), base, stored});
    common::dialogs::DialogCapture capture;
    fx_->child<QPushButton>("PushButton6")->click();
    selectKeywordRow(keyword);
    std::unique_ptr<HistoryDialog> dialog(fx_->kw->showKeywordHistory(false));
    QVERIFY(dialog && dialog->lhistoryevidence);
    QVERIFY(dialog->lhistoryevidence->isEnabled());
    // Opens the evidence for the dialog's record and returns its view.
    EvidenceView* view = dialog->showEvidence();
    QVERIFY(view);
    QCOMPARE(view->markedEntries(), marked);
    // The address is built by the same helper the engine requests use, so it must appear in the
    // info text.
    const QString asked = mainwindow::engines::resultsAddress(base, keyword, judgedOn);
    QVERIFY2(view->levidenceinfo->text().contains(asked), qPrintable(view->levidenceinfo->text()));
    // Returns the count of result entries and, for each marked element, whether its markup
    // contains the target.
    const auto shown = view->browser().evaluate(QStringLiteral(
        "[document.querySelectorAll('#content_left .c-container, div.result').length, "
        "Array.prototype.map.call(document.querySelectorAll('[data-seo-target]'), "
        "function (e) { return e.innerHTML.indexOf('target-a.example.com') >= 0; })]"));
    QVERIFY(shown);
    QVERIFY(shown->toList().value(0).toInt() > 0);  // the entries are there to read
    // One boolean per marked element, and each must be true.
    QCOMPARE(shown->toList().value(1).toList().size(), marked);
    for (const QVariant& hasTarget : shown->toList().value(1).toList()) QVERIFY(hasTarget.toBool());
  }

  // A kept page is shown as a page, never run: no script of it runs, nothing it names is loaded
  // (images, a refresh to elsewhere), and the client's marks still show the target's entry.
  void evidencePageIsInert() {
    // Cleared so the check at the end sees only requests made while this page is shown.
    engines_.server.clearRequests();
    const QString port = QString::number(engines_.server.port());
    history::EvidencePage page;
    page.address = mainwindow::engines::resultsAddress(engines_.url(QStringLiteral("baidu")),
                                                       QStringLiteral("seo优化"), 2);
    page.time = QDateTime::currentDateTimeUtc();
    // The page holds a refresh, a script, an onload handler and an image, the refresh and image
    // pointing at the local server's port.
    page.html = QStringLiteral(
                    "<html><head><title>kept</title>"
                    "<meta http-equiv=\"refresh\" content=\"0; url=http://127.0.0.1:%1/moved\">"
                    "<script>document.title = 'ran';</script></head>"
                    "<body onload=\"document.title = 'loaded'\"><div id=\"content_left\">"
                    "<div class=\"c-container\"><h3><a href=\"http://rival.example.com/\">a</a>"
                    "</h3></div><div class=\"c-container\"><h3>"
                    "<a href=\"https://www.target-a.example.com/x\">b</a></h3>"
                    "<img src=\"http://127.0.0.1:%1/evidence-pixel.png\"></div></div>"
                    "</body></html>")
                    .arg(port);
    page.pageChars = page.html.size();
    // Shown directly with a hand-made page, without a store or dialog.
    EvidenceView view(QStringLiteral("seo优化"));
    view.show();
    QVERIFY(view.showPage(page, QStringLiteral("百度"), QStringLiteral("target-a.example.com")));
    // Only the second entry links to the target's host, so exactly one is marked.
    QCOMPARE(view.markedEntries(), 1);
    const auto seen = view.browser().evaluate(
        QStringLiteral("[document.title, document.querySelector('[data-seo-target] a').href, "
                       "String(location.protocol)]"));
    QVERIFY(seen);
    // The title is still the markup's own, so neither the script nor onload ran.
    QCOMPARE(seen->toList().value(0).toString(), QStringLiteral("kept"));
    QCOMPARE(seen->toList().value(1).toString(),
             QStringLiteral("https://www.target-a.example.com/x"));
    // The page is not served from an http address.
    QVERIFY(seen->toList().value(2).toString() != QStringLiteral("http:"));
    // Asked again after the page settled: still nothing requested from the server.
    QVERIFY(view.browser().evaluate(QStringLiteral("document.readyState")));
    for (const auto& r : engines_.server.requests())
      QVERIFY2(
          r.path != QStringLiteral("/evidence-pixel.png") && r.path != QStringLiteral("/moved"),
          qPrintable(r.path));
  }

  // The dead-link check counts its links to the end; a run left early stays where it was.
  void progressEndsAtTheEndOrWhereStopped() {
    // Seven default columns; the links go in column 4.
    ResultGrid grid(QStringLiteral("lseourlgrid"), QVector<GridColumn>(7));
    for (int i = 0; i < 3; ++i)
      grid.setCellText(grid.addDataRow(), 4, QStringLiteral("mailto:a@example.com"));
    analysis::LinkChecker checker;
    StopFlag stop;
    testsupport::RecordingStatus status;
    // The dead-link check reports through progress_ and counts all three links to the end.
    analysis::AnalyseDeadLinks(grid, checker, stop, status, progress_);
    QCOMPARE(progress_->lprogressbar->value(), 100);
    QVERIFY2(progress_->lprogresstext->text().startsWith(QStringLiteral("3 / 3  已用 ")),
             qPrintable(progress_->lprogresstext->text()));

    {
      // A run of 4 advanced once and then destroyed early: 1 / 4 gives 25%, the text ends with
      // 已停止, shows no remaining time, and the view hides.
      history::ProgressRun run(progress_, 4);
      run.advance(1);
    }
    QCOMPARE(progress_->lprogressbar->value(), 25);
    QVERIFY(progress_->lprogresstext->text().startsWith(QStringLiteral("1 / 4  已用 ")));
    QVERIFY(progress_->lprogresstext->text().endsWith(QStringLiteral("已停止")));
    QVERIFY(!progress_->lprogresstext->text().contains(QStringLiteral("剩余")));
    QVERIFY(progress_->isHidden());
  }
};

// Builds the application, calls initMain before it, and runs each private slot with init and
// cleanup around it.
QTEST_MAIN(TestHistoryView)
#include "tst_history_view.moc"
