#include <QTemporaryDir>
#include <QtTest>

#include "database/ServiceDatabase.h"
#include "tests/support/TestDatabases.h"

// The query pattern against real backends: SQLite always, PostgreSQL from the test command.
class ServiceDatabaseTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  void backends() {
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
  }

 private slots:
  void closedConnectionOpensFirst_data() { backends(); }
  void closedConnectionOpensFirst() {
    QFETCH(QString, backend);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    StopFlag stop;
    ServiceDatabase db(stop);
    db.InitDatabaseObjects();
    int connects = 0;
    db.setConnector([&] {
      ++connects;
      db.open(ado);
    });
    QVERIFY(!db.isOpen());
    Statement insert(
        "insert into luser_domain(lcode_disc,lusername,lpass,lemail,lcode_disc_from) values "
        "(:code,:name,:pass,:mail,:from)");
    insert.bind("code", "S1201011")
        .bind("name", "o'neil")
        .bind("pass", "abcd1234")
        .bind("mail", "a@b.cn")
        .bind("from", "P1");
    db.currentQuery = insert;
    db.RunStatement();
    QCOMPARE(connects, 1);
    QVERIFY(!db.rsmain.isOpen());

    QVERIFY(db.query(
        db.rslist, Statement("select * from luser_domain where lusername=:n").bind("n", "o'neil")));
    QCOMPARE(connects, 1);  // stays open
    QCOMPARE(db.rslist.recordCount(), 1);
    QCOMPARE(db.rslist.text("lcode_disc"), QStringLiteral("S1201011"));
    QCOMPARE(db.rslist.value("lmoneynow").toDouble(), 0.0);  // insertion default
    QVERIFY_THROWS_EXCEPTION(DbError, db.rslist.text("no_such_column"));
  }

  void failedBootstrapRunsNothing() {
    QString ado = testsupport::createSqliteDatabase(dir_.path());
    StopFlag stop;
    ServiceDatabase db(stop);
    db.InitDatabaseObjects();
    QStringList shown;
    db.setConnector([&] {
      shown << "数据库登录失败，请重试";
      stop.set();
    });
    QVERIFY(!db.query(db.rsmain, Statement("select * from lad where lkind=1")));
    QVERIFY(!db.rsmain.isOpen());
    db.currentQuery = Statement("delete from lad");
    db.RunStatement();
    QCOMPARE(shown.size(), 2);  // one per attempt, nothing of its own
  }

  // Five characters or fewer run nothing (not even the connection); six connect and run. Either
  // way rsmain, open beforehand, is closed afterwards.
  void statementLength_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("connects");
    QTest::newRow("5 characters, not SQL") << "abcde" << 0;
    QTest::newRow("6 characters") << "vacuum" << 1;
  }
  void statementLength() {
    QFETCH(QString, sql);
    QFETCH(int, connects);
    const QString ado = testsupport::createSqliteDatabase(dir_.path());
    StopFlag stop;
    ServiceDatabase db(stop);
    db.InitDatabaseObjects();
    db.open(ado);
    QVERIFY(db.query(db.rsmain, Statement("select lid from luser_domain"), false));
    QVERIFY(db.rsmain.isOpen());
    db.close();
    int opened = 0;
    db.setConnector([&] {
      ++opened;
      db.open(ado);
    });
    db.currentQuery = Statement(sql);
    db.RunStatement();  // "abcde" would throw if it reached the database
    QCOMPARE(opened, connects);
    QCOMPARE(db.isOpen(), connects > 0);
    QVERIFY(!db.rsmain.isOpen());
    QVERIFY(!stop.isSet());
  }

  void dayDifferenceCountsMidnights_data() { backends(); }
  void dayDifferenceCountsMidnights() {
    QFETCH(QString, backend);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(ado);
    QVERIFY(db.query(
        db.rslist,
        Statement("select datediff(day,:a,:b) as d1, datediff(day,getdate(),getdate()) as d0")
            .bind("a", "2026-01-01 23:59:00")
            .bind("b", "2026-01-02 00:01:00")));
    QCOMPARE(db.rslist.value("d1").toInt(), 1);
    QCOMPARE(db.rslist.value("d0").toInt(), 0);
  }

  void databaseErrorCarriesDescription() {
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(testsupport::createSqliteDatabase(dir_.path()));
    try {
      db.query(db.rsmain, Statement("select nocolumn from luser_domain"));
      QFAIL("no error");
    } catch (const DbError& e) {
      QVERIFY(e.description().contains("nocolumn"));
    }
    QVERIFY(!stop.isSet());  // a database error leaves the stop flag alone
  }

  void unknownProviderIsAnError() {
    StopFlag stop;
    ServiceDatabase db(stop);
    QVERIFY_THROWS_EXCEPTION(DbError, db.open("Provider=Jet;Data Source=x.mdb"));
    QVERIFY(!db.isOpen());
  }
};

QTEST_GUILESS_MAIN(ServiceDatabaseTest)
#include "tst_servicedatabase.moc"
