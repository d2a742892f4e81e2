#include <QTemporaryDir>
#include <QtTest>

#include "database/ServiceDatabase.h"
#include "exchange/ExchangeStatements.h"
#include "tests/support/KeywordRows.h"
#include "tests/support/RunAccess.h"
#include "tests/support/TestDatabases.h"

// The statements of the optimisation run and the daily credit: the documented SQL Server text
// with sample values beside what the project renders, and each one run for real.
class ExchangeStatementsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  static Statement build(const QString& name) {
    using namespace exchangesql;
    const QString code = QStringLiteral("S0900002");
    if (name == QStringLiteral("own")) return ownActiveKeywords(code);
    if (name == QStringLiteral("run")) return runKeywords();
    if (name == QStringLiteral("visit")) return countVisit(7);
    if (name == QStringLiteral("visit 11")) return countVisit(11);
    if (name == QStringLiteral("suspend")) return suspendKeyword(7, 5);
    if (name == QStringLiteral("suspend moved")) return suspendKeyword(7, 3);
    if (name == QStringLiteral("today none")) return creditToday(QStringLiteral("127.0.0.1"), code);
    if (name == QStringLiteral("today by address"))
      return creditToday(QStringLiteral("10.0.0.1"), code);
    if (name == QStringLiteral("today by code"))
      return creditToday(QStringLiteral("127.0.0.1"), QStringLiteral("S0800001"));
    if (name == QStringLiteral("quote in code"))
      return creditToday(QStringLiteral("127.0.0.1"), QStringLiteral("x' or '1'='1"));
    if (name == QStringLiteral("chances")) return chancesPerDay();
    if (name == QStringLiteral("record")) return recordCredit(QStringLiteral("127.0.0.1"), code);
    return setRemainingChances(25, code);
  }

 private slots:
  void matchesDocumentedText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("documented");
    QTest::newRow("own") << "own"
                         << "select  lid from lkeyrecordsql where lcode_disc='S0900002' and "
                            "lstate='激活' and lup=0";
    QTest::newRow("run") << "run"
                         << "select  * from lkeyrecordsql where lstate='激活' and lup=0 and "
                            "(lnumremain>0 or datediff(day,getdate(),lmemtimeend)>0)";
    QTest::newRow("visit")
        << "visit"
        << "update lkeyrecordsql set lnumall=lnumall+1,lnumremain=lnumremain-1 where lid=7";
    // Documented: "update lkeyrecordsql set lup=1 where lid=7". Written only while the row is as
    // the run read it, so that a rank update that moved the keyword meanwhile stands.
    QTest::newRow("suspend") << "suspend"
                             << "update lkeyrecordsql set lup=1 where lid=7 and lnowpage=5 and "
                                "lup=0";
    QTest::newRow("today") << "today none"
                           << "select  lid from lseoactlist where (lip='127.0.0.1' or "
                              "lcode_disc='S0900002') and datediff(day,ltime,getdate())=0";
    QTest::newRow("chances") << "chances"
                             << "select lnumevery_seo FROM lconfig_all";
    QTest::newRow("record") << "record"
                            << "insert into lseoactlist(lip,lcode_disc) values "
                               "('127.0.0.1','S0900002')";
    QTest::newRow("set chances") << "set chances"
                                 << "update lkeyrecordsql set lnumremain=25 where "
                                    "lcode_disc='S0900002' and lstate='激活'";
  }
  void matchesDocumentedText() {
    QFETCH(QString, name);
    QFETCH(QString, documented);
    QCOMPARE(build(name).renderLiteral(Dialect::SqlServer), documented);
  }

  // Fixture rows: the user's free keyword 7 (3 chances left), suspended 9 and inactive 15;
  // another user's paid keyword 11 and free keyword 13, both without chances. Credits: today
  // for 10.0.0.1 / S0800001, yesterday for 127.0.0.1 / S0900002. In the guarded deployment the
  // client is signed in as S0900002; rows that differ there by design have their own. before:
  // statements the client runs first (names above), or fixture rows ("fixture:" and the SQL).
  void runsOnBackends_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("check");  // a count query after the statement
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("selected");     // rows a select returns
    QTest::addColumn<QString>("refusal");  // the guarded service's error, when it refuses
    QTest::addColumn<QString>("before");
    struct Case {
      const char* name;
      const char* check;
      int expected;
      int selected;
      const char* deployment = "";  // "open" or "guarded": that deployment only
      const char* refusal = "";
      const char* before = "";
    };
    const char* recordedToday =
        "select count(*) as n from lseoactlist where lip='127.0.0.1' and lcode_disc='S0900002' "
        "and datediff(day,ltime,getdate())=0";
    const char* creditedChances =
        "select count(*) as n from lkeyrecordsql where lnumremain=25 and lid in (7,9)";
    const Case cases[] = {
        {"own", "select count(*) as n from lkeyrecordsql", 5, 1},
        {"run", "select count(*) as n from lkeyrecordsql", 5, 2},  // 7 and the paid 11
        {"visit",
         "select count(*) as n from lkeyrecordsql where lid=7 and lnumall=1 and lnumremain=2", 1,
         0},
        {"suspend",
         "select count(*) as n from lkeyrecordsql where lid=7 and lup=1 and lnumremain=3", 1, 0},
        // Moved by a rank update since the run read it (page 5, not 3): left as it is.
        {"suspend moved", "select count(*) as n from lkeyrecordsql where lid=7 and lup=0", 1, 0},
        {"today none", "select count(*) as n from lseoactlist", 2, 0},
        {"today by address", "select count(*) as n from lseoactlist", 2, 1},
        {"today by code", "select count(*) as n from lseoactlist", 2, 1, "open"},
        {"quote in code", "select count(*) as n from lseoactlist", 2, 0, "open"},
        // Another account's code: the guarded service answers only for the session's account.
        {"today by code", "select count(*) as n from lseoactlist", 2, 0, "guarded",
         "只能操作本帐号的数据"},
        {"quote in code", "select count(*) as n from lseoactlist", 2, 0, "guarded",
         "只能操作本帐号的数据"},
        {"chances", "select count(*) as n from lconfig_all", 1, 1},
        {"record", recordedToday, 1, 0, "open"},
        {"set chances", creditedChances, 2, 0, "open"},
        // The guarded service records the day's credit only once earned: another account's
        // keyword (the paid 11, the only one with a visit left) visited today, as the server
        // counted it. Without a visit, or with a visit of one's own keyword, nothing is recorded.
        {"record", recordedToday, 1, 0, "guarded", "", "visit 11"},
        {"record", recordedToday, 0, 0, "guarded"},
        {"record", recordedToday, 0, 0, "guarded", "", "visit;visit"},
        // A run that finds nothing of another account to visit earns it.
        {"record", recordedToday, 1, 0, "guarded", "",
         "fixture:update lkeyrecordsql set lmemtimeend='2000-01-01' where lid=11"},
        // The day's chances only once today's credit is recorded: the fixture's is yesterday's.
        {"set chances", creditedChances, 0, 0, "guarded"},
        {"set chances", creditedChances, 2, 0, "guarded", "", "visit 11;record"},
    };
    const QString deployment =
        testsupport::guardedRun() ? QStringLiteral("guarded") : QStringLiteral("open");
    for (const char* backend : {"sqlite", "postgres"})
      for (const auto& c : cases) {
        if (*c.deployment && deployment != QLatin1String(c.deployment)) continue;
        QTest::newRow(qPrintable(QStringLiteral("%1 %2%3").arg(
            QLatin1String(backend), QLatin1String(c.name),
            *c.before ? QStringLiteral(" after ") + QLatin1String(c.before) : QString())))
            << backend << c.name << c.check << c.expected << c.selected
            << QString::fromUtf8(c.refusal) << QString::fromUtf8(c.before);
      }
  }
  void runsOnBackends() {
    QFETCH(QString, backend);
    QFETCH(QString, name);
    QFETCH(QString, check);
    QFETCH(int, expected);
    QFETCH(int, selected);
    QFETCH(QString, refusal);
    QFETCH(QString, before);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    StopFlag stop;
    ServiceDatabase db(stop);
    testsupport::RunAccess access(db);
    access.open(ado);
    ServiceDatabase& rows = access.rows();
    const QString paidEnd =
        QDate::currentDate().addDays(30).toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    for (const testsupport::KeywordRow& row : {
             testsupport::KeywordRow{7, QStringLiteral("S0900002"), QStringLiteral("激活"),
                                     testsupport::kLapsed, 0, 3},
             testsupport::KeywordRow{9, QStringLiteral("S0900002"), QStringLiteral("激活"),
                                     testsupport::kLapsed, 1, 3},
             testsupport::KeywordRow{15, QStringLiteral("S0900002"), QStringLiteral("失活"),
                                     testsupport::kLapsed, 0, 3},
             testsupport::KeywordRow{11, QStringLiteral("S0800001"), QStringLiteral("激活"),
                                     paidEnd},
             testsupport::KeywordRow{13, QStringLiteral("S0800001"), QStringLiteral("激活")},
         })
      testsupport::insertKeyword(rows, row);
    const QString yesterday =
        QDateTime::currentDateTime().addDays(-1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    rows.execute(Statement(
        QStringLiteral("insert into lseoactlist(lip,lcode_disc) values ('10.0.0.1','S0800001')")));
    rows.execute(Statement(QStringLiteral("insert into lseoactlist(lip,lcode_disc,ltime) values "
                                          "('127.0.0.1','S0900002',:t)"))
                     .bind(QStringLiteral("t"), yesterday));
    rows.execute(Statement(QStringLiteral("insert into lconfig_all(lnumevery_seo) values (25)")));
    QVERIFY(access.signIn(QStringLiteral("S0900002")));
    for (const QString& step : before.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      if (step.startsWith(QLatin1String("fixture:")))
        rows.execute(Statement(step.mid(8)));
      else
        QVERIFY(testsupport::runStatement(db, build(step)));
    }
    if (refusal.isEmpty()) {
      QVERIFY(testsupport::runStatement(db, build(name)));
      if (db.rsmain.isOpen()) QCOMPARE(db.rsmain.recordCount(), selected);
    } else {
      try {
        testsupport::runStatement(db, build(name));
        QFAIL("the service did not refuse");
      } catch (const DbError& e) {
        QVERIFY2(e.description().contains(refusal), qPrintable(e.description()));
      }
    }
    QVERIFY(rows.query(rows.rsmain, Statement(check)));
    rows.rsmain.moveFirst();
    QCOMPARE(rows.rsmain.value(QStringLiteral("n")).toInt(), expected);
  }
};

QTEST_GUILESS_MAIN(ExchangeStatementsTest)
#include "tst_exchange_statements.moc"
