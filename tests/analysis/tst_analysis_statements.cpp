/*
 * Checks the lwebtext statements in two ways: each statement builder's SQL Server literal
 * rendering must equal a documented text, and the store path runs for real on SQLite and
 * PostgreSQL test databases. The real-database cases share one flow: create the database under
 * dir_, open it through RunAccess, sign in, then store. storeRoundTrip inserts, updates, re-finds
 * and is stopped, and reads stored values back through access.rows(). nothingKept makes the
 * backend drop inserts into lwebtext, so storing must report failure.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "analysis/AnalysisStatements.h"
#include "analysis/WebTextStore.h"
#include "database/ServiceDatabase.h"
#include "tests/support/RunAccess.h"
#include "tests/support/TestDatabases.h"

using namespace analysis;

// The lwebtext statements: their documented SQL Server text beside what the project renders, and
// the same statements run for real on SQLite and PostgreSQL.
class TstAnalysisStatements : public QObject {
  Q_OBJECT

 private:
  // Holds every backend case's database files; SEO_TEST_DATABASE is given its path.
  QTemporaryDir dir_;

  // The store's whole round: insert, find, update by lid, one row per address. rows reads what
  // was stored.
  static void storeRoundTrip(ServiceDatabase& db, ServiceDatabase& rows, StopFlag& stop) {
    const QString url = QStringLiteral("http://127.0.0.1:8080/seo/known");
    // A 300-character non-ASCII body that must come back unchanged after the round trip.
    const QString body = QString(300, QChar(0x7F51));
    WebTextRow row = prepareWebText(url, QStringLiteral("O'Brien 标题"),
                                    QStringLiteral("it's,网站"), QStringLiteral("描述'文字"), body);
    QCOMPARE(storeWebText(db, row, stop), StoreResult::Inserted);
    row.title = QStringLiteral("新标题");
    // Same address with a changed title: the store finds the existing row by address and updates
    // it, which the single-record check below confirms.
    QCOMPARE(storeWebText(db, row, stop), StoreResult::Updated);
    QVERIFY(rows.query(rows.rslist, Statement(QStringLiteral("select * from lwebtext")), false));
    QCOMPARE(rows.rslist.recordCount(), 1);
    QCOMPARE(rows.rslist.text(QStringLiteral("lurl")), url);
    QCOMPARE(rows.rslist.text(QStringLiteral("ltitle")), QStringLiteral("新标题"));
    // The apostrophes given to prepareWebText are stored as ^^; the title's quote is not checked
    // because the update replaced it.
    QCOMPARE(rows.rslist.text(QStringLiteral("lkey")), QStringLiteral("it^^s,网站"));
    QCOMPARE(rows.rslist.text(QStringLiteral("ldescript")), QStringLiteral("描述^^文字"));
    QCOMPARE(rows.rslist.text(QStringLiteral("ltext")), body);

    // An address with a quote is bound, not spliced: it is found again as it stands.
    WebTextRow quoted = row;
    quoted.url = QStringLiteral("http://x/?q=a'b");
    QCOMPARE(storeWebText(db, quoted, stop), StoreResult::Inserted);
    QCOMPARE(storeWebText(db, quoted, stop), StoreResult::Updated);
    // Exactly one row for the quoted address shows that the insert-then-update pair kept a single
    // row.
    QVERIFY(db.query(db.rslist, analysissql::selectWebTextId(quoted.url), false));
    QCOMPARE(db.rslist.recordCount(), 1);

    // Nothing runs while the stop flag is set.
    stop.set();
    WebTextRow other = row;
    other.url = QStringLiteral("http://other/");
    // With the flag set, storeWebText returns Stopped, and the query below finds no row for this
    // address.
    QCOMPARE(storeWebText(db, other, stop), StoreResult::Stopped);
    // Cleared before the check query, since db is built on this same flag in the callers.
    stop.clear();
    QVERIFY(db.query(db.rslist, analysissql::selectWebTextId(other.url), false));
    QCOMPARE(db.rslist.recordCount(), 0);
  }

 private slots:
  void documentedText_data() {
    QTest::addColumn<QString>("documented");
    QTest::addColumn<Statement>("statement");
    QTest::newRow("select lid by address")
        << "select lid from lwebtext where lurl='http://www.example.com/a.html'"
        << analysissql::selectWebTextId(QStringLiteral("http://www.example.com/a.html"));
    QTest::newRow("insert")
        << "insert into lwebtext(ltitle,lkey,ldescript,lurl,ltext) values ('网站标题','网站,优化',"
           "'页面描述','http://www.example.com/a.html', '正文^^内容')"
        << analysissql::insertWebText(
               QStringLiteral("网站标题"), QStringLiteral("网站,优化"), QStringLiteral("页面描述"),
               QStringLiteral("http://www.example.com/a.html"), QStringLiteral("正文^^内容"));
    QTest::newRow("update by lid")
        << "update lwebtext set "
           "ltitle='网站标题',lkey='网站,优化',ltext='正文',ldescript='页面描述'"
           " where lid=42"
        << analysissql::updateWebText(QStringLiteral("网站标题"), QStringLiteral("网站,优化"),
                                      QStringLiteral("正文"), QStringLiteral("页面描述"), 42);
  }
  void documentedText() {
    QFETCH(QString, documented);
    QFETCH(Statement, statement);
    // The literal rendering puts values inline, so the update's 42 shows as "where lid=42", as in
    // the documented text.
    QCOMPARE(statement.renderLiteral(Dialect::SqlServer), documented);
  }

  void storedForReal_data() {
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
  }
  void storedForReal() {
    QFETCH(QString, backend);
    QString ado;
    // Sets ado for the chosen backend, with its files under dir_.
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    StopFlag stop;
    ServiceDatabase db(stop);
    testsupport::RunAccess access(db);
    access.open(ado);
    QVERIFY(access.signIn(QStringLiteral("S0900002")));
    storeRoundTrip(db, access.rows(), stop);
  }

  // A service that keeps no row: the page is not reported stored.
  void nothingKept_data() { storedForReal_data(); }
  void nothingKept() {
    QFETCH(QString, backend);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    // Done before opening, so the signed-in service's inserts into lwebtext keep no row; an empty
    // result is required before going on.
    QCOMPARE(testsupport::ignoreInserts(ado, QStringLiteral("lwebtext")), QString());
    StopFlag stop;
    ServiceDatabase db(stop);
    testsupport::RunAccess access(db);
    access.open(ado);
    QVERIFY(access.signIn(QStringLiteral("S0900002")));
    const WebTextRow row = prepareWebText(QStringLiteral("http://127.0.0.1:8080/seo/kept"),
                                          QStringLiteral("标题"), QStringLiteral("网站,优化"),
                                          QStringLiteral("描述文字"), QString(300, u'网'));
    // Because no row is kept, the store reports Failed, not Inserted.
    QCOMPARE(storeWebText(db, row, stop), StoreResult::Failed);
  }
};

// A main without a GUI, because these cases create no widgets.
QTEST_GUILESS_MAIN(TstAnalysisStatements)
#include "tst_analysis_statements.moc"
