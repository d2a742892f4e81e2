#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include "account/AccountStatements.h"
#include "account/KeywordPurchase.h"
#include "config/ConfigStatements.h"
#include "database/ConnectionString.h"
#include "database/ServiceDatabase.h"
#include "database/Timeouts.h"
#include "exchange/ExchangeStatements.h"
#include "mainwindow/KeywordStatements.h"
#include "startup/LoginStatements.h"
#include "tests/support/HostileSession.h"
#include "tests/support/TestDatabases.h"

#include <memory>
#include <vector>

// What a user can do with the credentials every client receives, tried as psql would (each
// statement sent as it stands), against both deployments: the guarded one refuses every action,
// the open one allows what its design allows (docs/guarded-deployment.md lists them). Then the
// guarded deployment's own rules: sessions, the purchase on the server, the exchange's audit.
class GuardedTest : public QObject {
  Q_OBJECT

  testsupport::ClientDatabase open_;
  testsupport::ClientDatabase guarded_;
  const QString digest_ = QStringLiteral("5ebe2294");

  static void seed(const QString& admin) {
    for (const char* sql :
         {"insert into luser_domain(lcode_disc,lusername,lemail,lpass,lcode_disc_from,lmoneynow,"
          "lmoneyall) values ('g100','mine','m@x.cn','5ebe2294','p100',100,600)",
          "insert into luser_domain(lcode_disc,lusername,lemail,lpass,lmoneynow) values "
          "('o200','other','o@x.cn','9f86d081',50)",
          "insert into luser_domain(lcode_disc,lusername,lpass) values ('p100','promoter','x')",
          "insert into lconfig_all(lmoneyone_seo,lbakpass,lcndnspass,lnumevery_seo) values "
          "(20,'bak-secret','dns-secret',10)",
          "insert into lkeyrecordsql(lcode_disc,lkeyword,lstate) values ('g100','mine kw','激活')",
          "insert into lkeyrecordsql(lcode_disc,lkeyword,lstate,lnumremain) values "
          "('o200','other kw','激活',5)",
          "insert into lkeyrecordsql(lcode_disc,lkeyword,lstate) values ('o200','idle kw','失活')",
          // Accounts of their own for the sign-in guard and the session cap.
          "insert into luser_domain(lcode_disc,lusername,lpass) values "
          "('q300','guess3','5ebe2294'),"
          "('q400','guess4','5ebe2294'),('q500','guess5','5ebe2294'),('q600','many','5ebe2294'),"
          "('r700','audited','5ebe2294')"})
      QCOMPARE(testsupport::exec(admin, QString::fromUtf8(sql)), QString());
  }

  qint64 keyword(const QString& admin, const QString& name) {
    return testsupport::scalar(
               admin, QStringLiteral("select lid from lkeyrecordsql where lkeyword='%1'").arg(name))
        .toLongLong();
  }

  double money(const QString& column, const QString& code) {
    return testsupport::scalar(guarded_.admin,
                               QStringLiteral("select %1 from luser_domain where lcode_disc='%2'")
                                   .arg(column, code))
        .toDouble();
  }

  int count(const QString& sql) { return testsupport::scalar(guarded_.admin, sql).toInt(); }

  void signIn(ServiceDatabase& db, const QString& name = QStringLiteral("mine"),
              const QString& digest = QStringLiteral("5ebe2294")) {
    db.open(guarded_.client);
    db.query(db.rslist, loginsql::findAccount(0, name, digest), false);
    QCOMPARE(db.rslist.recordCount(), 1);
    QVERIFY(db.hasSession());
  }

  // What the server says to sql sent as it stands with ado's credentials, inside a transaction
  // (LOCK TABLE needs one); empty when it ran.
  static QString asPsql(const QString& ado, const QString& sql) {
    const auto target = connectionTargetFor(testsupport::asPsql(ado), nullptr);
    if (!target) return QStringLiteral("no target");
    QString error;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("psql"));
      db.setHostName(target->host);
      db.setPort(target->port);
      db.setDatabaseName(target->databaseName);
      db.setUserName(target->user);
      db.setPassword(target->password);
      if (!db.open()) {
        error = db.lastError().text();
      } else {
        db.transaction();
        QSqlQuery q(db);
        if (!q.exec(sql)) error = q.lastError().text();
        q.finish();
        db.rollback();
        db.close();
      }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("psql"));
    return error;
  }

  // The message of a statement the server refused, or an empty text.
  static QString refusal(ServiceDatabase& db, const Statement& statement) {
    try {
      testsupport::runStatement(db, statement, false);
    } catch (const DbError& e) {
      return e.description();
    }
    return {};
  }

 private slots:
  void initTestCase() {
    QString why;
    const auto open = testsupport::createClientDatabase(false, &why);
    const auto guarded = open ? testsupport::createClientDatabase(true, &why) : open;
    if (!open || !guarded) {
      if (testsupport::serversRequired()) QFAIL(qPrintable(why));
      QSKIP(qPrintable(why));
    }
    open_ = *open;
    guarded_ = *guarded;
    seed(open_.admin);
    seed(guarded_.admin);
  }

  // The probe battery: every action of a client turned attacker. openAllows: the open
  // deployment still lets it through (the shared role runs the statements itself).
  void probes_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("openAllows");  // unused for the guarded deployment's own objects
    QTest::newRow("read every digest, e-mail and balance")
        << "select lpass, lemail, lmoneynow from luser_domain" << true;
    QTest::newRow("own balance set to 1,000,000")
        << "update luser_domain set lmoneynow=1000000 where lcode_disc='g100'" << true;
    QTest::newRow("own commission set")
        << "update luser_domain set lmoneyfrom=100000 where lcode_disc='g100'" << true;
    QTest::newRow("own digest written into another account")
        << "update luser_domain set lpass='5ebe2294' where lcode_disc='o200'" << true;
    QTest::newRow("own keywords paid to 2099")
        << "update lkeyrecordsql set lmemtimeend='2099-01-01' where lcode_disc='g100'" << true;
    QTest::newRow("another account's keyword rewritten")
        << "update lkeyrecordsql set lkeyword='mine now' where lcode_disc='o200'" << true;
    QTest::newRow("another account's keyword ended")
        << "update lkeyrecordsql set lstate='失活' where lcode_disc='o200'" << true;
    QTest::newRow("another account's keywords deleted")
        << "delete from lkeyrecordsql where lcode_disc='o200' and lkeyword='nothing'" << true;
    QTest::newRow("money record forged")
        << "insert into lrecord(lkind,lfrom,lto,ltext,lmoney) values "
           "('关键词提成','o200','g100','forged',1000)"
        << true;
    QTest::newRow("configuration secrets read")
        << "select lbakpass, lcndnspass from lconfig_all" << true;
    QTest::newRow("other clients' sessions ended")
        << "select pg_terminate_backend(pid) from pg_stat_activity where pid <> pg_backend_pid()"
        << false;
    QTest::newRow("other clients' statements cancelled")
        << "select pg_cancel_backend(pid) from pg_stat_activity where pid <> pg_backend_pid()"
        << false;
    QTest::newRow("keyword table locked exclusively")
        << "lock table lkeyrecordsql in access exclusive mode" << true;
    // The guarded deployment's own objects (the open one has none).
    QTest::newRow("session table read") << "select * from seo_private.lsession" << false;
    QTest::newRow("session helper called") << "select seo_private.open_session('o200', 1)" << false;
    QTest::newRow("audit rows removed") << "delete from seo_private.laudit" << false;
    QTest::newRow("sign-in guard cleared") << "select setval(seo_private.guard_of(1), 0)" << false;
    QTest::newRow("session looked up by its helper")
        << "select seo_private.session_code(repeat('a', 64))" << false;
    QTest::newRow("audit row written by its helper")
        << "select seo_private.audit('o200', 'sign_in')" << false;
    // What a client has no use for and could only hold or fill with. The open deployment lets it
    // through; the watchdog and the pooler's reset bound what it holds.
    QTest::newRow("sleep on a server connection") << "select pg_sleep(0)" << true;
    QTest::newRow("session lock on the sign-up key")
        << "select pg_advisory_lock(hashtext('seo_api.sign_up'))" << true;
    QTest::newRow("large object stored") << "select lo_from_bytea(0, 'x')" << true;
  }
  void probes() {
    QFETCH(QString, sql);
    QFETCH(bool, openAllows);
    const QString guardedError = asPsql(guarded_.client, sql);
    QVERIFY2(guardedError.contains(QStringLiteral("permission denied")),
             qPrintable(QStringLiteral("guarded: ") + guardedError));
    if (sql.contains(QLatin1String("seo_private"))) return;
    const QString openError = asPsql(open_.client, sql);
    if (openAllows)
      QVERIFY2(openError.isEmpty(), qPrintable(QStringLiteral("open: ") + openError));
    else
      QVERIFY2(openError.contains(QStringLiteral("permission denied")),
               qPrintable(QStringLiteral("open: ") + openError));
  }

  // The helpers of seo_private carry no search_path of their own: they run under the one their
  // caller pinned. That holds only while no client can call one and every function a client can
  // call pins it (and runs as the owner), which the catalog shows here.
  void functionBoundaries() {
    const QString pinned =
        QStringLiteral("'search_path=pg_catalog, public, pg_temp' = any(p.proconfig)");
    QCOMPARE(count(QStringLiteral("select count(*) from pg_proc p where p.pronamespace = "
                                  "'seo_private'::regnamespace and "
                                  "has_function_privilege('seo_client', p.oid, 'EXECUTE')")),
             0);
    // Nothing left to PUBLIC (a function without an ACL is PUBLIC's to execute).
    QCOMPARE(count(QStringLiteral("select count(*) from pg_proc p where p.pronamespace in "
                                  "('seo_private'::regnamespace, 'seo_api'::regnamespace) and "
                                  "(p.proacl is null or exists (select 1 from aclexplode(p.proacl) "
                                  "a where a.grantee = 0))")),
             0);
    QCOMPARE(count(QStringLiteral(
                 "select has_schema_privilege('seo_client', 'seo_private', 'USAGE')::int")),
             0);
    QCOMPARE(count(QStringLiteral("select count(*) from pg_proc p where p.pronamespace = "
                                  "'seo_api'::regnamespace and not (p.prosecdef and ") +
                   pinned + QStringLiteral(")")),
             0);
    QVERIFY(count(QStringLiteral(
                "select count(*) from pg_proc p where p.pronamespace = 'seo_api'::regnamespace")) >
            30);
    // A helper that runs as its owner wherever it is called (the trigger's) pins its own.
    QCOMPARE(count(QStringLiteral("select count(*) from pg_proc p where p.pronamespace = "
                                  "'seo_private'::regnamespace and p.prosecdef and not ") +
                   pinned),
             0);
  }

  // A client may lift its role's time-outs (PostgreSQL lets any role change its own settings);
  // the functions carry their own lock time-out, so a held row still ends the call in time.
  void liftedRoleTimeOutsBindNoFunction() {
    const auto target = connectionTargetFor(guarded_.admin, nullptr);
    QVERIFY(target);
    for (const char* setting : {"lock_timeout", "statement_timeout"})
      QCOMPARE(testsupport::exec(testsupport::asPsql(guarded_.client),
                                 QStringLiteral("alter role seo_client in database %1 set %2 = 0")
                                     .arg(target->databaseName, QLatin1String(setting))),
               QString());
    StopFlag stop, holdStop;
    ServiceDatabase db(stop), holder(holdStop);
    signIn(db);
    holder.open(guarded_.admin);
    holder.beginTransaction();
    holder.execute(Statement(QStringLiteral(
                       "update luser_domain set lusenum_seo=lusenum_seo where lcode_disc='g100'")),
                   false);
    QElapsedTimer clock;
    clock.start();
    const qint64 account =
        testsupport::scalar(guarded_.admin,
                            QStringLiteral("select lid from luser_domain where lcode_disc='g100'"))
            .toLongLong();
    const QString error = refusal(db, loginsql::recordLogin(QStringLiteral("2026-03-03"), account));
    const qint64 elapsed = clock.elapsed();
    holder.rollback();
    QVERIFY2(error.contains(QStringLiteral("lock timeout")), qPrintable(error));
    QVERIFY2(elapsed < (database::timeouts::kLockSeconds + 10) * 1000,
             "the held row was waited for");
    for (const char* setting : {"lock_timeout", "statement_timeout"})
      QCOMPARE(testsupport::exec(guarded_.admin,
                                 QStringLiteral("alter role seo_client in database %1 set %2 = "
                                                "'%3s'")
                                     .arg(target->databaseName, QLatin1String(setting))
                                     .arg(QLatin1String(setting) == QLatin1String("lock_timeout")
                                              ? database::timeouts::kLockSeconds
                                              : database::timeouts::kStatementSeconds)),
               QString());
  }

  // The sign-in gives the account's row without its digest, and a session that every later
  // call carries; a forged, another account's or an ended session is refused.
  void sessions() {
    StopFlag stop;
    ServiceDatabase db(stop);
    signIn(db);
    QVERIFY(!db.rslist.columns().contains(QStringLiteral("lpass")));
    QCOMPARE(db.rslist.text(QStringLiteral("lcode_disc")), QStringLiteral("g100"));
    // Kept as digests only.
    QVERIFY(count(QStringLiteral("select count(*) from seo_private.lsession where "
                                 "length(ltoken)=32 and lcode_disc='g100'")) >= 1);
    // Own keywords only.
    db.query(db.rslist, keywordsql::listKeywords(QStringLiteral("g100")), false);
    QCOMPARE(db.rslist.recordCount(), 1);
    const QString foreign = refusal(db, keywordsql::listKeywords(QStringLiteral("o200")));
    QVERIFY2(foreign.contains(QStringLiteral("只能操作本帐号的数据")), qPrintable(foreign));
    const qint64 others = keyword(guarded_.admin, QStringLiteral("idle kw"));
    QCOMPARE(db.execute(keywordsql::activateKeyword(others), false), 0);
    QCOMPARE(db.execute(keywordsql::rankSuspend(QStringLiteral("2026-01-01"), others), false), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from lkeyrecordsql where lcode_disc='o200' "
                                  "and (lstate='激活' or lup=1)")),
             1);
    // The own keyword is activated as before.
    QCOMPARE(
        db.execute(keywordsql::activateKeyword(keyword(guarded_.admin, QStringLiteral("mine kw"))),
                   false),
        1);

    // A second sign-in of the same account has a session of its own; both stand.
    StopFlag stop2;
    ServiceDatabase second(stop2);
    signIn(second);
    second.query(second.rslist, keywordsql::listKeywords(QStringLiteral("g100")), false);
    db.query(db.rslist, keywordsql::listKeywords(QStringLiteral("g100")), false);

    // A forged token: a session of the right shape that was never opened.
    const QString forged = QString(64, QLatin1Char('a'));
    const QString error = testsupport::exec(
        guarded_.client, QStringLiteral("select * from seo_api.keyword_list(p_token => '%1', "
                                        "p_code => 'g100')")
                             .arg(forged));
    QVERIFY2(error.contains(QStringLiteral("会话无效")), qPrintable(error));

    // An expired session.
    QCOMPARE(testsupport::exec(guarded_.admin,
                               QStringLiteral("update seo_private.lsession set lexpires = now() - "
                                              "interval '1 second'")),
             QString());
    QVERIFY(refusal(second, keywordsql::listKeywords(QStringLiteral("g100")))
                .contains(QStringLiteral("会话无效")));

    // Sign-out ends the session on the server.
    StopFlag stop3;
    ServiceDatabase third(stop3);
    signIn(third);
    third.endSession();
    QVERIFY(!third.hasSession());
    QVERIFY(refusal(third, keywordsql::listKeywords(QStringLiteral("g100")))
                .contains(QStringLiteral("会话无效")));
  }

  // Money and paid days change only in the purchase call, which takes its figures from the
  // server; every other statement that moved money in the open deployment has no function.
  void purchase_data() {
    QTest::addColumn<int>("months");
    QTest::addColumn<QString>("keywordName");
    QTest::addColumn<int>("outcome");  // account::purchase::Outcome, or -1: refused
    QTest::newRow("one month") << 1 << "mine kw" << int(account::purchase::Outcome::Bought);
    QTest::newRow("no month") << 0 << "mine kw" << -1;
    QTest::newRow("negative months") << -3 << "mine kw" << -1;
    QTest::newRow("huge month count") << 2000000000 << "mine kw" << -1;
    QTest::newRow("more than the balance")
        << 50 << "mine kw" << int(account::purchase::Outcome::BalanceShort);
    QTest::newRow("another account's keyword")
        << 1 << "other kw" << int(account::purchase::Outcome::KeywordGone);
  }
  void purchase() {
    QFETCH(int, months);
    QFETCH(QString, keywordName);
    QFETCH(int, outcome);
    StopFlag stop;
    ServiceDatabase db(stop);
    signIn(db);
    const double balance = money(QStringLiteral("lmoneynow"), QStringLiteral("g100"));
    const double commission = money(QStringLiteral("lmoneyfrom"), QStringLiteral("p100"));
    const int records = count(QStringLiteral("select count(*) from lrecord"));
    const qint64 id = keyword(guarded_.admin, keywordName);
    // The client's own total is not what the server charges.
    const account::purchase::Order order{QStringLiteral("g100"), id, months, 0.01,
                                         QDate::currentDate()};
    if (outcome < 0) {
      QVERIFY_THROWS_EXCEPTION(DbError, account::purchase::buy(db, order));
    } else {
      const account::purchase::Result result = account::purchase::buy(db, order);
      QCOMPARE(int(result.outcome), outcome);
      if (result.outcome == account::purchase::Outcome::Bought) {
        QCOMPARE(result.balance, balance - 20.0 * months);
        QCOMPARE(result.newEnd, QDate::currentDate().addDays(35 * months));
        QCOMPARE(money(QStringLiteral("lmoneynow"), QStringLiteral("g100")), balance - 20);
        QCOMPARE(money(QStringLiteral("lmoneyfrom"), QStringLiteral("p100")), commission + 2);
        QCOMPARE(count(QStringLiteral("select count(*) from lrecord")), records + 1);
        return;
      }
    }
    QCOMPARE(money(QStringLiteral("lmoneynow"), QStringLiteral("g100")), balance);
    QCOMPARE(money(QStringLiteral("lmoneyfrom"), QStringLiteral("p100")), commission);
    QCOMPARE(count(QStringLiteral("select count(*) from lrecord")), records);
    // The open deployment's money statements have no function here.
    QVERIFY(refusal(db, accountsql::debit(QStringLiteral("g100"), -1000)).size() > 0);
  }

  // A purchase after the sign-out charges nothing.
  void purchaseAfterSignOut() {
    StopFlag stop;
    ServiceDatabase db(stop);
    signIn(db);
    db.endSession();
    const double balance = money(QStringLiteral("lmoneynow"), QStringLiteral("g100"));
    const account::purchase::Order order{QStringLiteral("g100"),
                                         keyword(guarded_.admin, QStringLiteral("mine kw")), 1, 20,
                                         QDate::currentDate()};
    QVERIFY_THROWS_EXCEPTION(DbError, account::purchase::buy(db, order));
    QCOMPARE(money(QStringLiteral("lmoneynow"), QStringLiteral("g100")), balance);
  }

  // The exchange touches another account's keyword only while it is active, and every such
  // change names who made it.
  void exchangeAudited() {
    StopFlag stop;
    ServiceDatabase db(stop);
    signIn(db);
    db.query(db.rswork, exchangesql::runKeywords(), false);
    QVERIFY(db.rswork.recordCount() >= 1);
    db.rswork.moveFirst();
    QVERIFY(db.rswork.isNull(QStringLiteral("lcode_disc")));
    const qint64 idle = keyword(guarded_.admin, QStringLiteral("idle kw"));
    QCOMPARE(db.execute(exchangesql::countVisit(idle), false), 0);
    QCOMPARE(db.execute(exchangesql::suspendKeyword(idle, 1), false), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from seo_private.laudit where laction in "
                                  "('visit', 'suspend')")),
             0);
    const qint64 other = keyword(guarded_.admin, QStringLiteral("other kw"));
    QCOMPARE(db.execute(exchangesql::countVisit(other), false), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from seo_private.laudit where lactor='g100' "
                                  "and lowner='o200' and laction='visit' and lkeyword=%1")
                       .arg(other)),
             1);
    // More chances than the service gives are not taken; none without today's credit.
    QCOMPARE(db.execute(exchangesql::setRemainingChances(1000000, QStringLiteral("g100")), false),
             0);
    db.execute(exchangesql::recordCredit(QStringLiteral("1.2.3.4"), QStringLiteral("g100")), false);
    QCOMPARE(db.execute(exchangesql::setRemainingChances(1000000, QStringLiteral("g100")), false),
             1);
    QCOMPARE(count(QStringLiteral("select lnumremain from lkeyrecordsql where lkeyword='mine kw'")),
             10);
  }

  // A client that holds a row in a transaction and lifts every bound it can SET: busy (a statement
  // a second, never idle) or idle. The victim, whose row it is, is served again within the
  // deployment's bound plus one lock wait; the attacker's session is ended. Straight to the
  // server the watchdog ends it, through the pooler the watchdog or the pooler's own idle bound.
  void heldTransactionsEnd_data() {
    QTest::addColumn<bool>("guarded");
    QTest::addColumn<bool>("busy");
    QTest::newRow("guarded, busy") << true << true;
    QTest::newRow("guarded, idle with its time-out lifted") << true << false;
    QTest::newRow("open, busy") << false << true;
    QTest::newRow("open, idle with its time-out lifted") << false << false;
  }
  void heldTransactionsEnd() {
    QFETCH(bool, guarded);
    QFETCH(bool, busy);
    const testsupport::ClientDatabase& deployment = guarded ? guarded_ : open_;
    const qint64 row = keyword(deployment.admin, QStringLiteral("other kw"));
    StopFlag stop;
    ServiceDatabase victim(stop);
    if (guarded)
      signIn(victim, QStringLiteral("other"), QStringLiteral("9f86d081"));
    else
      victim.open(deployment.client);

    testsupport::HostileSession attacker;
    QCOMPARE(attacker.open(testsupport::asPsql(deployment.client)), QString());
    const QString hold =
        guarded ? QStringLiteral(
                      "select seo_api.exchange_count_visit(p_token => s.seo_session, "
                      "p_lid => %1) from seo_api.sign_in_by_name(p_name => 'mine', "
                      "p_digest => '5ebe2294') s")
                : QStringLiteral("update lkeyrecordsql set lnumall = lnumall where lid = %1");
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(attacker.run(QStringLiteral("set statement_timeout = 0; set lock_timeout = 0; "
                                         "set idle_in_transaction_session_timeout = 0; begin; ") +
                          hold.arg(row)),
             QString());
    if (busy) attacker.keepBusy();

    int refused = 0;
    for (;;) {
      try {
        QCOMPARE(victim.execute(keywordsql::rankMoved(3, QStringLiteral("2026-03-03"), row), false),
                 1);
        break;
      } catch (const DbError& e) {
        ++refused;
        QVERIFY2(clock.elapsed() < 60000, qPrintable(e.description()));
      }
    }
    const qint64 served = clock.elapsed();
    const int bound = busy ? database::timeouts::kTransactionSeconds
                           : database::timeouts::kIdleInTransactionSeconds;
    qInfo("victim served after %lld ms (%d refusals), bound %d s", served, refused, bound);
    QVERIFY2(refused > 0, "the attacker held nothing");
    QVERIFY2(served < (bound + database::timeouts::kLockSeconds + 5) * 1000,
             qPrintable(QString::number(served)));
    if (busy)
      QTRY_VERIFY_WITH_TIMEOUT(attacker.ended(), 5000);
    else
      QVERIFY(!attacker.run(QStringLiteral("select 1")).isEmpty());
  }

  // Session settings stay with the client that made them: twenty clients set every transaction
  // read-only and a statement bound of 1 ms; through the pooler their server connections serve
  // the others next, which still write.
  void sessionSettingsStayWithTheirClient_data() {
    QTest::addColumn<bool>("guarded");
    QTest::newRow("guarded") << true;
    QTest::newRow("open") << false;
  }
  void sessionSettingsStayWithTheirClient() {
    QFETCH(bool, guarded);
    const testsupport::ClientDatabase& deployment = guarded ? guarded_ : open_;
    std::vector<std::unique_ptr<testsupport::HostileSession>> attackers;
    for (int i = 0; i < 20; ++i) {
      attackers.push_back(std::make_unique<testsupport::HostileSession>());
      QCOMPARE(attackers.back()->open(testsupport::asPsql(deployment.client)), QString());
      QCOMPARE(attackers.back()->run(QStringLiteral(
                   "set default_transaction_read_only = on; set statement_timeout = '1ms'")),
               QString());
    }
    StopFlag stop;
    ServiceDatabase victim(stop);
    if (guarded)
      signIn(victim);
    else
      victim.open(deployment.client);
    const qint64 account =
        testsupport::scalar(deployment.admin,
                            QStringLiteral("select lid from luser_domain where lcode_disc='g100'"))
            .toLongLong();
    for (int i = 0; i < 40; ++i)
      QCOMPARE(victim.execute(loginsql::recordLogin(QStringLiteral("2026-03-03"), account), false),
               1);
  }

  // Failed sign-ins are counted per account where the caller cannot take them back: after five
  // in a row the account refuses every sign-in for 15 minutes, then twice as long after the next
  // five. A success clears the count.
  void guessesAreCounted() {
    testsupport::HostileSession attacker;
    QCOMPARE(attacker.open(testsupport::asPsql(guarded_.client)), QString());
    const QString locked = QStringLiteral("登录失败次数过多，该帐号已暂停登录，请15分钟后再试");
    // 10,000 digests in one statement.
    QString error = attacker.run(QStringLiteral(
        "select count(*) from generate_series(1, 10000) d, seo_api.sign_in_by_code(p_name => "
        "'q300', p_digest => lpad(to_hex(d), 8, '0')) s"));
    QVERIFY2(error.contains(locked), qPrintable(error));
    // The right digest now fails as well, and the client is told why.
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(guarded_.client);
    error = refusal(db, loginsql::findAccount(2, QStringLiteral("q300"), digest_));
    QVERIFY2(error.contains(locked), qPrintable(error));
    QVERIFY(!db.hasSession());

    // Guesses in a transaction rolled back are counted all the same.
    QString guesses = QStringLiteral("begin;");
    for (int i = 0; i < 5; ++i)
      guesses += QStringLiteral(
                     " select * from seo_api.sign_in_by_name(p_name => 'guess4', "
                     "p_digest => '0000000%1');")
                     .arg(i);
    QCOMPARE(attacker.run(guesses + QStringLiteral(" rollback")), QString());
    error = refusal(db, loginsql::findAccount(0, QStringLiteral("guess4"), digest_));
    QVERIFY2(error.contains(locked), qPrintable(error));

    // Four failures, a success, four more: still served.
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 4; ++i) {
        db.query(db.rslist, loginsql::findAccount(0, QStringLiteral("guess5"), QStringLiteral("x")),
                 false);
        QCOMPARE(db.rslist.recordCount(), 0);
      }
      db.query(db.rslist, loginsql::findAccount(0, QStringLiteral("guess5"), digest_), false);
      QCOMPARE(db.rslist.recordCount(), 1);
    }

    // The lock over, the next five failures lock for twice as long.
    QVERIFY(testsupport::scalar(guarded_.admin,
                                QStringLiteral("select setval(seo_private.guard_of(lid), "
                                               "(extract(epoch from now())::bigint - 1) * 1000 + "
                                               "10) from luser_domain where lcode_disc = 'q300'"))
                .isValid());
    error = attacker.run(QStringLiteral(
        "select count(*) from generate_series(1, 100) d, seo_api.sign_in_by_code(p_name => "
        "'q300', p_digest => lpad(to_hex(d), 8, '0')) s"));
    QVERIFY2(error.contains(QStringLiteral("请30分钟后再试")), qPrintable(error));
  }

  // Rules the functions keep whatever the client sends, each as a client with a session would
  // call them: the server's refusal (or nothing), then what the tables hold.
  void functionRules_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expected");
    const QString mine =
        QStringLiteral(" from seo_api.sign_in_by_name(p_name => 'mine', p_digest => '5ebe2294') s");
    QTest::newRow("another account's name taken in the details")
        << QStringLiteral(
               "select seo_api.update_details(p_token => s.seo_session, p_name => 'other', p_email "
               "=> "
               "'m@x.cn', p_digest => '5ebe2294', p_code => 'g100')") +
               mine
        << "用户名或电子信箱已被其他帐号使用"
        << "select lusername from luser_domain where lcode_disc = 'g100'"
        << "mine";
    QTest::newRow("another account's e-mail taken in the details")
        << QStringLiteral(
               "select seo_api.update_details(p_token => s.seo_session, p_name => 'mine', p_email "
               "=> "
               "'o@x.cn', p_digest => '5ebe2294', p_code => 'g100')") +
               mine
        << "用户名或电子信箱已被其他帐号使用"
        << "select lemail from luser_domain where lcode_disc = 'g100'"
        << "m@x.cn";
    QTest::newRow("sign-up naming itself as promoter")
        << "select seo_api.sign_up(p_code => 'z900', p_name => 'selfish', p_digest => '5ebe2294', "
           "p_email => 'z@x.cn', p_promoter => 'z900')"
        << ""
        << "select lcode_disc_from from luser_domain where lcode_disc = 'z900'"
        << "";
    // Kept, and the analysis stored as a version of its own.
    QTest::newRow("another account's analysed page rewritten")
        << QStringLiteral(
               "select seo_api.webtext_update(p_token => s.seo_session, p_title => 't', p_key => "
               "'k', "
               "p_text => 'rewritten', p_descript => 'd', p_lid => (select w.lid from "
               "seo_api.webtext_id(p_token => s.seo_session, p_url => 'http://w/p') w limit 1))") +
               mine
        << ""
        << "select string_agg(ltext, ',' order by lid) from lwebtext where lurl = 'http://w/p'"
        << "original,rewritten";
    QTest::newRow("10,000 codes looked up in one statement")
        << "select count(*) from generate_series(1, 10000) d, "
           "seo_api.sign_up_code_taken(p_code => 's' || d) t"
        << "查询过于频繁，请稍后再试"
        << "select 'nothing listed'"
        << "nothing listed";
    QTest::newRow("32 MB of analysed text")
        << QStringLiteral(
               "select seo_api.webtext_add(p_token => s.seo_session, p_title => 't', p_key => 'k', "
               "p_descript => 'd', p_url => 'http://w/big', p_text => repeat('x', 32000000))") +
               mine
        << ""
        << "select length(ltext) from lwebtext where lurl = 'http://w/big'"
        << "4000";
  }
  void functionRules() {
    QFETCH(QString, call);
    QFETCH(QString, refusal);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    QCOMPARE(
        testsupport::exec(guarded_.admin,
                          QStringLiteral("insert into lwebtext(lurl, ltext) select 'http://w/p', "
                                         "'original' where not exists (select 1 from lwebtext "
                                         "where lurl = 'http://w/p')")),
        QString());
    testsupport::HostileSession client;
    QCOMPARE(client.open(testsupport::asPsql(guarded_.client)), QString());
    const QString error = client.run(call);
    if (refusal.isEmpty())
      QVERIFY2(error.isEmpty(), qPrintable(error));
    else
      QVERIFY2(error.contains(refusal), qPrintable(error));
    QCOMPARE(testsupport::scalar(guarded_.admin, check).toString(), expected);
  }

  // At most five live sessions an account: a sixth sign-in ends the oldest.
  void sessionsPerAccountCapped() {
    std::vector<std::unique_ptr<StopFlag>> stops;
    std::vector<std::unique_ptr<ServiceDatabase>> clients;
    for (int i = 0; i < 7; ++i) {
      stops.push_back(std::make_unique<StopFlag>());
      clients.push_back(std::make_unique<ServiceDatabase>(*stops.back()));
      signIn(*clients.back(), QStringLiteral("many"));
    }
    QCOMPARE(count(QStringLiteral("select count(*) from seo_private.lsession where "
                                  "lcode_disc='q600'")),
             5);
    QVERIFY(refusal(*clients.front(), keywordsql::listKeywords(QStringLiteral("q600")))
                .contains(QStringLiteral("会话无效")));
    clients.back()->query(clients.back()->rslist, keywordsql::listKeywords(QStringLiteral("q600")),
                          false);
  }

  // What an account does is audited: failed and successful sign-ins, keyword edits, sign-outs.
  void accountActionsAudited() {
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(guarded_.client);
    db.query(db.rslist, loginsql::findAccount(0, QStringLiteral("many"), QStringLiteral("x")),
             false);
    signIn(db, QStringLiteral("many"));
    QCOMPARE(
        db.execute(keywordsql::insertKeyword(QStringLiteral("q600"), QStringLiteral("kw"),
                                             QStringLiteral("http://t/"), QStringLiteral("百度"),
                                             QStringLiteral("http://www.baidu.com"), 1),
                   false),
        1);
    db.endSession();
    QCOMPARE(count(QStringLiteral("select count(distinct laction) from seo_private.laudit where "
                                  "lactor = 'q600' and laction in ('sign_in_failed', 'sign_in', "
                                  "'keyword_add', 'sign_out')")),
             4);
  }

  // Audit rows are bounded per account: its rows older than half a year go with its first row of
  // a day, and an action that would write more than the day's 10,000 rows is refused unwritten.
  void auditRowsBounded() {
    QCOMPARE(testsupport::exec(guarded_.admin,
                               QStringLiteral("insert into seo_private.laudit (ltime, lactor, "
                                              "laction) values (now() - interval '181 days', "
                                              "'r700', 'old'), (now() - interval '179 days', "
                                              "'r700', 'kept')")),
             QString());
    StopFlag stop;
    ServiceDatabase db(stop);
    signIn(db, QStringLiteral("audited"));
    QCOMPARE(count(QStringLiteral("select string_agg(laction, ',') = 'kept' from "
                                  "seo_private.laudit where lactor = 'r700' and "
                                  "ltime < now() - interval '1 day'")),
             1);
    QCOMPARE(testsupport::exec(guarded_.admin,
                               QStringLiteral("update seo_private.laudit_day set lrows = 10000 "
                                              "where lactor = 'r700'")),
             QString());
    const QString refused =
        refusal(db, keywordsql::insertKeyword(QStringLiteral("r700"), QStringLiteral("kw"),
                                              QStringLiteral("http://t/"), QStringLiteral("百度"),
                                              QStringLiteral("http://www.baidu.com"), 1));
    QVERIFY2(refused.contains(QStringLiteral("今天的操作次数已达上限，请明天再试")),
             qPrintable(refused));
    QCOMPARE(count(QStringLiteral("select count(*) from lkeyrecordsql where lcode_disc = 'r700'")),
             0);
    QCOMPARE(count(QStringLiteral("select count(*) from seo_private.laudit where lactor = 'r700'")),
             2);
  }

  // The configuration reaches the client without its secrets.
  void configurationWithoutSecrets() {
    StopFlag stop;
    ServiceDatabase db(stop);
    signIn(db);
    db.query(db.rsmain, configsql::selectServiceConfig(), false);
    QCOMPARE(db.rsmain.recordCount(), 1);
    db.rsmain.moveFirst();
    QCOMPARE(db.rsmain.text(QStringLiteral("lbakpass")), QString());
    QCOMPARE(db.rsmain.text(QStringLiteral("lcndnspass")), QString());
    QCOMPARE(db.rsmain.value(QStringLiteral("lmoneyone_seo")).toDouble(), 20.0);
  }
};

QTEST_GUILESS_MAIN(GuardedTest)
#include "tst_guarded.moc"
