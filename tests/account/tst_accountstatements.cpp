#include <QTemporaryDir>
#include <QtTest>

#include "account/AccountStatements.h"
#include "database/ServiceDatabase.h"
#include "tests/support/RunAccess.h"
#include "tests/support/TestDatabases.h"

using namespace accountsql;

Q_DECLARE_METATYPE(Statement)

namespace {

const QString kTxid = QStringLiteral("6f1c2e7a-0b0d-4a57-9d3e-2f5b8c1d4e90");

// Each statement of the account tools with sample values.
QList<std::tuple<const char*, QString, Statement>> table() {
  return {
      {"keyword price", QStringLiteral("select lmoneyone_seo FROM lconfig_all"), keywordPrice()},
      {"buyer's balance and promoter",
       QStringLiteral("select lmoneynow,lcode_disc_from FROM luser_domain where lcode_disc='b200'"),
       buyerAccount(QStringLiteral("b200"))},
      // Written relative to the stored balance and only while it covers the total.
      {"debit",
       QStringLiteral("update luser_domain set lmoneynow=lmoneynow-60 where lcode_disc='b200' and "
                      "lmoneynow>=60"),
       debit(QStringLiteral("b200"), 60)},
      {"promoter credit",
       QStringLiteral(
           "update luser_domain set lmoneyfrom=lmoneyfrom +6,lmoneyfromall=lmoneyfromall +6  where "
           "lcode_disc='p100'"),
       creditPromoter(QStringLiteral("p100"), 6)},
      // Documented: "insert into lrecord(lkind,lfrom,lto,ltext,lmoney) values ('关键词提成',
      // 'b200','p100','关键词购买提成','12.5')". The record carries the purchase's identifier.
      {"commission record",
       QStringLiteral(
           "insert into lrecord(lkind,lfrom,lto,ltext,lmoney,ltxid) values ('关键词提成','b200',"
           "'p100','关键词购买提成','12.5','6f1c2e7a-0b0d-4a57-9d3e-2f5b8c1d4e90')"),
       commissionRecord(QStringLiteral("b200"), QStringLiteral("p100"), 12.5, kTxid)},
      // Not documented: a purchase without a commission records itself, for its identifier.
      {"purchase record",
       QStringLiteral(
           "insert into lrecord(lkind,lfrom,lto,ltext,lmoney,ltxid) values ('关键词购买','b200',"
           "'','关键词购买','5','0c9d8e7f-6a5b-4c3d-8e1f-a2b3c4d5e6f7')"),
       purchaseRecord(QStringLiteral("b200"), 5,
                      QStringLiteral("0c9d8e7f-6a5b-4c3d-8e1f-a2b3c4d5e6f7"))},
      // Not documented: whether a purchase whose commit went unanswered was stored.
      {"transaction stored",
       QStringLiteral(
           "select ltxid from lrecord where ltxid='6f1c2e7a-0b0d-4a57-9d3e-2f5b8c1d4e90'"),
       transactionStored(kTxid)},
      // Documented: "select lmemtimeend from lkeyrecordsql where lid=7". The row stays locked
      // until the purchase ends, and only the buyer's own keyword is found.
      {"keyword end",
       QStringLiteral(
           "select lmemtimeend from lkeyrecordsql with (updlock,rowlock) where lid=7 and "
           "lcode_disc='b200'"),
       keywordEnd(7, QStringLiteral("b200"))},
      // Documented: "update lkeyrecordsql set lmemtimeend='2024-10-13' where lid=7".
      {"new keyword end",
       QStringLiteral(
           "update lkeyrecordsql set lmemtimeend='2024-10-13' where lid=7 and lcode_disc='b200'"),
       setKeywordEnd(7, QStringLiteral("b200"), QDate(2024, 10, 13))},
      {"details duplicates, nothing changed",
       QStringLiteral("select lid,lemail,lusername from luser_domain where 1=2"),
       detailsDuplicates(QStringLiteral("buyer"), QStringLiteral("b@x.cn"), QStringLiteral("buyer"),
                         QStringLiteral("b@x.cn"))},
      {"details duplicates, both changed",
       QStringLiteral(
           "select lid,lemail,lusername from luser_domain where 1=2 or lemail='n@x.cn' or "
           "lusername='o''neil'"),
       detailsDuplicates(QStringLiteral("o'neil"), QStringLiteral("n@x.cn"),
                         QStringLiteral("buyer"), QStringLiteral("b@x.cn"))},
      {"details update",
       QStringLiteral(
           "update luser_domain set lusername='buyer',lemail='b@x.cn',lpass='5ebe2294' where "
           "lcode_disc='b200'"),
       updateDetails(QStringLiteral("buyer"), QStringLiteral("b@x.cn"), QStringLiteral("5ebe2294"),
                     QStringLiteral("b200"))},
      {"agent levels", QStringLiteral("select * from ldlset  where lgrade>0 order by lgrade"),
       agentLevels()},
  };
}

// The open deployment's money statements: the guarded service has no function for them (its
// purchase is one call of its own).
const QStringList kMoneyStatements = {
    QStringLiteral("debit"), QStringLiteral("promoter credit"), QStringLiteral("commission record"),
    QStringLiteral("purchase record"), QStringLiteral("new keyword end")};

}  // namespace

class AccountStatementsTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

 private slots:
  void statementTable_data() {
    QTest::addColumn<QString>("documented");
    QTest::addColumn<Statement>("statement");
    for (const auto& [name, documented, statement] : table())
      QTest::newRow(name) << documented << statement;
  }
  void statementTable() {
    QFETCH(QString, documented);
    QFETCH(Statement, statement);
    QCOMPARE(statement.renderLiteral(Dialect::SqlServer), documented);
  }

  void runsOn_data() {
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
  }
  // Every statement runs, in table order, on a database with the accounts in place; in the
  // guarded deployment, signed in as the buyer, the money statements are refused and no money
  // moves.
  void runsOn() {
    QFETCH(QString, backend);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    for (const char* sql :
         {"insert into luser_domain(lcode_disc,lusername,lemail,lmoneynow) values "
          "('b200','buyer','b@x.cn',100)",
          "insert into luser_domain(lcode_disc,lusername) values ('p100','promoter')",
          "insert into lconfig_all(lmoneyone_seo) values (20)",
          "insert into lkeyrecordsql(lcode_disc,lkeyword) values ('b200','seo')"})
      QCOMPARE(testsupport::exec(ado, QString::fromUtf8(sql)), QString());
    StopFlag stop;
    ServiceDatabase db(stop);
    testsupport::RunAccess access(db);
    access.open(ado);
    QVERIFY(access.signIn(QStringLiteral("b200")));
    for (const auto& [name, documented, statement] : table()) {
      const bool refused = db.guarded() && kMoneyStatements.contains(QLatin1String(name));
      try {
        testsupport::runStatement(db, statement, false);
        if (refused) QFAIL(qPrintable(QString::fromUtf8(name) + QStringLiteral(": not refused")));
      } catch (const DbError& e) {
        if (!refused)
          QFAIL(qPrintable(QString::fromUtf8(name) + QStringLiteral(": ") + e.description()));
        QCOMPARE(e.description(), QStringLiteral("此操作在受保护的服务中不可用"));
      }
    }
    ServiceDatabase& rows = access.rows();
    rows.query(
        rows.rsmain,
        Statement(QStringLiteral("select lmoneynow,lmoneyfrom from luser_domain order by lid")),
        false);
    rows.rsmain.moveFirst();
    QCOMPARE(rows.rsmain.value(QStringLiteral("lmoneynow")).toDouble(),
             db.guarded() ? 100.0 : 40.0);
    rows.rsmain.moveNext();
    QCOMPARE(rows.rsmain.value(QStringLiteral("lmoneyfrom")).toDouble(), db.guarded() ? 0.0 : 6.0);
  }
};

QTEST_GUILESS_MAIN(AccountStatementsTest)
#include "tst_accountstatements.moc"
