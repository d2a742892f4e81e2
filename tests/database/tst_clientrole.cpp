/*
 * Checks the limited PostgreSQL role that clients receive: it can run each of the client's
 * statements, it is refused writes and reads outside them, and it carries its own time-outs.
 * initTestCase builds two connection strings, one for the admin and one for the role. In guarded
 * runs both come from createClientDatabase; otherwise the role is granted through
 * postgresClientRoleStatements and its string is derived from the admin's. seed then fills rows as
 * admin and keeps the keyword and account ids that later statements bind, so every test depends on
 * initTestCase having run first.
 */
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

// Registers Statement with Qt's meta-type system so it can be held in a QVariant, which the pair
// lists and test data need.
Q_DECLARE_METATYPE(Statement)

// The limited role the stand-in hands to clients on PostgreSQL: every statement of the client
// runs under it, writes beyond them are refused, and it carries its own time-outs. In the guarded
// runs (SEO_PG_GUARDED=1) every statement runs as its function call with the session the sign-in
// opened, and the purchase is one call.
class ClientRoleTest : public QObject {
  Q_OBJECT

  QString adminAdo_;
  // Connection string for the limited role; every statement under test goes through it, while
  // checks of the results go through adminAdo_.
  QString roleAdo_;
  // Filled by seed; zero until then, so everyStatement must only be built after seeding.
  qint64 keyword_ = 0;
  qint64 account_ = 0;
  // Same value seed stores as the buyer's lpass, so the sign-in lookup finds exactly one row.
  const QString digest_ = QStringLiteral("5ebe2294");

  // Runs sql as admin and returns the first value, for checks the role itself may not read.
  QVariant adminScalar(const QString& sql) { return testsupport::scalar(adminAdo_, sql); }

  // Only guarded runs need this: statements there are function calls that carry the session this
  // lookup opens.
  void signIn(ServiceDatabase& db) {
    // Account kind 0 with the seeded name and digest; one row and an open session are both
    // required.
    db.query(db.rslist, loginsql::findAccount(0, QStringLiteral("buyer"), digest_), false);
    QCOMPARE(db.rslist.recordCount(), 1);
    QVERIFY(db.hasSession());
  }

  // Every statement of the client, with values that reach the seeded rows, in an order in which
  // each finds what it needs.
  QList<QPair<QString, Statement>> everyStatement() const {
    // Shared by recordLogin and the rank statements; its value only has to be a valid date.
    const QString date = QStringLiteral("2026-01-01");
    QList<QPair<QString, Statement>> out{
        {QStringLiteral("login"), loginsql::findAccount(0, QStringLiteral("buyer"), digest_)},
        {QStringLiteral("grade"), loginsql::gradeFor(100)},
        {QStringLiteral("login recorded"), loginsql::recordLogin(date, account_)},
        {QStringLiteral("code confirmed"),
         loginsql::confirmCode(QStringLiteral("b200"), account_, digest_)},
        {QStringLiteral("sign-up duplicates"),
         signupsql::duplicates(QStringLiteral("newuser"), QStringLiteral("n@x.cn"))},
        {QStringLiteral("sign-up code"), signupsql::accountByCode(QStringLiteral("n300"))},
        {QStringLiteral("sign-up"),
         signupsql::insertAccount(QStringLiteral("n300"), QStringLiteral("newuser"), digest_,
                                  QStringLiteral("n@x.cn"), QStringLiteral("b200"))},
        {QStringLiteral("configuration"), configsql::selectServiceConfig()},
        {QStringLiteral("adverts"), advertsql::selectAdverts()},
        {QStringLiteral("keyword list"), keywordsql::listKeywords(QStringLiteral("b200"))},
        {QStringLiteral("rank keywords"), keywordsql::rankKeywords(QStringLiteral("b200"))},
        {QStringLiteral("rank same page"), keywordsql::rankSamePage(date, keyword_)},
        {QStringLiteral("rank suspend"), keywordsql::rankSuspend(date, keyword_)},
        {QStringLiteral("rank moved"), keywordsql::rankMoved(2, date, keyword_)},
        {QStringLiteral("keyword added"),
         keywordsql::insertKeyword(QStringLiteral("b200"), QStringLiteral("k2"),
                                   QStringLiteral("http://b.cn/"), QStringLiteral("百度"),
                                   QStringLiteral("http://www.baidu.com"), 0)},
        {QStringLiteral("keyword changed"),
         keywordsql::changeKeyword(QStringLiteral("k3"), QStringLiteral("http://c.cn/"),
                                   QStringLiteral("搜狗"), QStringLiteral("http://www.sogou.com"),
                                   0, keyword_, QStringLiteral("b200"))},
        {QStringLiteral("own keyword"), keywordsql::ownKeyword(keyword_, QStringLiteral("b200"))},
        {QStringLiteral("free keywords deactivated"),
         keywordsql::deactivateFreeKeywords(QStringLiteral("b200"))},
        {QStringLiteral("keyword activated"), keywordsql::activateKeyword(keyword_)},
        {QStringLiteral("own active keywords"),
         exchangesql::ownActiveKeywords(QStringLiteral("b200"))},
        {QStringLiteral("run keywords"), exchangesql::runKeywords()},
        {QStringLiteral("visit counted"), exchangesql::countVisit(keyword_)},
        {QStringLiteral("keyword suspended"), exchangesql::suspendKeyword(keyword_, 1)},
        {QStringLiteral("credited today"),
         exchangesql::creditToday(QStringLiteral("1.2.3.4"), QStringLiteral("b200"))},
        {QStringLiteral("chances per day"), exchangesql::chancesPerDay()},
        {QStringLiteral("credit recorded"),
         exchangesql::recordCredit(QStringLiteral("1.2.3.4"), QStringLiteral("b200"))},
        {QStringLiteral("chances set"),
         exchangesql::setRemainingChances(10, QStringLiteral("b200"))},
        {QStringLiteral("price"), accountsql::keywordPrice()},
        {QStringLiteral("buyer"), accountsql::buyerAccount(QStringLiteral("b200"))},
    };
    // The purchase follows the price and buyer reads, so it charges the seeded balance before
    // later statements change the account or delete its keyword.
    out += moneyStatements();
    out += QList<QPair<QString, Statement>>{
        {QStringLiteral("details duplicates"),
         accountsql::detailsDuplicates(QStringLiteral("b2"), QStringLiteral("b2@x.cn"),
                                       QStringLiteral("b"), QStringLiteral("b@x"))},
        {QStringLiteral("details"),
         accountsql::updateDetails(QStringLiteral("buyer"), QStringLiteral("b@x.cn"), digest_,
                                   QStringLiteral("b200"))},
        {QStringLiteral("agent levels"), accountsql::agentLevels()},
        {QStringLiteral("analysed page"),
         analysissql::selectWebTextId(QStringLiteral("http://a.cn/"))},
        {QStringLiteral("analysed page added"),
         analysissql::insertWebText(QStringLiteral("t"), QStringLiteral("k"), QStringLiteral("d"),
                                    QStringLiteral("http://a.cn/"), QStringLiteral("body"))},
        {QStringLiteral("analysed page changed"),
         analysissql::updateWebText(QStringLiteral("t2"), QStringLiteral("k2"),
                                    QStringLiteral("b2"), QStringLiteral("d2"), 1)},
        {QStringLiteral("keywords deleted"),
         keywordsql::deleteKeywords(QStringLiteral("b200"), {keyword_})},
    };
    // The keyword deletion stays last because earlier statements bind keyword_ and need the row to
    // exist.
    return out;
  }

  // The purchase's money statements; in the guarded deployment the one call that does them.
  QList<QPair<QString, Statement>> moneyStatements() const {
    // One transaction id is passed both to the purchase and to transactionStored, so the lookup
    // finds the row the purchase wrote.
    const QString txid = QStringLiteral("6f1c2e7a-0b0d-4a57-9d3e-2f5b8c1d4e90");
    // In the guarded deployment the server does the whole purchase in one call. In the open one
    // the client sends the debit, commission and record separately. Either way the balance goes
    // from 100 to 80, which everyStatementRuns checks.
    if (testsupport::guardedRun())
      return {{QStringLiteral("purchase"),
               accountsql::guardedPurchase(QStringLiteral("b200"), keyword_, 1, txid)},
              {QStringLiteral("purchase stored"), accountsql::transactionStored(txid)},
              {QStringLiteral("keyword end"),
               accountsql::keywordEnd(keyword_, QStringLiteral("b200"))}};
    return {
        {QStringLiteral("debit"), accountsql::debit(QStringLiteral("b200"), 20)},
        {QStringLiteral("commission"), accountsql::creditPromoter(QStringLiteral("p100"), 2)},
        {QStringLiteral("commission record"),
         accountsql::commissionRecord(QStringLiteral("b200"), QStringLiteral("p100"), 20, txid)},
        {QStringLiteral("purchase stored"), accountsql::transactionStored(txid)},
        {QStringLiteral("keyword end"), accountsql::keywordEnd(keyword_, QStringLiteral("b200"))},
        {QStringLiteral("new keyword end"),
         accountsql::setKeywordEnd(keyword_, QStringLiteral("b200"), QDate(2027, 1, 1))},
    };
  }

  // Seeds the buyer b200 (balance 100, promoter p100), the promoter, a price of 20, one grade, one
  // advert and one active keyword. Each insert must return an empty error text.
  void seed() {
    for (const char* sql :
         {"insert into luser_domain(lcode_disc,lusername,lemail,lpass,lcode_disc_from,lmoneynow,"
          "lmoneyall) values ('b200','buyer','b@x.cn','5ebe2294','p100',100,600)",
          "insert into luser_domain(lcode_disc,lusername) values ('p100','promoter')",
          "insert into lconfig_all(lmoneyone_seo) values (20)",
          "insert into ldlset(lgrade,lgradename,lmoney) values (1,'初级代理',500)",
          "insert into lad(lkind,ltext) values (1,'广告')",
          "insert into lkeyrecordsql(lcode_disc,lkeyword,lstate) values ('b200','seo','激活')"})
      QCOMPARE(testsupport::exec(adminAdo_, QString::fromUtf8(sql)), QString());
    // Only one keyword row exists at this point, so the unfiltered select yields its id.
    keyword_ = adminScalar(QStringLiteral("select lid from lkeyrecordsql")).toLongLong();
    account_ = adminScalar(QStringLiteral("select lid from luser_domain where lcode_disc='b200'"))
                   .toLongLong();
  }

 private slots:
  // When no server can be reached the suite fails if servers are required and is skipped
  // otherwise.
  void initTestCase() {
    QString why;
    if (testsupport::guardedRun()) {
      // true asks for the guarded deployment, which comes with its own admin and client strings;
      // no grants are run here.
      const auto created = testsupport::createClientDatabase(true, &why);
      if (!created) {
        if (testsupport::serversRequired()) QFAIL(qPrintable(why));
        QSKIP(qPrintable(why));
      }
      adminAdo_ = created->admin;
      roleAdo_ = created->client;
      seed();
      return;
    }
    const auto admin = testsupport::createPostgresDatabase(&why);
    if (!admin) {
      if (testsupport::serversRequired()) QFAIL(qPrintable(why));
      QSKIP(qPrintable(why));
    }
    adminAdo_ = *admin;
    // Parses the admin string for the user and database name that the grants and the string
    // replacement below need.
    const auto target = connectionTargetFor(adminAdo_, nullptr);
    QVERIFY(target);
    // The single quote in the password means the grants must quote it correctly, or the role
    // cannot sign in with it.
    const QString password = QStringLiteral("role'pw");
    const QStringList grants = database::schema::postgresClientRoleStatements(
        QStringLiteral("seo_client"), password, target->databaseName);
    QVERIFY(!grants.isEmpty());
    for (const QString& sql : grants) QCOMPARE(testsupport::exec(adminAdo_, sql), QString());
    // Swaps the admin's user for the role and its password, which is wrapped in double quotes. If
    // the admin string spells the user differently, nothing is replaced and the role string keeps
    // the admin's credentials.
    roleAdo_ = QString(adminAdo_).replace(
        QStringLiteral("User ID=%1").arg(target->user),
        QStringLiteral("User ID=seo_client;Password=\"%1\"").arg(password));
    seed();
  }

  void everyStatementRuns() {
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(roleAdo_);
    // The database must detect the deployment kind from the connection, since that decides whether
    // statements become function calls.
    QCOMPARE(db.guarded(), testsupport::guardedRun());
    // Runs in list order and stops at the first refusal, naming the statement that failed.
    for (const auto& [name, statement] : everyStatement()) {
      try {
        testsupport::runStatement(db, statement, false);
      } catch (const DbError& e) {
        QFAIL(qPrintable(name + QStringLiteral(": ") + e.description()));
      }
      // Login is first in the list because, in guarded runs, it opens the session every later call
      // carries.
      if (name == QLatin1String("login")) {
        QCOMPARE(db.rsmain.recordCount(), 1);
        QCOMPARE(db.hasSession(), testsupport::guardedRun());
      }
    }
    // Seeded balance 100 minus the price of 20 for one purchase gives 80.
    QCOMPARE(
        adminScalar(QStringLiteral("select lmoneynow from luser_domain where lcode_disc='b200'"))
            .toDouble(),
        80.0);
    // The purchase leaves exactly one money record, whether the server or the separate statements
    // wrote it.
    QCOMPARE(adminScalar(QStringLiteral("select count(*) from lrecord")).toInt(), 1);
  }

  // Writes and reads no statement of the client makes are refused.
  void beyondTheStatementsRefused_data() {
    // Each row is one statement that no statement of the client sends.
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
    // Sent as it stands with the role's credentials, as psql would.
    const QString error = testsupport::exec(testsupport::asPsql(roleAdo_), sql);
    // Passes only on a permission error; a statement that succeeds returns an empty text and fails
    // here, as does an error of any other kind.
    QVERIFY2(error.contains(QStringLiteral("permission denied")), qPrintable(error));
  }

  // The role's own bounds, outside any transaction: a row another connection holds ends the
  // statement with an error within the lock time-out.
  void timeOutsComeWithTheRole() {
    // The holder connects as admin, so the row lock it takes is not bounded by the role's
    // settings.
    StopFlag stop, holdStop;
    ServiceDatabase db(stop), holder(holdStop);
    db.open(roleAdo_);
    holder.open(adminAdo_);
    // The role's settings as the server reports them in seconds; a bound of 5 would read as "5s".
    QCOMPARE(testsupport::scalar(testsupport::asPsql(roleAdo_),
                                 QStringLiteral("select current_setting("
                                                "'idle_in_transaction_session_timeout')"))
                 .toString(),
             QStringLiteral("%1s").arg(database::timeouts::kIdleInTransactionSeconds));
    QCOMPARE(testsupport::scalar(testsupport::asPsql(roleAdo_),
                                 QStringLiteral("select current_setting('statement_timeout')"))
                 .toString(),
             QStringLiteral("%1s").arg(database::timeouts::kStatementSeconds));
    QCOMPARE(testsupport::scalar(testsupport::asPsql(roleAdo_),
                                 QStringLiteral("select current_setting('lock_timeout')"))
                 .toString(),
             QStringLiteral("%1s").arg(database::timeouts::kLockSeconds));
    // In guarded runs recordLogin is a function call and needs a session.
    if (testsupport::guardedRun()) signIn(db);

    // A no-op update inside an open transaction holds the account row's lock until the rollback
    // below.
    holder.beginTransaction();
    holder.execute(
        Statement(QStringLiteral("update luser_domain set lusenum_seo=lusenum_seo where lid=:id"))
            .bind(QStringLiteral("id"), account_),
        false);
    QElapsedTimer clock;
    clock.start();
    // recordLogin writes the same row, so it waits on the lock and must end with a DbError.
    QVERIFY_THROWS_EXCEPTION(
        DbError, db.execute(loginsql::recordLogin(QStringLiteral("2026-02-02"), account_), false));
    // Ending before the statement bound shows that the lock time-out, not the statement time-out,
    // ended the wait.
    QVERIFY2(clock.elapsed() < database::timeouts::kStatementSeconds * 1000,
             "waited past its bound");
    // Releasing the lock lets the retry below update its one row, showing the refused statement
    // did not spoil the connection.
    holder.rollback();
    // The connection serves the next statement.
    QCOMPARE(db.execute(loginsql::recordLogin(QStringLiteral("2026-02-02"), account_), false), 1);
  }
};

// Runs the suite without a GUI application object.
QTEST_GUILESS_MAIN(ClientRoleTest)
#include "tst_clientrole.moc"
