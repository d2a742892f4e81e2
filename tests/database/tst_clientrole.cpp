#include <QElapsedTimer>
#include <QtTest>

#include "account/AccountStatements.h"
#include "analysis/AnalysisStatements.h"
#include "config/AdvertStatements.h"
#include "config/ConfigStatements.h"
#include "database/ConnectionString.h"
#include "database/Schema.h"
#include "database/ServiceDatabase.h"
#include "database/Timeouts.h"
#include "exchange/ExchangeStatements.h"
#include "mainwindow/KeywordStatements.h"
#include "startup/LoginStatements.h"
#include "startup/SignUpStatements.h"
#include "tests/support/TestDatabases.h"

Q_DECLARE_METATYPE(Statement)

// The limited role the stand-in hands to clients on PostgreSQL: every statement of the client
// runs under it, writes beyond them are refused, and it carries its own time-outs.
class ClientRoleTest : public QObject {
  Q_OBJECT

  QString adminAdo_;
  QString roleAdo_;
  qint64 keyword_ = 0;
  qint64 account_ = 0;
  const QString digest_ = QStringLiteral("5ebe2294");

  QVariant adminScalar(const QString& sql) { return testsupport::scalar(adminAdo_, sql); }

  // Every statement of the client, with values that reach the seeded rows, in an order in which
  // each finds what it needs.
  QList<QPair<QString, Statement>> everyStatement() const {
    const QString date = QStringLiteral("2026-01-01");
    return {
        {"login", loginsql::findAccount(0, "buyer", digest_)},
        {"grade", loginsql::gradeFor(100)},
        {"login recorded", loginsql::recordLogin(date, account_)},
        {"code confirmed", loginsql::confirmCode("b200", account_, digest_)},
        {"sign-up duplicates", signupsql::duplicates("newuser", "n@x.cn")},
        {"sign-up code", signupsql::accountByCode("n300")},
        {"sign-up", signupsql::insertAccount("n300", "newuser", digest_, "n@x.cn", "b200")},
        {"configuration", configsql::selectServiceConfig()},
        {"adverts", advertsql::selectAdverts()},
        {"keyword list", keywordsql::listKeywords("b200")},
        {"rank keywords", keywordsql::rankKeywords("b200")},
        {"rank same page", keywordsql::rankSamePage(date, keyword_)},
        {"rank suspend", keywordsql::rankSuspend(date, keyword_)},
        {"rank moved", keywordsql::rankMoved(2, date, keyword_)},
        {"keyword added", keywordsql::insertKeyword("b200", "k2", "http://b.cn/", "百度",
                                                    "http://www.baidu.com", 0)},
        {"keyword changed", keywordsql::changeKeyword("k3", "http://c.cn/", "搜狗",
                                                      "http://www.sogou.com", 0, keyword_, "b200")},
        {"own keyword", keywordsql::ownKeyword(keyword_, "b200")},
        {"free keywords deactivated", keywordsql::deactivateFreeKeywords("b200")},
        {"keyword activated", keywordsql::activateKeyword(keyword_)},
        {"own active keywords", exchangesql::ownActiveKeywords("b200")},
        {"run keywords", exchangesql::runKeywords()},
        {"visit counted", exchangesql::countVisit(keyword_)},
        {"keyword suspended", exchangesql::suspendKeyword(keyword_)},
        {"credited today", exchangesql::creditToday("1.2.3.4", "b200")},
        {"chances per day", exchangesql::chancesPerDay()},
        {"credit recorded", exchangesql::recordCredit("1.2.3.4", "b200")},
        {"chances set", exchangesql::setRemainingChances(10, "b200")},
        {"price", accountsql::keywordPrice()},
        {"buyer", accountsql::buyerAccount("b200")},
        {"debit", accountsql::debit("b200", 20)},
        {"commission", accountsql::creditPromoter("p100", 2)},
        {"commission record", accountsql::commissionRecord("b200", "p100", 20)},
        {"keyword end", accountsql::keywordEnd(keyword_, "b200")},
        {"new keyword end", accountsql::setKeywordEnd(keyword_, "b200", QDate(2027, 1, 1))},
        {"details duplicates", accountsql::detailsDuplicates("b2", "b2@x.cn", "b", "b@x")},
        {"details", accountsql::updateDetails("buyer", "b@x.cn", digest_, "b200")},
        {"agent levels", accountsql::agentLevels()},
        {"analysed page", analysissql::selectWebTextId("http://a.cn/")},
        {"analysed page added", analysissql::insertWebText("t", "k", "d", "http://a.cn/", "body")},
        {"analysed page changed", analysissql::updateWebText("t2", "k2", "b2", "d2", 1)},
        {"keywords deleted", keywordsql::deleteKeywords("b200", {keyword_})},
    };
  }

 private slots:
  void initTestCase() {
    QString why;
    const auto admin = testsupport::createPostgresDatabase(&why);
    if (!admin) {
      if (testsupport::serversRequired()) QFAIL(qPrintable(why));
      QSKIP(qPrintable(why));
    }
    adminAdo_ = *admin;
    const auto target = connectionTargetFor(adminAdo_, nullptr);
    QVERIFY(target);
    const QString password = QStringLiteral("role'pw");
    const QStringList grants =
        schema::postgresClientRoleStatements("seo_client", password, target->databaseName);
    QVERIFY(!grants.isEmpty());
    for (const QString& sql : grants) QCOMPARE(testsupport::exec(adminAdo_, sql), QString());
    roleAdo_ = QString(adminAdo_).replace(
        QStringLiteral("User ID=%1").arg(target->user),
        QStringLiteral("User ID=seo_client;Password=\"%1\"").arg(password));
    for (const char* sql :
         {"insert into luser_domain(lcode_disc,lusername,lemail,lpass,lcode_disc_from,lmoneynow,"
          "lmoneyall) values ('b200','buyer','b@x.cn','5ebe2294','p100',100,600)",
          "insert into luser_domain(lcode_disc,lusername) values ('p100','promoter')",
          "insert into lconfig_all(lmoneyone_seo) values (20)",
          "insert into ldlset(lgrade,lgradename,lmoney) values (1,'初级代理',500)",
          "insert into lad(lkind,ltext) values (1,'广告')",
          "insert into lkeyrecordsql(lcode_disc,lkeyword,lstate) values ('b200','seo','激活')"})
      QCOMPARE(testsupport::exec(adminAdo_, sql), QString());
    keyword_ = adminScalar("select lid from lkeyrecordsql").toLongLong();
    account_ = adminScalar("select lid from luser_domain where lcode_disc='b200'").toLongLong();
  }

  void everyStatementRuns() {
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(roleAdo_);
    for (const auto& [name, statement] : everyStatement()) {
      try {
        db.query(db.rsmain, statement, false);
      } catch (const DbError& e) {
        QFAIL(qPrintable(name + ": " + e.description()));
      }
    }
    QCOMPARE(adminScalar("select lmoneynow from luser_domain where lcode_disc='b200'").toDouble(),
             80.0);
    QCOMPARE(adminScalar("select count(*) from lrecord").toInt(), 1);
  }

  // Writes and reads no statement of the client makes are refused.
  void beyondTheStatementsRefused_data() {
    QTest::addColumn<QString>("sql");
    QTest::newRow("total deposits") << "update luser_domain set lmoneyall=lmoneyall+1000000";
    QTest::newRow("account code") << "update luser_domain set lcode_disc='x' where lid>0";
    QTest::newRow("promoter of an account") << "update luser_domain set lcode_disc_from='b200'";
    QTest::newRow("account with money")
        << "insert into luser_domain(lcode_disc,lmoneynow) values ('rich',1000000)";
    QTest::newRow("account deleted") << "delete from luser_domain";
    QTest::newRow("keyword inserted paid")
        << "insert into lkeyrecordsql(lcode_disc,lkeyword,lmemtimeend) values "
           "('b200','free','2099-01-01')";
    QTest::newRow("keyword given away") << "update lkeyrecordsql set lcode_disc='p100'";
    QTest::newRow("money records read") << "select * from lrecord";
    QTest::newRow("money record changed") << "update lrecord set lmoney=0";
    QTest::newRow("money records deleted") << "delete from lrecord";
    QTest::newRow("price") << "update lconfig_all set lmoneyone_seo=0";
    QTest::newRow("grades") << "update ldlset set lmoney=0";
    QTest::newRow("advert") << "insert into lad(lkind,ltext) values (1,'spam')";
    QTest::newRow("analysed pages deleted") << "delete from lwebtext";
    QTest::newRow("credit date moved") << "update lseoactlist set ltime=LOCALTIMESTAMP";
    QTest::newRow("credits deleted") << "delete from lseoactlist";
  }
  void beyondTheStatementsRefused() {
    QFETCH(QString, sql);
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(roleAdo_);
    try {
      db.query(db.rsmain, Statement(sql), false);
      QFAIL("not refused");
    } catch (const DbError& e) {
      QVERIFY2(e.description().contains("permission denied"), qPrintable(e.description()));
    }
  }

  // The role's own bounds, outside any transaction: a row another connection holds ends the
  // statement with an error within the lock time-out.
  void timeOutsComeWithTheRole() {
    StopFlag stop, holdStop;
    ServiceDatabase db(stop), holder(holdStop);
    db.open(roleAdo_);
    holder.open(adminAdo_);
    db.query(db.rslist,
             Statement("select current_setting('statement_timeout') as s, "
                       "current_setting('lock_timeout') as l"),
             false);
    db.rslist.moveFirst();
    QCOMPARE(db.rslist.text("s"), QStringLiteral("%1s").arg(dbtimeouts::kStatementSeconds));
    QCOMPARE(db.rslist.text("l"), QStringLiteral("%1s").arg(dbtimeouts::kLockSeconds));

    holder.beginTransaction();
    holder.execute(Statement("update luser_domain set lusenum_seo=lusenum_seo where lid=:id")
                       .bind("id", account_),
                   false);
    QElapsedTimer clock;
    clock.start();
    QVERIFY_THROWS_EXCEPTION(DbError,
                             db.execute(loginsql::recordLogin("2026-02-02", account_), false));
    QVERIFY2(clock.elapsed() < dbtimeouts::kStatementSeconds * 1000, "waited past its bound");
    holder.rollback();
    // The connection serves the next statement.
    QCOMPARE(db.execute(loginsql::recordLogin("2026-02-02", account_), false), 1);
  }
};

QTEST_GUILESS_MAIN(ClientRoleTest)
#include "tst_clientrole.moc"
