#include <QTimer>
#include <QtTest>

#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "mainwindow/KeywordColumns.h"
#include "tests/mainwindow/KeywordFixture.h"

// The keyword list in grid1 on SQLite; NULL rules on a table that allows NULLs.
class TstKeywordList : public QObject {
  Q_OBJECT

 public:
  static void initMain() { kwtest::browserEnvironment(); }

 private:
  std::unique_ptr<kwtest::Fixture> fx_;
  ResultGrid* grid() { return fx_->child<ResultGrid>("grid1"); }

  // A database whose keyword table, like an older service's, has no defaults and allows NULLs.
  QString looseDatabase() {
    const QString ado = QStringLiteral("Provider=SQLite;Data Source=") +
                        fx_->dir.filePath(QStringLiteral("loose.sqlite"));
    for (const char* sql :
         {"create table luser_domain (lid integer primary key, lcode_disc text, lusername text,"
          " lpass text, lemail text)",
          "create table lkeyrecordsql (lid integer primary key, lcode_disc text, lkeyword text,"
          " ltarget text, lkind text, lsearchurl text, lnowpage integer, lstate text, lup integer,"
          " ltime text, luptime text, ltimelast text, lmemtimeend text, lnumall integer,"
          " lnumremain integer)"})
      if (const QString e = testsupport::exec(ado, QString::fromUtf8(sql)); !e.isEmpty())
        qWarning() << e;
    return ado;
  }

 private slots:
  void init() {
    fx_ = std::make_unique<kwtest::Fixture>();
    QVERIFY(fx_->dir.isValid());
  }
  void cleanup() { fx_.reset(); }

  void layout() {
    QVERIFY(fx_->open(testsupport::createSqliteDatabase(fx_->dir.path())));
    QCOMPARE(grid()->columnCount(), 33);
    QCOMPARE(grid()->objectName(), QStringLiteral("grid1"));
    QCOMPARE(grid()->cellText(0, mainwindow::keywordcol::Keyword), QStringLiteral("关键词"));
    QCOMPARE(grid()->cellText(0, mainwindow::keywordcol::Update), QStringLiteral("更新"));
    QCOMPARE(grid()->cellText(0, mainwindow::keywordcol::Retry), QStringLiteral("重试"));
    for (int c = 0; c < mainwindow::keywordcol::Count; ++c) {
      // Column 25 shows the retry of a keyword that could not be checked; 13 and 14 the best page
      // and the change; 22 and 23 the place on the page and overall; 24 the group, 27 the device.
      // 28 to 32 the competitors, hidden until the user shows them.
      const bool hidden = c == 3 || c == 11 || c == 12 || c >= 28;
      QCOMPARE(grid()->isColumnHidden(c), hidden);
    }
    // Columns 13 and 14 show the rank history's best page and change.
    QCOMPARE(grid()->cellText(0, mainwindow::keywordcol::BestPage), QStringLiteral("最佳排名"));
    QCOMPARE(grid()->cellText(0, mainwindow::keywordcol::Change), QStringLiteral("变化"));
    QCOMPARE(grid()->columnWidth(6), 160);
    QCOMPARE(grid()->columnWidth(21), 90);
    for (const char* name :
         {"lkeyword",   "ltarget",      "lsearchkind", "lsearchurl",   "lupkeyword", "slkeyword",
          "sltarget",   "slsearchkind", "slsearchurl", "lid_hide",     "lrekey",     "lactivekey",
          "lmykeylist", "PushButton6",  "lwebgo",      "Web0",         "Webgo",      "lkeymess",
          "lmemmess",   "slid_hide",    "lbuynum",     "lbuymoneyall", "lmoneyone",  "lbuykey"})
      QVERIFY2(fx_->page->findChild<QWidget*>(QLatin1String(name)), name);
    QCOMPARE(fx_->child<QPushButton>("PushButton6")->text(), QStringLiteral("关键词排名更新"));
  }

  // Every column of a row, the states and the NULL rules; a NULL end date means no paid period
  // and the list goes on past it.
  void rows() {
    QVERIFY(fx_->open(looseDatabase()));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString yesterday =
        QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    const QString longKeyword = QStringLiteral("长关键词").repeated(40);
    auto add = [&](const QString& keyword, const QString& state, const QVariant& up,
                   const QVariant& end) {
      fx_->db.execute(
          Statement(QStringLiteral(
                        "insert into lkeyrecordsql(lcode_disc,lkeyword,ltarget,lkind,lsearchurl,"
                        "lnowpage,lstate,lup,ltime,luptime,lmemtimeend,lnumall,lnumremain) values "
                        "(:c,:k,'www.example.com/a?b=1&c=2','百度','http://www.baidu.com',4,:s,:up,"
                        "'2026-01-02 03:04:05','2026-02-03 00:00:00',:e,7,3)"))
              .bind(QStringLiteral("c"), fx_->account.code)
              .bind(QStringLiteral("k"), keyword)
              .bind(QStringLiteral("s"), state)
              .bind(QStringLiteral("up"), up)
              .bind(QStringLiteral("e"), end));
    };
    add(QStringLiteral("他说\"好\" 100% & 'x'"), QStringLiteral("失活"), 0,
        QString(yesterday + QStringLiteral(" 10:00:00")));
    add(QStringLiteral("今天到期"), QStringLiteral("失活"), 2,
        QString(today + QStringLiteral(" 00:00:00")));
    add(QStringLiteral("没有日期"), QStringLiteral("失活"), QVariant(), QVariant());
    add(longKeyword, QStringLiteral("激活"), 1, QStringLiteral("2000-01-01 00:00:00"));
    common::dialogs::DialogCapture capture;
    fx_->child<QPushButton>("lmykeylist")->click();
    QVERIFY(capture.messages.isEmpty());
    QVERIFY(fx_->stop.isSet());
    QCOMPARE(grid()->rowCount(), 5);
    // Row 1: every column.
    const QStringList expected = {QStringLiteral(""),
                                  QStringLiteral(""),
                                  QStringLiteral("1"),
                                  QStringLiteral("1"),
                                  QStringLiteral("双击购买"),
                                  QStringLiteral("双击激活"),
                                  QStringLiteral("他说\"好\" 100% & 'x'"),
                                  QStringLiteral("www.example.com/a?b=1&c=2"),
                                  QStringLiteral("百度"),
                                  QStringLiteral("http://www.baidu.com"),
                                  QStringLiteral("4"),
                                  QStringLiteral("百度"),
                                  QStringLiteral("http://www.baidu.com"),
                                  QStringLiteral(""),
                                  QStringLiteral(""),
                                  QStringLiteral("7"),
                                  QStringLiteral("3"),
                                  QStringLiteral("失活"),
                                  QStringLiteral("正常"),
                                  QStringLiteral("2026-01-02"),
                                  QStringLiteral("2026-02-03"),
                                  yesterday,
                                  QStringLiteral(""),
                                  QStringLiteral(""),
                                  QStringLiteral(""),
                                  QStringLiteral(""),
                                  QStringLiteral("双击更新"),
                                  QStringLiteral("电脑"),
                                  QString(),
                                  QString(),
                                  QString(),
                                  QString(),
                                  QString()};
    for (int c = 0; c < mainwindow::keywordcol::Count; ++c)
      QCOMPARE(grid()->cellText(1, c), expected[c]);
    QVERIFY(!grid()->isChecked(1, mainwindow::keywordcol::Select));
    // Row 2: the last day of the paid period still shows "会员", so no activation is offered.
    QCOMPARE(grid()->cellText(2, mainwindow::keywordcol::State), QStringLiteral("会员"));
    QCOMPARE(grid()->cellText(2, mainwindow::keywordcol::Activate), QString());
    QCOMPARE(grid()->cellText(2, mainwindow::keywordcol::Suspended), QStringLiteral("挂起"));
    // Row 3: NULL suspension and end date are empty cells; a free keyword.
    QCOMPARE(grid()->cellText(3, mainwindow::keywordcol::Suspended), QString());
    QCOMPARE(grid()->cellText(3, mainwindow::keywordcol::PaidUntil), QString());
    QCOMPARE(grid()->cellText(3, mainwindow::keywordcol::State), QStringLiteral("失活"));
    QCOMPARE(grid()->cellText(3, mainwindow::keywordcol::Activate), QStringLiteral("双击激活"));
    // Row 4: after the NULL row, stored verbatim; the table's default end date of a keyword
    // never bought is no date of the keyword's.
    QCOMPARE(grid()->cellText(4, mainwindow::keywordcol::Keyword), longKeyword);
    QCOMPARE(grid()->cellText(4, mainwindow::keywordcol::PaidUntil), QString());
    QCOMPARE(grid()->cellText(4, mainwindow::keywordcol::State), QStringLiteral("激活"));
    QCOMPARE(grid()->cellText(4, mainwindow::keywordcol::Activate), QString());
    QCOMPARE(fx_->busy->text(), QStringLiteral("0"));
    QVERIFY(fx_->status->isHidden());
  }

  // No records: the message, and the rows shown before (another account's, after a switch)
  // go: the grid never shows rows the account does not have.
  void empty() {
    QVERIFY(fx_->open(testsupport::createSqliteDatabase(fx_->dir.path())));
    grid()->setRowCount(2);
    grid()->setCellText(1, mainwindow::keywordcol::Keyword, QStringLiteral("旧的"));
    common::dialogs::DialogCapture capture;
    fx_->kw->ShowMyKeywords();
    QCOMPARE(capture.messages, QStringList{QStringLiteral("对不起，没有找到相关资源")});
    QCOMPARE(grid()->rowCount(), 1);
    QCOMPARE(grid()->cellText(0, mainwindow::keywordcol::Keyword), QStringLiteral("关键词"));
  }

  // The busy label and status box while it runs; a stop leaves the rows filled so far.
  void busyAndStop() {
    QVERIFY(fx_->open(testsupport::createSqliteDatabase(fx_->dir.path())));
    for (int i = 0; i < 30; ++i)
      fx_->addKeyword({QStringLiteral("词%1").arg(i), QStringLiteral("example.com"),
                       QStringLiteral("百度"), QStringLiteral("http://x.baidu.y"), 1});
    QString busySeen, statusSeen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      busySeen = fx_->busy->text();
      statusSeen = fx_->status->text();
      if (grid()->rowCount() >= 6) fx_->stop.set();
    });
    poll.start(0);
    common::dialogs::DialogCapture capture;
    fx_->kw->ShowMyKeywords();
    poll.stop();
    QCOMPARE(busySeen, QStringLiteral("1"));
    QCOMPARE(statusSeen, QStringLiteral("显示我的关键词"));
    QVERIFY(grid()->rowCount() >= 6 && grid()->rowCount() < 31);
    const int last = grid()->rowCount() - 1;
    QCOMPARE(grid()->cellText(last, mainwindow::keywordcol::Number), QString::number(last));
    QCOMPARE(grid()->cellText(last, mainwindow::keywordcol::Update), QStringLiteral("双击更新"));
    QCOMPARE(fx_->busy->text(), QStringLiteral("0"));
  }

  // A handler that asks for the list while it is being rebuilt (during the per-row yield) gets
  // one more full rebuild after the running one, not a truncated grid and an error box.
  void rebuildAskedDuringRebuild() {
    QVERIFY(fx_->open(testsupport::createSqliteDatabase(fx_->dir.path())));
    fx_->db.beginTransaction();
    for (int i = 1; i <= 400; ++i)
      fx_->addKeyword({QStringLiteral("词%1").arg(i), QStringLiteral("example.com"),
                       QStringLiteral("百度"), QStringLiteral("http://x.baidu.y"), 1});
    fx_->db.commit();
    int asked = 0;
    QTimer handler;
    connect(&handler, &QTimer::timeout, this, [&] {
      if (asked < 2 && grid()->rowCount() >= 50 + 150 * asked) {
        ++asked;
        fx_->kw->ShowMyKeywords();
      }
    });
    handler.start(0);
    common::dialogs::DialogCapture capture;
    fx_->kw->ShowMyKeywords();
    handler.stop();
    QCOMPARE(asked, 2);
    QVERIFY2(capture.messages.isEmpty(), qPrintable(capture.messages.join(QLatin1Char('\n'))));
    QCOMPARE(grid()->rowCount(), 401);
    QCOMPARE(grid()->cellText(400, mainwindow::keywordcol::Number), QStringLiteral("400"));
    QCOMPARE(grid()->cellText(400, mainwindow::keywordcol::Keyword), QStringLiteral("词400"));
    QCOMPARE(fx_->busy->text(), QStringLiteral("0"));
  }

  // A closed connection ends the list through its error message.
  void closedConnection() {
    QVERIFY(fx_->open(testsupport::createSqliteDatabase(fx_->dir.path())));
    fx_->kw->context().confirmCode = [] { return QStringLiteral("S0900002"); };
    fx_->db.close();
    common::dialogs::DialogCapture capture;
    fx_->kw->ShowMyKeywords();
    QCOMPARE(capture.messages.size(), 1);
    QVERIFY(capture.messages.first().startsWith(
        QStringLiteral("关键词显示有错误发生，请联系管理员：")));
    QCOMPARE(fx_->busy->text(), QStringLiteral("0"));
  }
};

QTEST_MAIN(TstKeywordList)
#include "tst_keywordlist.moc"
