#include <QtTest>

#include "database/ConnectionString.h"
#include "database/Statement.h"
#include "database/Timeouts.h"
#include "database/TransactionBounds.h"

class StatementsTest : public QObject {
  Q_OBJECT
 private slots:
  void renderLiteral_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");  // name, value, name, value ...
    QTest::addColumn<QString>("expected");
    QTest::newRow("text quoted, quote doubled")
        << "select lid from luser_domain where lcode_disc=:code"
        << QVariantList{QStringLiteral("code"), QStringLiteral("a'b")}
        << "select lid from luser_domain where lcode_disc='a''b'";
    QTest::newRow("number bare, longer name not eaten")
        << "update luser_domain set lusenum_seo=:n,lcode_disc_from=:nfrom where lid=:id"
        << QVariantList{QStringLiteral("n"),     3,
                        QStringLiteral("nfrom"), QStringLiteral("x"),
                        QStringLiteral("id"),    qlonglong(7)}
        << "update luser_domain set lusenum_seo=3,lcode_disc_from='x' where lid=7";
    QTest::newRow("colon inside a literal stays")
        << "select * from lad where ltext='a:b' and lkind=:k"
        << QVariantList{QStringLiteral("k"), 1}
        << "select * from lad where ltext='a:b' and lkind=1";
    QTest::newRow("value holding a placeholder-like text")
        << "insert into lrecord(lkind,lfrom) values (:kind,:from)"
        << QVariantList{QStringLiteral("kind"), QStringLiteral(":from"), QStringLiteral("from"),
                        QStringLiteral("z")}
        << "insert into lrecord(lkind,lfrom) values (':from','z')";
  }
  void renderLiteral() {
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    QFETCH(QString, expected);
    Statement s(sql);
    for (int i = 0; i + 1 < values.size(); i += 2) s.bind(values[i].toString(), values[i + 1]);
    QCOMPARE(s.renderLiteral(Dialect::SqlServer), expected);
  }

  void dialectClock_data() {
    QTest::addColumn<int>("dialect");
    QTest::addColumn<QString>("expected");
    const QString sql =
        QStringLiteral("select lid from lseoactlist where datediff(day,ltime,getdate())=0");
    QTest::newRow("sqlserver") << int(Dialect::SqlServer) << sql;
    QTest::newRow("postgres") << int(Dialect::PostgreSql)
                              << "select lid from lseoactlist where (CAST(LOCALTIMESTAMP AS date) "
                                 "- CAST(ltime AS date))=0";
    QTest::newRow("sqlite")
        << int(Dialect::Sqlite)
        << "select lid from lseoactlist where CAST(julianday(date(datetime('now',"
           "'localtime'))) - julianday(date(ltime)) AS INTEGER)=0";
  }
  void dialectClock() {
    QFETCH(int, dialect);
    QFETCH(QString, expected);
    Statement s(
        QStringLiteral("select lid from lseoactlist where datediff(day,ltime,getdate())=0"));
    QCOMPARE(s.render(Dialect(dialect)), expected);
  }

  // What PostgreSQL runs: numbered parameters, nothing of the values in the text.
  void renderNumbered_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");  // name, value, name, value ...
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QVariantList>("parameters");
    QTest::newRow("in order of first use, a name used twice numbered once")
        << "update luser_domain set lmoneyfrom=lmoneyfrom +:c,lmoneyfromall=lmoneyfromall +:c "
           "where lcode_disc=:code"
        << QVariantList{QStringLiteral("code"), QStringLiteral("p'1"), QStringLiteral("c"), 6}
        << "update luser_domain set lmoneyfrom=lmoneyfrom +$1,lmoneyfromall=lmoneyfromall +$1 "
           "where lcode_disc=$2"
        << QVariantList{6, QStringLiteral("p'1")};
    QTest::newRow("colons in literals, casts and times stay")
        << "select lid from lad where ltext=':x' and lkind=:k and ltime::date<'2024-01-01 10:11'"
        << QVariantList{QStringLiteral("k"), 1, QStringLiteral("x"), QStringLiteral("never")}
        << "select lid from lad where ltext=':x' and lkind=$1 and ltime::date<'2024-01-01 10:11'"
        << QVariantList{1};
    QTest::newRow("unbound name is NULL")
        << "select :a, :b" << QVariantList{QStringLiteral("a"), QStringLiteral("x")}
        << "select $1, $2" << QVariantList{QStringLiteral("x"), QVariant()};
    QTest::newRow("clock translated, then numbered")
        << "select lid from lseoactlist where lip=:ip and datediff(day,ltime,getdate())=0"
        << QVariantList{QStringLiteral("ip"), QStringLiteral("1.2.3.4")}
        << "select lid from lseoactlist where lip=$1 and (CAST(LOCALTIMESTAMP AS date) - "
           "CAST(ltime AS date))=0"
        << QVariantList{QStringLiteral("1.2.3.4")};
  }
  void renderNumbered() {
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    QFETCH(QString, expected);
    QFETCH(QVariantList, parameters);
    Statement s(sql);
    for (int i = 0; i + 1 < values.size(); i += 2) s.bind(values[i].toString(), values[i + 1]);
    QVariantList out;
    QCOMPARE(s.renderNumbered(Dialect::PostgreSql, &out), expected);
    QCOMPARE(out, parameters);
  }

  void rowLock_data() {
    QTest::addColumn<int>("dialect");
    QTest::addColumn<QString>("expected");
    QTest::newRow("sqlserver")
        << int(Dialect::SqlServer)
        << "select lmemtimeend from lkeyrecordsql with (updlock,rowlock) where lid=:id";
    QTest::newRow("postgres") << int(Dialect::PostgreSql)
                              << "select lmemtimeend from lkeyrecordsql where lid=:id FOR UPDATE";
    QTest::newRow("sqlite") << int(Dialect::Sqlite)
                            << "select lmemtimeend from lkeyrecordsql where lid=:id";
  }
  void rowLock() {
    QFETCH(int, dialect);
    QFETCH(QString, expected);
    Statement s(QStringLiteral(
        "select lmemtimeend from lkeyrecordsql with (updlock,rowlock) where lid=:id"));
    QCOMPARE(s.render(Dialect(dialect)), expected);
  }

  // What bounds a transaction's waits on each backend. SQL Server cannot run here: its rows
  // check the rendered text only (PostgreSQL runs it in tst_servicedatabase and tst_purchase).
  void transactionBoundsRenderedText_data() {
    QTest::addColumn<int>("dialect");
    QTest::addColumn<int>("lockMilliseconds");
    QTest::addColumn<QString>("atBegin");
    QTest::addColumn<QString>("atEnd");
    QTest::newRow("sqlserver purchase")
        << int(Dialect::SqlServer) << database::timeouts::kMoneyLockMilliseconds
        << "SET LOCK_TIMEOUT 2000"
        << "SET LOCK_TIMEOUT -1";
    QTest::newRow("sqlserver other (the query time-out bounds it)")
        << int(Dialect::SqlServer) << 0 << ""
        << "";
    QTest::newRow("postgres purchase")
        << int(Dialect::PostgreSql) << database::timeouts::kMoneyLockMilliseconds
        << "SET LOCAL statement_timeout = '30s'; SET LOCAL lock_timeout = '2000ms'"
        << "";
    QTest::newRow("postgres other")
        << int(Dialect::PostgreSql) << 0
        << "SET LOCAL statement_timeout = '30s'; SET LOCAL lock_timeout = '5000ms'"
        << "";
    QTest::newRow("sqlite (its busy time-out)") << int(Dialect::Sqlite) << 1000 << ""
                                                << "";
  }
  void transactionBoundsRenderedText() {
    QFETCH(int, dialect);
    QFETCH(int, lockMilliseconds);
    QFETCH(QString, atBegin);
    QFETCH(QString, atEnd);
    QCOMPARE(txbounds::atBegin(Dialect(dialect), lockMilliseconds), atBegin);
    QCOMPARE(txbounds::atEnd(Dialect(dialect), lockMilliseconds), atEnd);
  }

  void providers_data() {
    QTest::addColumn<QString>("ado");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("databaseName");
    QTest::newRow("sqlite") << "Provider=SQLite;Data Source=/tmp/x.db"
                            << "QSQLITE"
                            << "/tmp/x.db";
    QTest::newRow("postgres, provider in capitals")
        << "PROVIDER=PostgreSQL;Server=127.0.0.1;Port=5439;Database=seo;User ID=u;Password=p"
        << "QPSQL"
        << "seo";
    QTest::newRow("sql server")
        << "Provider=SQLOLEDB.1;Password=p;Persist Security Info=True;User ID=sa;"
           "Initial Catalog=seo;Data Source=tcp:10.0.0.5,1433"
        << "QODBC"
        << "DRIVER={FreeTDS};SERVER={10.0.0.5};PORT=1433;DATABASE={seo};UID={sa};PWD={p};"
           "TDS_Version=auto;ClientCharset=UTF-8;Timeout=15";
    QTest::newRow("sql native client, braces doubled")
        << "Provider=SQLNCLI11;Server=db\\inst;Database=seo;Uid=a}b;Pwd=\"p;q\""
        << "QODBC"
        << "DRIVER={FreeTDS};SERVER={db\\inst};DATABASE={seo};UID={a}}b};PWD={p;q};"
           "TDS_Version=auto;ClientCharset=UTF-8;Timeout=15";
    QTest::newRow("unknown provider") << "Provider=Jet;Data Source=x.mdb"
                                      << ""
                                      << "";
    QTest::newRow("value that cannot be carried")
        << "Provider=MSOLEDBSQL;Server=h;Password=\"a};b\""
        << ""
        << "";
  }
  void providers() {
    QFETCH(QString, ado);
    QFETCH(QString, driver);
    QFETCH(QString, databaseName);
    QString error;
    const auto target = connectionTargetFor(ado, &error);
    if (driver.isEmpty()) {
      QVERIFY(!target);
      QVERIFY(!error.isEmpty());
      return;
    }
    QVERIFY2(target, qPrintable(error));
    QCOMPARE(target->driver, driver);
    QCOMPARE(target->databaseName, databaseName);
  }
};

QTEST_GUILESS_MAIN(StatementsTest)
#include "tst_statements.moc"
