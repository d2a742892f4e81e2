/*
 * Checks each keyword statement two ways: its literal SQL Server rendering must equal the
 * documented text character for character, and it must run on SQLite and PostgreSQL against three
 * fixture rows. Both data-driven tests pick a statement by row name through build, so a row's name
 * ties its documented text, its check query and its expected counts to the same sample values.
 * After a statement runs, a count query on a second connection reads the table's state, and a
 * select's row count is compared as well.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "database/ServiceDatabase.h"
#include "mainwindow/KeywordStatements.h"
#include "tests/support/KeywordRows.h"
#include "tests/support/RunAccess.h"
#include "tests/support/TestDatabases.h"

// The statements of the keyword list, rank update and keyword editing: the documented SQL Server
// text with sample values beside what the project renders, and each one run for real.
class KeywordStatementsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  // Every statement shares account S0900002, date 2026-03-04 and lid 7. A name that matches no
  // branch falls through to activateKeyword, so both "activate" and any misspelled row name
  // produce it.
  static Statement build(const QString& name) {
    using namespace keywordsql;
    const QString code = QStringLiteral("S0900002");
    if (name == QStringLiteral("list")) return listKeywords(code);
    if (name == QStringLiteral("rank select")) return rankKeywords(code);
    if (name == QStringLiteral("rank same")) return rankSamePage(QStringLiteral("2026-03-04"), 7);
    if (name == QStringLiteral("rank suspend")) return rankSuspend(QStringLiteral("2026-03-04"), 7);
    if (name == QStringLiteral("rank moved")) return rankMoved(12, QStringLiteral("2026-03-04"), 7);
    // The keyword holds a single quote and a percent sign to exercise quoting: the literal form
    // doubles the quote, while the executed statement binds the value.
    if (name == QStringLiteral("insert"))
      return insertKeyword(code, QStringLiteral("他说'好' 100%"), QStringLiteral("www.example.com"),
                           QStringLiteral("百度"), QStringLiteral("http://www.baidu.com"), 3);
    if (name == QStringLiteral("change"))
      return changeKeyword(QStringLiteral("新词"), QStringLiteral("example.com/a"),
                           QStringLiteral("谷歌"), QStringLiteral("http://www.google.com.hk"), 2, 7,
                           code);
    // The documented text seeds the id list with "1=2 or", so an empty id list would match no row
    // rather than every row.
    if (name == QStringLiteral("delete")) return deleteKeywords(code, {7, 9});
    if (name == QStringLiteral("own")) return ownKeyword(7, code);
    if (name == QStringLiteral("deactivate")) return deactivateFreeKeywords(code);
    return activateKeyword(7);
  }

  static QStringList names() {
    return {
        QStringLiteral("list"),         QStringLiteral("rank select"), QStringLiteral("rank same"),
        QStringLiteral("rank suspend"), QStringLiteral("rank moved"),  QStringLiteral("insert"),
        QStringLiteral("change"),       QStringLiteral("delete"),      QStringLiteral("own"),
        QStringLiteral("deactivate"),   QStringLiteral("activate")};
  }

 private slots:
  void matchesDocumentedText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("documented");
    QTest::newRow("list") << "list"
                          << "select * from lkeyrecordsql where lcode_disc='S0900002'";
    QTest::newRow("rank select")
        << "rank select"
        << "select  * from lkeyrecordsql where  lcode_disc='S0900002' and (lstate='激活' or "
           "datediff(day,getdate(),lmemtimeend)>0)";
    QTest::newRow("rank same")
        << "rank same"
        << "update lkeyrecordsql set ltimelast='2026-03-04',lup=0 where lid=7";
    QTest::newRow("rank suspend")
        << "rank suspend"
        << "update lkeyrecordsql set lup=1, ltimelast='2026-03-04' where lid=7";
    QTest::newRow("rank moved")
        << "rank moved"
        << "update lkeyrecordsql set lnowpage=12,lup=0,ltimelast='2026-03-04' where lid=7";
    // A quote inside a value is doubled in the literal form; the statement itself binds it.
    QTest::newRow("insert")
        << "insert"
        << "insert into lkeyrecordsql(lcode_disc,lkeyword,ltarget,lkind,lsearchurl,"
           "lnowpage) values ('S0900002','他说''好'' 100%','www.example.com','百度', "
           "'http://www.baidu.com',3)";
    QTest::newRow("change")
        << "change"
        << "update lkeyrecordsql set lkeyword='新词', ltarget='example.com/a', lkind='谷歌', "
           "lsearchurl='http://www.google.com.hk', luptime=getdate(), lnowpage=2 where lid=7 and "
           "lcode_disc='S0900002' and datediff(day,getdate(),lmemtimeend)<0 ";
    QTest::newRow("delete") << "delete"
                            << "delete from lkeyrecordsql where lcode_disc='S0900002' and (1=2 or "
                               "lid=7 or lid=9) and datediff(day,getdate(),lmemtimeend)<0 ";
    QTest::newRow("own") << "own"
                         << "select * from lkeyrecordsql where lid=7 and lcode_disc='S0900002'";
    QTest::newRow("deactivate")
        << "deactivate"
        << "update lkeyrecordsql set lstate='失活' where lcode_disc='S0900002' "
           "and datediff(day,getdate(),lmemtimeend)<0 ";
    QTest::newRow("activate") << "activate"
                              << "update lkeyrecordsql set lstate='激活' where lid=7";
  }
  void matchesDocumentedText() {
    QFETCH(QString, name);
    QFETCH(QString, documented);
    // The comparison is exact, so the double spaces and trailing spaces in the documented strings
    // must be reproduced as well.
    QCOMPARE(build(name).renderLiteral(Dialect::SqlServer), documented);
  }

  // Every statement runs on each backend against fixture rows: a free keyword (id 7), a paid
  // one (id 9), another user's (id 11).
  void runsOnBackends_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("check");  // a count query after the statement
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("selected");  // rows a select returns
    // check is the where clause appended to a count query after the statement runs, expected is
    // that count, and rows is the select's record count.
    const struct {
      const char* name;
      const char* check;
      int expected;
      int rows;
    } cases[] = {
        {"list", "1=1", 3, 2},
        {"rank select", "1=1", 3, 2},  // activated (7) and paid (9)
        {"rank same", "lid=7 and lup=0 and ltimelast='2026-03-04'", 1, 0},
        {"rank suspend", "lid=7 and lup=1 and lnowpage=5", 1, 0},
        {"rank moved", "lid=7 and lup=0 and lnowpage=12", 1, 0},
        {"insert", "lkeyword='他说''好'' 100%' and lnowpage=3 and lstate='失活' and lup=0", 1, 0},
        {"change", "lid=7 and lkeyword='新词' and lnowpage=2", 1, 0},
        {"delete", "lid in (7,9)", 1, 0},  // the paid keyword survives
        {"own", "1=1", 3, 1},
        {"deactivate", "lstate='激活' and lid in (7,9)", 1, 0},  // the paid one keeps its state
        {"activate", "lid=7 and lstate='激活'", 1, 0},
    };
    // Each case is added once per backend, giving rows named like "sqlite list" and "postgres
    // list".
    for (const char* backend : {"sqlite", "postgres"})
      for (const auto& c : cases)
        QTest::newRow(
            qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(backend), QLatin1String(c.name))))
            << backend << c.name << c.check << c.expected << c.rows;
  }
  void runsOnBackends() {
    QFETCH(QString, backend);
    QFETCH(QString, name);
    QFETCH(QString, check);
    QFETCH(int, expected);
    QFETCH(int, selected);
    QString ado;
    // The macro fills ado with the connection string for the chosen backend, and open below uses
    // it.
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    StopFlag stop;
    ServiceDatabase db(stop);
    testsupport::RunAccess access(db);
    access.open(ado);
    ServiceDatabase& rows = access.rows();
    // An end date 30 days ahead makes datediff(day,getdate(),lmemtimeend) positive for id 9. That
    // is why it counts as paid: delete and deactivate, whose conditions require a negative
    // difference, leave it untouched, and rank select includes it.
    const QString paidEnd =
        QDate::currentDate().addDays(30).toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    for (const testsupport::KeywordRow& row : {
             testsupport::KeywordRow{7, QStringLiteral("S0900002"), QStringLiteral("激活")},
             testsupport::KeywordRow{9, QStringLiteral("S0900002"), QStringLiteral("激活"),
                                     paidEnd},
             testsupport::KeywordRow{11, QStringLiteral("S0800001"), QStringLiteral("激活")},
         })
      testsupport::insertKeyword(rows, row);
    // Explicit ids do not advance the PostgreSQL serial sequence, so the next generated lid could
    // collide with 7, 9 or 11. Moving the sequence to 100 lets "insert" get a fresh id.
    if (backend == QLatin1String("postgres"))  // the fixture gave the ids itself
      rows.execute(Statement(
          QStringLiteral("select setval(pg_get_serial_sequence('lkeyrecordsql','lid'), 100)")));
    // Signing in as S0900002 scopes the statements to that account. Row 11 belongs to S0800001,
    // which is why "list" returns 2 rows while the unfiltered 1=1 check counts 3.
    QVERIFY(access.signIn(QStringLiteral("S0900002")));
    QVERIFY(testsupport::runStatement(db, build(name)));
    // Only a select leaves rsmain open, so updates, inserts and deletes skip the record count
    // check.
    if (db.rsmain.isOpen()) QCOMPARE(db.rsmain.recordCount(), selected);
    // The check runs on the fixture connection's own rsmain, so it does not overwrite the result
    // set just checked on db.
    QVERIFY(rows.query(
        rows.rsmain,
        Statement(QStringLiteral("select count(*) as n from lkeyrecordsql where ") + check)));
    rows.rsmain.moveFirst();
    QCOMPARE(rows.rsmain.value(QStringLiteral("n")).toInt(), expected);
  }
};

// No widgets are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(KeywordStatementsTest)
#include "tst_keyword_statements.moc"
