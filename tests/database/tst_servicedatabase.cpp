#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

#include "database/PoolerChoice.h"
#include "database/ServiceDatabase.h"
#include "database/Timeouts.h"
#include "tests/support/SleepingSessions.h"
#include "tests/support/TestDatabases.h"

namespace {

QVariant firstValue(ServiceDatabase& db, const Statement& s) {
  db.query(db.rslist, s, false);
  if (db.rslist.recordCount() < 1) return {};
  db.rslist.moveFirst();
  return db.rslist.value(db.rslist.columns().first());
}

}  // namespace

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
    Statement insert(QStringLiteral(
        "insert into luser_domain(lcode_disc,lusername,lpass,lemail,lcode_disc_from) values "
        "(:code,:name,:pass,:mail,:from)"));
    insert.bind(QStringLiteral("code"), QStringLiteral("S1201011"))
        .bind(QStringLiteral("name"), QStringLiteral("o'neil"))
        .bind(QStringLiteral("pass"), QStringLiteral("abcd1234"))
        .bind(QStringLiteral("mail"), QStringLiteral("a@b.cn"))
        .bind(QStringLiteral("from"), QStringLiteral("P1"));
    db.execute(insert);
    QCOMPARE(connects, 1);
    QVERIFY(!db.rsmain.isOpen());

    QVERIFY(db.query(db.rslist,
                     Statement(QStringLiteral("select * from luser_domain where lusername=:n"))
                         .bind(QStringLiteral("n"), QStringLiteral("o'neil"))));
    QCOMPARE(connects, 1);  // stays open
    QCOMPARE(db.rslist.recordCount(), 1);
    QCOMPARE(db.rslist.text(QStringLiteral("lcode_disc")), QStringLiteral("S1201011"));
    QCOMPARE(db.rslist.value(QStringLiteral("lmoneynow")).toDouble(), 0.0);  // insertion default
    QVERIFY_THROWS_EXCEPTION(DbError, db.rslist.text(QStringLiteral("no_such_column")));
  }

  void failedBootstrapRunsNothing() {
    QString ado = testsupport::createSqliteDatabase(dir_.path());
    StopFlag stop;
    ServiceDatabase db(stop);
    db.InitDatabaseObjects();
    QStringList shown;
    db.setConnector([&] {
      shown << QStringLiteral("数据库登录失败，请重试");
      stop.set();
    });
    QVERIFY(!db.query(db.rsmain, Statement(QStringLiteral("select * from lad where lkind=1"))));
    QVERIFY(!db.rsmain.isOpen());
    QCOMPARE(db.execute(Statement(QStringLiteral("delete from lad"))), 0);
    QCOMPARE(shown.size(), 2);  // one per attempt, nothing of its own
  }

  // One way to write: a debug build refuses a write through query() before it connects or runs;
  // execute() runs it. Reads go through query() as before.
  void writesGoThroughExecuteOnly_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("write");
    QTest::newRow("insert") << "insert into lad(lkind,ltext) values (9,'w')" << true;
    QTest::newRow("update, upper case, leading blanks") << "  UPDATE lad set ltext='w'" << true;
    QTest::newRow("delete") << "delete from lad where lkind=9" << true;
    QTest::newRow("select") << "select count(*) from lad" << false;
    QTest::newRow("select naming updates") << "select lid as updated from lad" << false;
  }
  void writesGoThroughExecuteOnly() {
#ifdef QT_NO_DEBUG
    QSKIP("the refusal is a debug build's check");
#endif
    QFETCH(QString, sql);
    QFETCH(bool, write);
    QCOMPARE(Statement(sql).isWrite(), write);
    const QString ado = testsupport::createSqliteDatabase(dir_.path());
    StopFlag stop;
    ServiceDatabase db(stop);
    db.InitDatabaseObjects();
    int connects = 0;
    db.setConnector([&] {
      ++connects;
      db.open(ado);
    });
    const Statement count(QStringLiteral("select count(*) from lad"));
    if (!write) {
      QVERIFY(db.query(db.rslist, Statement(sql)));
      QCOMPARE(connects, 1);
      return;
    }
    QVERIFY_THROWS_EXCEPTION(DbError, db.query(db.rslist, Statement(sql)));
    QCOMPARE(connects, 0);  // refused before anything ran
    db.EnsureConnected();
    const QVariant before = firstValue(db, count);
    QVERIFY_THROWS_EXCEPTION(DbError, db.query(db.rsmain, Statement(sql), false));
    QCOMPARE(firstValue(db, count), before);
    if (sql.contains(QStringLiteral("insert"))) {
      QCOMPARE(db.execute(Statement(sql)), 1);
      QCOMPARE(firstValue(db, count).toInt(), before.toInt() + 1);
    }
  }

  void dayDifferenceCountsMidnights_data() {
    backends();
  }
  void dayDifferenceCountsMidnights() {
    QFETCH(QString, backend);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(ado);
    QVERIFY(db.query(
        db.rslist,
        Statement(QStringLiteral(
                      "select datediff(day,:a,:b) as d1, datediff(day,getdate(),getdate()) as d0"))
            .bind(QStringLiteral("a"), QStringLiteral("2026-01-01 23:59:00"))
            .bind(QStringLiteral("b"), QStringLiteral("2026-01-02 00:01:00"))));
    QCOMPARE(db.rslist.value(QStringLiteral("d1")).toInt(), 1);
    QCOMPARE(db.rslist.value(QStringLiteral("d0")).toInt(), 0);
  }

  void databaseErrorCarriesDescription_data() {
    backends();
  }
  void databaseErrorCarriesDescription() {
    QFETCH(QString, backend);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(ado);
    try {
      db.query(db.rsmain, Statement(QStringLiteral("select nocolumn from luser_domain")));
      QFAIL("no error");
    } catch (const DbError& e) {
      QVERIFY2(e.description().contains(QStringLiteral("nocolumn")), qPrintable(e.description()));
    }
    QVERIFY(!stop.isSet());  // a database error leaves the stop flag alone
    // The connection serves the next statement.
    QCOMPARE(firstValue(db, Statement(QStringLiteral("select count(*) as n from lad"))).toInt(), 0);
  }

  // Values reach the database as they are, whatever characters they hold.
  void valuesTravelAsParameters_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QVariant>("value");
    const QList<QPair<const char*, QVariant>> values = {
        {"quotes", QStringLiteral("o'neil'; drop table lad; --")},
        {"backslashes", QStringLiteral("a\\'b\\\\c\\")},
        {"Chinese", QStringLiteral("关键词优化“会员”")},
        {"placeholder-like text", QStringLiteral(":code $1 ? %s")},
        {"control and rare characters",
         QString::fromUtf8("\x01\x02\t\r\n\x1b\x7f\xc2\xa0\xe2\x82\xac\xf0\x9f\x98\x80")},
        {"NULL", QVariant()},
        {"empty", QStringLiteral("")},
    };
    for (const char* backend : {"sqlite", "postgres"})
      for (const auto& [name, value] : values)
        QTest::newRow(
            qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(backend), QLatin1String(name))))
            << QString::fromLatin1(backend) << value;
  }
  void valuesTravelAsParameters() {
    QFETCH(QString, backend);
    QFETCH(QVariant, value);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(ado);
    const qint64 bigId = Q_INT64_C(5000000000123);
    QCOMPARE(
        db.execute(Statement(QStringLiteral(
                                 "insert into lwebtext(lid,lurl,ltitle) values (:id,:url,:title)"))
                       .bind(QStringLiteral("id"), bigId)
                       .bind(QStringLiteral("url"), value)
                       .bind(QStringLiteral("title"), value),
                   false),
        1);
    db.query(db.rslist,
             Statement(QStringLiteral("select lid,lurl,ltitle from lwebtext where lid=:id"))
                 .bind(QStringLiteral("id"), bigId),
             false);
    QCOMPARE(db.rslist.recordCount(), 1);
    db.rslist.moveFirst();
    QCOMPARE(db.rslist.value(QStringLiteral("lid")).toLongLong(), bigId);
    QCOMPARE(db.rslist.isNull(QStringLiteral("lurl")), value.isNull());
    QCOMPARE(db.rslist.text(QStringLiteral("ltitle")), value.toString());
    QCOMPARE(testsupport::scalar(ado, QStringLiteral("select count(*) from lad")).toInt(),
             0);  // still there
  }

  // On PostgreSQL the recordset holds what Qt's own driver gives for the same query: types,
  // NULLs and values.
  void recordsetAsQtReadsIt() {
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    QCOMPARE(
        testsupport::exec(
            ado, QStringLiteral(
                     "insert into luser_domain(lcode_disc,lusername,lmoneynow) values "
                     "('S1','名字',12.5); insert into luser_domain(lcode_disc) values ('S2')")),
        QString());
    const QString sql = QStringLiteral(
        "select lid,lcode_disc,lusername,lmoneynow,lusenum_seo,lregtime,lusetime_seo,"
        "CAST(lregtime AS date) as d,lid>1 as later,CAST(NULL AS timestamp) as nothing,"
        "LOCALTIMESTAMP as clock from luser_domain order by lid");
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(ado);
    db.query(db.rslist, Statement(sql), false);

    const auto target = connectionTargetFor(ado, nullptr);
    QSqlDatabase qt =
        QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("qt-reference"));
    qt.setHostName(target->host);
    qt.setPort(target->port);
    qt.setUserName(target->user);
    qt.setDatabaseName(target->databaseName);
    QVERIFY(qt.open());
    {
      QSqlQuery q(qt);
      QVERIFY(q.exec(sql));
      QCOMPARE(db.rslist.recordCount(), 2);
      QCOMPARE(db.rslist.columns().size(), q.record().count());
      db.rslist.moveFirst();
      while (q.next()) {
        for (int i = 0; i < q.record().count(); ++i) {
          const QString column = q.record().fieldName(i);
          QCOMPARE(db.rslist.columns()[i], column);
          const QVariant mine = db.rslist.value(column);
          const QVariant theirs = q.value(i);
          QVERIFY2(mine.metaType() == theirs.metaType(),
                   qPrintable(column + QStringLiteral(": ") + QLatin1String(mine.typeName()) +
                              QStringLiteral(" against ") + QLatin1String(theirs.typeName())));
          QCOMPARE(mine.isNull(), theirs.isNull());
          if (column != QStringLiteral("clock")) QCOMPARE(mine, theirs);
        }
        db.rslist.moveNext();
      }
    }
    qt.close();
    qt = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("qt-reference"));
  }

  // Two connections whose statements interleave, inside and outside a transaction: each
  // statement runs as it is written and answers with its own columns. Behind a pooler in
  // transaction mode, statements prepared by name on one server connection and run on another
  // fail or run another client's statement.
  void interleavedConnections() {
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    QCOMPARE(testsupport::exec(
                 ado, QStringLiteral("insert into lkeyrecordsql(lcode_disc,lkeyword,lstate) values "
                                     "('A1','a','激活'),('B1','b','激活')")),
             QString());
    StopFlag stopA, stopB;
    ServiceDatabase a(stopA), b(stopB);
    a.open(ado);
    b.open(ado);
    for (int round = 0; round < 20; ++round) {
      a.beginTransaction();
      QCOMPARE(
          a.execute(Statement(QStringLiteral(
                                  "update lkeyrecordsql set lnumall=lnumall+1 where lcode_disc=:c"))
                        .bind(QStringLiteral("c"), QStringLiteral("A1")),
                    false),
          1);
      // b outside a transaction, while a holds its server connection.
      QCOMPARE(
          firstValue(
              b, Statement(QStringLiteral("select lkeyword from lkeyrecordsql where lcode_disc=:c"))
                     .bind(QStringLiteral("c"), QStringLiteral("B1")))
              .toString(),
          QStringLiteral("b"));
      QCOMPARE(
          b.execute(Statement(QStringLiteral(
                                  "update lkeyrecordsql set lstate='失活' where lcode_disc=:c"))
                        .bind(QStringLiteral("c"), QStringLiteral("B1")),
                    false),
          1);
      QCOMPARE(
          firstValue(a, Statement(QStringLiteral("select lnumall,lkeyword from lkeyrecordsql where "
                                                 "lcode_disc=:c"))
                            .bind(QStringLiteral("c"), QStringLiteral("A1")))
              .toInt(),
          round + 1);
      b.beginTransaction();
      QCOMPARE(
          b.execute(Statement(QStringLiteral(
                                  "update lkeyrecordsql set lstate='激活' where lcode_disc=:c"))
                        .bind(QStringLiteral("c"), QStringLiteral("B1")),
                    false),
          1);
      a.commit();
      QCOMPARE(
          firstValue(
              a, Statement(QStringLiteral("select lstate from lkeyrecordsql where lcode_disc=:c"))
                     .bind(QStringLiteral("c"), QStringLiteral("A1")))
              .toString(),
          QStringLiteral("激活"));
      b.commit();
    }
    QCOMPARE(testsupport::scalar(
                 ado, QStringLiteral("select lstate from lkeyrecordsql where lcode_disc='B1'"))
                 .toString(),
             QStringLiteral("激活"));
    QCOMPARE(testsupport::scalar(
                 ado, QStringLiteral("select lnumall from lkeyrecordsql where lcode_disc='A1'"))
                 .toInt(),
             20);
    // Nothing named is left behind on the server connections.
    QCOMPARE(firstValue(a, Statement(QStringLiteral("select count(*) from pg_prepared_statements")))
                 .toInt(),
             0);
  }

  // A row another connection holds: the statement gives up within the lock time-out with a
  // database error, and the transaction it ran in leaves nothing behind.
  void heldRowTimesOut_data() {
    backends();
  }
  void heldRowTimesOut() {
    QFETCH(QString, backend);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    QCOMPARE(testsupport::exec(
                 ado, QStringLiteral("insert into luser_domain(lcode_disc,lmoneynow) values "
                                     "('H1',100)")),
             QString());
    StopFlag holdStop, stop;
    ServiceDatabase holder(holdStop), db(stop);
    holder.open(ado);
    db.open(ado);
    holder.beginTransaction();
    holder.execute(Statement(QStringLiteral(
                       "update luser_domain set lmoneynow=lmoneynow-1 where lcode_disc='H1'")),
                   false);
    QElapsedTimer clock;
    clock.start();
    // SQLite takes the write lock at the transaction's start, so there the wait ends the BEGIN;
    // PostgreSQL waits in the statement.
    bool begun = false;
    try {
      db.beginTransaction();
      begun = true;
      db.execute(Statement(QStringLiteral(
                     "update luser_domain set lmoneynow=lmoneynow-10 where lcode_disc='H1'")),
                 false);
      QFAIL("no time-out");
    } catch (const DbError& e) {
      QVERIFY(!e.description().isEmpty());
    }
    if (begun) db.rollback();
    QVERIFY2(clock.elapsed() >= (database::timeouts::kLockSeconds - 1) * 1000, "gave up early");
    QVERIFY2(clock.elapsed() < database::timeouts::kStatementSeconds * 1000,
             "waited past its bound");
    holder.rollback();
    QCOMPARE(testsupport::scalar(ado, QStringLiteral("select sum(lmoneynow) from luser_domain"))
                 .toDouble(),
             100.0);
  }

  // The server ends the connection: the statement fails with a database error, the connection
  // reads as closed, and the next query reconnects through the bootstrap.
  void droppedConnectionReconnects() {
    if (testsupport::throughPooler()) QSKIP("the pooler hides a dropped server connection");
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    StopFlag stop;
    ServiceDatabase db(stop);
    db.InitDatabaseObjects();
    int connects = 0;
    db.setConnector([&] {
      ++connects;
      db.open(ado);
    });
    QVERIFY(db.query(db.rslist, Statement(QStringLiteral("select pg_backend_pid() as pid"))));
    db.rslist.moveFirst();
    const QString pid = db.rslist.text(QStringLiteral("pid"));
    QCOMPARE(testsupport::exec(
                 ado, QStringLiteral("select pg_terminate_backend(") + pid + QStringLiteral(")")),
             QString());
    QVERIFY_THROWS_EXCEPTION(DbError,
                             db.query(db.rslist, Statement(QStringLiteral("select 1 as one"))));
    QVERIFY(!db.isOpen());
    QVERIFY(db.query(db.rslist, Statement(QStringLiteral("select 1 as one"))));
    QCOMPARE(connects, 2);
    db.rslist.moveFirst();
    QCOMPARE(db.rslist.value(QStringLiteral("one")).toInt(), 1);
  }

  // A pooler whose server connections are all busy takes the login but cannot serve it: the open
  // fails (the connection error path) within the pooler's wait, with the pooler's own reason,
  // instead of an open connection that fails on first use. (Transactions left idle would not do:
  // the pooler ends those.) A client already open gets the same reason for its statement.
  void fullPoolerFailsAtOpen() {
    if (!testsupport::throughPooler()) QSKIP("needs the pooler (the pooled run)");
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    StopFlag earlyStop;
    ServiceDatabase early(earlyStop);
    early.open(ado);
    testsupport::SleepingSessions busy;
    QString why;
    // More than the pool's connections, for longer than two waits for one.
    QVERIFY2(busy.start(ado, 40, 55, &why), qPrintable(why));
    try {
      firstValue(early, Statement(QStringLiteral("select 1 as n")));
      QFAIL("the statement was served: the pool never filled");
    } catch (const DbError& e) {
      QVERIFY2(e.description().contains(QStringLiteral("query_wait_timeout")),
               qPrintable(e.description()));
    }
    StopFlag stop;
    ServiceDatabase late(stop);
    QElapsedTimer clock;
    clock.start();
    try {
      late.open(ado);
    } catch (const DbError& e) {
      QVERIFY2(clock.elapsed() < 60000, "the open hung");
      QVERIFY(!late.isOpen());
      QVERIFY2(!e.description().contains(QStringLiteral("pointer is NULL")),
               qPrintable(e.description()));
      QVERIFY2(e.description().contains(QStringLiteral("query_wait_timeout")),
               qPrintable(e.description()));
      return;
    }
    QFAIL("the open succeeded: the pool never filled");
  }

  // The bounds set inside a transaction end with it: behind a pooler the next client on the
  // same server connection runs with the server's own settings.
  void transactionBoundsStayInTheTransaction() {
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    StopFlag stopA, stopB;
    ServiceDatabase a(stopA), b(stopB);
    a.open(ado);
    b.open(ado);
    const QString before =
        firstValue(b, Statement(QStringLiteral("select current_setting('lock_timeout')")))
            .toString();
    a.beginTransaction();
    QCOMPARE(firstValue(a, Statement(QStringLiteral("select current_setting('lock_timeout')")))
                 .toString(),
             QStringLiteral("%1s").arg(database::timeouts::kLockSeconds));
    a.commit();
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(firstValue(a, Statement(QStringLiteral("select current_setting('lock_timeout')")))
                   .toString(),
               before);
      QCOMPARE(firstValue(b, Statement(QStringLiteral("select current_setting('lock_timeout')")))
                   .toString(),
               before);
    }
  }

  // Several addresses as libpq writes several hosts; a lone host or port serves every entry.
  void poolerAddresses_data() {
    QTest::addColumn<QString>("servers");
    QTest::addColumn<QString>("ports");
    QTest::addColumn<QString>("addresses");  // empty: refused
    QTest::newRow("one (every older answer)") << "10.0.0.1"
                                              << "6432"
                                              << "10.0.0.1:6432";
    QTest::newRow("no port") << "10.0.0.1"
                             << ""
                             << "10.0.0.1:5432";
    QTest::newRow("one host, two ports") << "10.0.0.1"
                                         << "6432,6433"
                                         << "10.0.0.1:6432 10.0.0.1:6433";
    QTest::newRow("two hosts, one port") << "10.0.0.1, 10.0.0.2"
                                         << "6432"
                                         << "10.0.0.1:6432 10.0.0.2:6432";
    QTest::newRow("pairs") << "10.0.0.1,10.0.0.2"
                           << "6432,7000"
                           << "10.0.0.1:6432 10.0.0.2:7000";
    QTest::newRow("three hosts, two ports") << "a,b,c"
                                            << "1,2"
                                            << "";
  }
  void poolerAddresses() {
    QFETCH(QString, servers);
    QFETCH(QString, ports);
    QFETCH(QString, addresses);
    QString error;
    const auto target = connectionTargetFor(
        QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=d;User ID=u")
            .arg(servers, ports),
        &error);
    if (addresses.isEmpty()) {
      QVERIFY(!target);
      QCOMPARE(error, QStringLiteral("连接字符串的服务器与端口数目不一致"));
      return;
    }
    QVERIFY2(target, qPrintable(error));
    QStringList got;
    for (const ServerAddress& a : target->addresses)
      got << a.host + QLatin1Char(':') + QString::number(a.port);
    QCOMPARE(got.join(QLatin1Char(' ')), addresses);
    QCOMPARE(target->host, target->addresses.first().host);
    QCOMPARE(target->port, target->addresses.first().port);
  }

  // Which server of several takes the session goes to libpq as its own word; any other text is
  // refused, so nothing else reaches libpq's options through it.
  void targetSessionAttrs_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("option");  // empty: refused
    QTest::newRow("read-write") << "read-write"
                                << "target_session_attrs=read-write";
    QTest::newRow("any case") << " Prefer-Standby"
                              << "target_session_attrs=prefer-standby";
    QTest::newRow("unknown") << "primary-ish"
                             << "";
    QTest::newRow("another option smuggled") << "any host=10.9.9.9"
                                             << "";
  }
  void targetSessionAttrs() {
    QFETCH(QString, given);
    QFETCH(QString, option);
    QString error;
    const auto target = connectionTargetFor(
        QStringLiteral("Provider=PostgreSQL;Server=a,b;Port=1,2;Database=d;User ID=u;"
                       "Target Session Attrs=%1")
            .arg(given),
        &error);
    if (option.isEmpty()) {
      QVERIFY(!target);
      QCOMPARE(error, QStringLiteral("连接字符串的 Target Session Attrs 无效"));
      return;
    }
    QVERIFY2(target, qPrintable(error));
    QVERIFY2(target->connectOptions.split(QLatin1Char(';')).contains(option),
             qPrintable(target->connectOptions));
  }

  // An account keeps to one address; 3,000 accounts spread evenly over two or three; the rest
  // follow the account's own in turn.
  void accountsSpreadOverPoolers_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("2") << 2;
    QTest::newRow("3") << 3;
  }
  void accountsSpreadOverPoolers() {
    QFETCH(int, count);
    const int accounts = 3000;
    QList<int> served(count, 0);
    for (int i = 0; i < accounts; ++i) {
      const QString account = QStringLiteral("c%1").arg(i);
      const QList<int> order = poolerchoice::addressOrder(account, count);
      QCOMPARE(order.size(), count);
      QCOMPARE(order.first(), poolerchoice::addressFor(account, count));
      for (int k = 1; k < count; ++k) QCOMPARE(order[k], (order[k - 1] + 1) % count);
      ++served[order.first()];
    }
    for (const int n : served)
      QVERIFY2(qAbs(n - accounts / count) < accounts / count / 10,
               qPrintable(QStringLiteral("%1 of %2").arg(n).arg(accounts)));
    QCOMPARE(poolerchoice::addressFor(QString(), count), 0);  // before sign-in: the first
  }

  // The test command's two PgBouncers in one connection string: the account's own serves it, a
  // switch of account moves the connection, and a pooler that does not answer hands over to the
  // next; none answering fails the open with the reason.
  void twoRealPoolers() {
    if (!testsupport::throughPooler()) QSKIP("the pooled run has it");
    const QStringList ports =
        qEnvironmentVariable("SEO_PG_POOLER_PORTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (ports.size() < 2) {
      if (testsupport::serversRequired()) QFAIL("SEO_PG_POOLER_PORTS lists fewer than two");
      QSKIP("needs two poolers (SEO_PG_POOLERS=2 bash scripts/pg-cluster.sh start)");
    }
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    const auto withPorts = [&](const QString& list) {
      return QString(ado).replace(QRegularExpression(QStringLiteral("Port=[0-9]+")),
                                  QStringLiteral("Port=") + list);
    };
    QString accounts[2];
    for (int i = 0; accounts[0].isEmpty() || accounts[1].isEmpty(); ++i) {
      const QString name = QStringLiteral("user%1").arg(i);
      accounts[poolerchoice::addressFor(name, 2)] = name;
    }
    StopFlag stop;
    ServiceDatabase db(stop);
    const auto port = [&] { return db.connectedPort(); };
    const QString both = withPorts(ports.mid(0, 2).join(QLatin1Char(',')));
    for (int i : {0, 1, 0}) {
      db.setAccount(accounts[i]);
      if (!db.isOpen()) db.open(both);
      QCOMPARE(port(), ports[i].toInt());
      QCOMPARE(firstValue(db, Statement(QStringLiteral("select 7 as n"))).toInt(), 7);
      db.setAccount(accounts[i]);  // the same account again: the connection stays
      QVERIFY(db.isOpen());
    }

    // A port nothing listens on, as the account's own: the next pooler serves.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString dead = QString::number(probe.serverPort());
    probe.close();
    db.close();
    db.setAccount(accounts[0]);
    db.open(withPorts(dead + QLatin1Char(',') + ports[1]));
    QCOMPARE(port(), ports[1].toInt());
    QCOMPARE(firstValue(db, Statement(QStringLiteral("select 7 as n"))).toInt(), 7);

    db.close();
    try {
      db.open(withPorts(dead + QLatin1Char(',') + dead));
      QFAIL("opened with no pooler answering");
    } catch (const DbError& e) {
      QVERIFY(!db.isOpen());
      QVERIFY2(!e.description().isEmpty(), "no reason");
    }
  }

  void unknownProviderIsAnError() {
    StopFlag stop;
    ServiceDatabase db(stop);
    QVERIFY_THROWS_EXCEPTION(DbError, db.open(QStringLiteral("Provider=Jet;Data Source=x.mdb")));
    QVERIFY(!db.isOpen());
  }
};

QTEST_GUILESS_MAIN(ServiceDatabaseTest)
#include "tst_servicedatabase.moc"
