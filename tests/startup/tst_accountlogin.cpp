/*
 * Tests AccountLogin and GetMyCode. Each test runs once per backend row: SQLite on a fresh file,
 * and PostgreSQL on a throwaway database or the guarded run's database. init builds a new
 * ServiceDatabase, opens the fixture connection through RunAccess, creates the schema, and seeds
 * five accounts and a three-step grade table. cleanup releases both objects and drops any
 * PostgreSQL database. Each test calls the login with a mode index, name, password and mode label,
 * then checks the AccountContext it fills, the stop flag, the captured messages, and the account
 * row's use count and date read back through rows().
 */
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "StartupFixtures.h"
#include "common/PasswordDigest.h"
#include "common/widgets/Dialogs.h"
#include "startup/AccountConfirmation.h"
#include "startup/AccountLogin.h"
#include "tests/support/RunAccess.h"

// The account login, the agent grade, the login record and GetMyCode against a real SQLite
// database and, when SEO_PG_* is set, a real PostgreSQL server (in the guarded runs, the guarded
// deployment: the sign-in and the confirmation are the service's functions).
class AccountLoginTest : public QObject {
  Q_OBJECT

 private:
  // Holds one SQLite file per test, named with serial_.
  QTemporaryDir dir_;
  fixtures::PgDatabase pg_;
  QString pgAdo_;  // the PostgreSQL string this row's client opened (open or guarded)
  // Shared with db_: the code under test sets it to end a step, and the tests read it.
  StopFlag stop_;
  std::unique_ptr<ServiceDatabase> db_;
  std::unique_ptr<testsupport::RunAccess> access_;
  int serial_ = 0;

  // Fixture rows and checks (the administrator's connection on a guarded database).
  ServiceDatabase& rows() { return access_->rows(); }

  // Gives an empty string if no digest can be made.
  QString digestOf(const QString& password) {
    return common::passworddigest::digest(password).value_or(QString());
  }

  // Every account gets balance 20.5, commission 3 and the referrer s0001; only the deposits
  // (lmoneyall) vary. A null QVariant name stores a NULL user name.
  void addAccount(const QString& code, const QVariant& name, const QString& password,
                  const QString& email, double deposits) {
    rows().execute(
        Statement(QStringLiteral("insert into luser_domain(lcode_disc,lusername,lpass,lemail,"
                                 "lcode_disc_from) values (:c,:u,:p,:e,'s0001')"))
            .bind(QStringLiteral("c"), code)
            .bind(QStringLiteral("u"), name)
            .bind(QStringLiteral("p"), digestOf(password))
            .bind(QStringLiteral("e"), email));
    rows().execute(Statement(QStringLiteral("update luser_domain set lmoneyall=:m,lmoneynow=20.5,"
                                            "lmoneyfrom=3,lmoneyfromall=9 where lcode_disc=:c"))
                       .bind(QStringLiteral("m"), deposits)
                       .bind(QStringLiteral("c"), code));
  }

  // The agent grade table: grade, name, deposit requirement, discount.
  void setGrades(const QList<std::tuple<int, QString, int, QString>>& grades) {
    // The table is emptied first, so each call replaces the whole grade table.
    rows().execute(Statement(QStringLiteral("delete from ldlset")));
    for (const auto& [grade, name, money, discount] : grades)
      rows().execute(Statement(QStringLiteral("insert into ldlset(lgrade,lgradename,lmoney,"
                                              "ldiscount) values (:g,:n,:m,:d)"))
                         .bind(QStringLiteral("g"), grade)
                         .bind(QStringLiteral("n"), name)
                         .bind(QStringLiteral("m"), money)
                         .bind(QStringLiteral("d"), discount));
  }

  // Reads the account through the shared rswork recordset, positioned on its first row.
  Recordset account(const QString& code) {
    rows().query(rows().rswork, Statement(QStringLiteral("select * from luser_domain where "
                                                         "lcode_disc=:c"))
                                    .bind(QStringLiteral("c"), code));
    rows().rswork.moveFirst();
    return rows().rswork;
  }

 private slots:
  // Each test runs once per row; QFETCH_GLOBAL reads the backend in init and in the tests.
  void initTestCase_data() {
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
  }

  void init() {
    QFETCH_GLOBAL(QString, backend);
    // A new database object per test, so no connection or recordset carries over from the previous
    // test.
    db_ = std::make_unique<ServiceDatabase>(stop_);
    access_ = std::make_unique<testsupport::RunAccess>(*db_);
    db_->InitDatabaseObjects();
    // Cleared after the objects are initialised, so each test starts with the stop flag unset.
    stop_.clear();
    if (backend == QLatin1String("postgresql")) {
      REQUIRE_PG();
      QString error;
      // In a guarded run the run support supplies the database with its schema already in place;
      // otherwise a throwaway database is created and given the schema here.
      if (testsupport::guardedRun()) {
        const auto ado = testsupport::createRunDatabase(&error);  // with the schema
        QVERIFY2(ado, qPrintable(error));
        pgAdo_ = *ado;
        access_->open(pgAdo_);
      } else {
        QVERIFY2(pg_.create(&error), qPrintable(error));
        pgAdo_ = pg_.ado();
        access_->open(pgAdo_);
        fixtures::createSchema(*db_, pgAdo_);
      }
    } else {
      if (testsupport::guardedRun()) QSKIP("SQLite runs in the open run only");
      // A new file for each test: t1.db, t2.db and so on.
      access_->open(fixtures::sqliteAdo(dir_.filePath(QStringLiteral("t%1.db").arg(++serial_))));
      fixtures::createSchema(*db_);
    }
    // The accounts are alice with deposits of 150, s1002 with a NULL user name, and richie with
    // 10000. Two more accounts share the name twin and the same password, so no sign-in by name
    // can tell them apart.
    addAccount(QStringLiteral("s1001"), QStringLiteral("alice"), QStringLiteral("secret1"),
               QStringLiteral("alice@mail.example"), 150);
    addAccount(QStringLiteral("s1002"), QVariant(QMetaType(QMetaType::QString)),
               QStringLiteral("pw2222"), QStringLiteral("bob@mail.example"), 0);
    addAccount(QStringLiteral("s1003"), QStringLiteral("richie"), QStringLiteral("pw3333"),
               QStringLiteral("rich@mail.example"), 10000);
    addAccount(QStringLiteral("s1004"), QStringLiteral("twin"), QStringLiteral("pw4444"),
               QStringLiteral("t1@mail.example"), 0);
    addAccount(QStringLiteral("s1005"), QStringLiteral("twin"), QStringLiteral("pw4444"),
               QStringLiteral("t2@mail.example"), 0);
    // The requirements are 100, 200 and 500: alice's 150 reaches only the first, bob's 0 reaches
    // none, and richie's 10000 reaches all three.
    setGrades({{1, QStringLiteral("铜牌代理"), 100, QStringLiteral("0.9")},
               {2, QStringLiteral("银牌代理"), 200, QStringLiteral("0.8")},
               {3, QStringLiteral("金牌代理"), 500, QStringLiteral("0.7")}});
  }

  void cleanup() {
    // RunAccess was built on db_, so it is released first; the database is dropped once both are
    // gone.
    access_.reset();
    db_.reset();
    pg_.drop();
  }

  void signIn_data() {
    // Mode 0 signs in by user name, 1 by e-mail and 2 by code; the index also picks the label that
    // starts the refusal message.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("code");  // empty: refused
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("grade");  // grade name after sign-in ("keep": a refusal keeps it)
    const QString keep = QStringLiteral("keep");
    // The typed name and password differ from the stored ones only in blanks and capitals, and the
    // row expects the sign-in to succeed.
    QTest::newRow("user name with blanks and capitals") << 0 << " Al ice "
                                                        << "SEC ret1"
                                                        << "s1001"
                                                        << "alice"
                                                        << "铜牌代理";
    QTest::newRow("e-mail") << 1 << "ALICE@mail.example"
                            << "secret1"
                            << "s1001"
                            << "alice"
                            << "铜牌代理";
    QTest::newRow("code") << 2 << "S1001"
                          << "secret1"
                          << "s1001"
                          << "alice"
                          << "铜牌代理";
    // Below the lowest requirement: no grade, nothing kept from the context before.
    QTest::newRow("NULL user name, no deposits") << 1 << "bob@mail.example"
                                                 << "pw2222"
                                                 << "s1002"
                                                 << "bob@mail.example"
                                                 << "";
    // 10000 is past the highest requirement of 500, so the highest grade is chosen.
    QTest::newRow("deposits above every grade") << 0 << "richie"
                                                << "pw3333"
                                                << "s1003"
                                                << "richie"
                                                << "金牌代理";
    QTest::newRow("wrong password") << 0 << "alice"
                                    << "secret2"
                                    << ""
                                    << "" << keep;
    // A user name typed in the e-mail mode matches no e-mail.
    QTest::newRow("name by the wrong mode") << 1 << "alice"
                                            << "secret1"
                                            << ""
                                            << "" << keep;
    // Two accounts match this name and password, and the row expects a refusal rather than a
    // choice of one.
    QTest::newRow("two accounts") << 0 << "twin"
                                  << "pw4444"
                                  << ""
                                  << "" << keep;
    // The row expects the quote and the percent sign to match no account: neither alice by
    // pattern, nor a broken statement.
    QTest::newRow("quote and percent") << 0 << "a'l%ice"
                                       << "secret1"
                                       << ""
                                       << "" << keep;
  }
  void signIn() {
    QFETCH(int, mode);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, code);
    QFETCH(QString, userName);
    QFETCH(QString, grade);
    const QStringList modes = {QStringLiteral("用户名"), QStringLiteral("注册信箱"),
                               QStringLiteral("识别码")};
    AccountContext ctx;
    // Preset so the success rows show the grade fields being overwritten; bob's row expects an
    // empty grade, not this.
    ctx.money[common::moneyslot::GradeName] = QStringLiteral("keep");
    ctx.money[common::moneyslot::Discount] = QStringLiteral("keep");
    common::dialogs::DialogCapture capture;
    int configLoads = 0;
    // Passed to the login as the day to record, and checked below as 2024-06-30 in lusetime_seo.
    const QDate today(2024, 6, 30);
    AccountLogin(
        *db_, {name, password, mode, modes[mode]}, ctx, [&] { ++configLoads; }, today);

    // A refused row expects the stop flag set, the mode's label in the message, no code and no
    // configuration load.
    if (code.isEmpty()) {
      QVERIFY(stop_.isSet());
      QCOMPARE(capture.takeMessages(), modes[mode] + QStringLiteral("或密码错误，请重重试"));
      QCOMPARE(ctx.code, QString());
      QCOMPARE(configLoads, 0);
      return;
    }
    QCOMPARE(capture.takeMessages(), QString());
    QVERIFY(!stop_.isSet());
    // A successful sign-in leaves rslist closed and loads the configuration exactly once.
    QVERIFY(!db_->rslist.isOpen());
    QCOMPARE(configLoads, 1);
    QCOMPARE(ctx.code, code);
    QCOMPARE(ctx.userName, userName);
    QCOMPARE(ctx.digest, digestOf(password));
    QCOMPARE(ctx.money[common::moneyslot::GradeName], grade);
    // 20.5 and 3 are the lmoneynow and lmoneyfrom values that addAccount gives every account.
    QCOMPARE(ctx.money[common::moneyslot::Balance].toDouble(), 20.5);
    QCOMPARE(ctx.money[common::moneyslot::Commission].toDouble(), 3.0);
    const Recordset row = account(code);
    QCOMPARE(row.text(QStringLiteral("lid")), ctx.rowId);
    // The sign-in is recorded: the use count goes from 0 to 1.
    QCOMPARE(row.value(QStringLiteral("lusenum_seo")).toInt(), 1);
    QCOMPARE(row.text(QStringLiteral("lusetime_seo")), QStringLiteral("2024-06-30"));

    // The account confirmation finds it, until the stored digest changes.
    stop_.set();
    // The flag was set just before, to show that a successful GetMyCode clears it.
    QCOMPARE(GetMyCode(*db_, ctx), code);
    QVERIFY(!stop_.isSet());
    rows().execute(Statement(QStringLiteral("update luser_domain set lpass='00000000' where "
                                            "lcode_disc=:c"))
                       .bind(QStringLiteral("c"), code));
    // Once lpass no longer matches the context's digest, GetMyCode finds no account, sets the flag
    // and shows its message.
    QCOMPARE(GetMyCode(*db_, ctx), QString());
    QVERIFY(stop_.isSet());
    QCOMPARE(capture.takeMessages(), QStringLiteral("识别码获取错误，请联系管理员"));
  }

  // The grade is the highest whose requirement the deposits reach, on the demo's grade table.
  void gradeTable_data() {
    QTest::addColumn<double>("deposits");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("discount");
    // 499 is below grade 1's requirement of 500, so grade 0, which requires 0, applies. The 500
    // row reaches grade 1 exactly, so a requirement counts as met when the deposits equal it.
    QTest::newRow("0") << 0.0 << "普通会员"
                       << "1";
    QTest::newRow("499") << 499.0 << "普通会员"
                         << "1";
    QTest::newRow("500") << 500.0 << "初级代理"
                         << "0.9";
    QTest::newRow("600") << 600.0 << "初级代理"
                         << "0.9";
    QTest::newRow("1999.99") << 1999.99 << "初级代理"
                             << "0.9";
    QTest::newRow("2000") << 2000.0 << "中级代理"
                          << "0.8";
    QTest::newRow("4999") << 4999.0 << "中级代理"
                          << "0.8";
    QTest::newRow("5000") << 5000.0 << "高级代理"
                          << "0.7";
    QTest::newRow("above the highest") << 1e6 << "高级代理"
                                       << "0.7";
  }
  void gradeTable() {
    QFETCH(double, deposits);
    QFETCH(QString, grade);
    QFETCH(QString, discount);
    // Replaces init's table with four steps; the lowest requires 0, so every deposit amount has a
    // grade.
    setGrades({{0, QStringLiteral("普通会员"), 0, QStringLiteral("1")},
               {1, QStringLiteral("初级代理"), 500, QStringLiteral("0.9")},
               {2, QStringLiteral("中级代理"), 2000, QStringLiteral("0.8")},
               {3, QStringLiteral("高级代理"), 5000, QStringLiteral("0.7")}});
    rows().execute(Statement(QStringLiteral("update luser_domain set lmoneyall=:m where "
                                            "lcode_disc='s1001'"))
                       .bind(QStringLiteral("m"), deposits));
    AccountContext ctx;
    common::dialogs::DialogCapture capture;
    AccountLogin(*db_,
                 {QStringLiteral("alice"), QStringLiteral("secret1"), 0, QStringLiteral("用户名")},
                 ctx);
    QCOMPARE(capture.takeMessages(), QString());
    QCOMPARE(ctx.money[common::moneyslot::GradeName], grade);
    // Compared as numbers rather than as text.
    QCOMPARE(ctx.money[common::moneyslot::Discount].toDouble(), discount.toDouble());
  }

  // A password character outside one byte is the login's own error, with no query run.
  void passwordOutsideOneByte() {
    AccountContext ctx;
    common::dialogs::DialogCapture capture;
    AccountLogin(*db_,
                 {QStringLiteral("alice"), QStringLiteral("密码abcd"), 0, QStringLiteral("用户名")},
                 ctx);
    QVERIFY(stop_.isSet());
    // The error names the login itself, and the use count stays 0, so no sign-in was recorded.
    QCOMPARE(capture.takeMessages(), QStringLiteral("用户登录有错误发生，请联系管理员：溢出"));
    QCOMPARE(account(QStringLiteral("s1001")).value(QStringLiteral("lusenum_seo")).toInt(), 0);
  }

  // A configuration load that fails ends the sign-in without recording it.
  void failedConfigurationStops() {
    AccountContext ctx;
    common::dialogs::DialogCapture capture;
    AccountLogin(*db_,
                 {QStringLiteral("alice"), QStringLiteral("secret1"), 0, QStringLiteral("用户名")},
                 ctx, [&] { stop_.set(); });
    QVERIFY(stop_.isSet());
    QCOMPARE(ctx.code, QString());
    QCOMPARE(account(QStringLiteral("s1001")).value(QStringLiteral("lusenum_seo")).toInt(), 0);
  }

  void getMyCodeWithoutAccount() {
    common::dialogs::DialogCapture capture;
    // An empty context has no row id to look up: the code is empty, the flag is set and the
    // message is shown.
    QCOMPARE(GetMyCode(*db_, AccountContext()), QString());
    QVERIFY(stop_.isSet());
    QCOMPARE(capture.takeMessages(), QStringLiteral("识别码获取错误，请联系管理员"));
  }

  // With two poolers in the connection string (the test command's PgBouncers) each sign-in
  // goes to the account's own pooler, again at the next sign-in, and a switch of account moves
  // the connection with it.
  void signInKeepsHisPooler() {
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("postgresql")) QSKIP("poolers stand before PostgreSQL");
    // Comma-separated pooler ports, e.g. 6432,6433. Fewer than two fails the test under CI and
    // skips it elsewhere.
    const QStringList ports =
        qEnvironmentVariable("SEO_PG_POOLER_PORTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (ports.size() < 2) {
      if (fixtures::PgDatabase::required()) QFAIL("SEO_PG_POOLER_PORTS lists fewer than two");
      QSKIP("needs two poolers (SEO_PG_POOLERS=2 bash scripts/pg-cluster.sh start)");
    }
    // "alice" hashes to the first address of two, "user1" to the second.
    addAccount(QStringLiteral("s1006"), QStringLiteral("user1"), QStringLiteral("pw6666"),
               QStringLiteral("u1@mail.example"), 0);
    QString ado = pgAdo_;
    // Only the port list changes, e.g. Port=5432 becomes Port=6432,6433; the host, database and
    // user stay as they were.
    ado.replace(QRegularExpression(QStringLiteral("Port=[0-9]+")),
                QStringLiteral("Port=") + ports.mid(0, 2).join(QLatin1Char(',')));
    int connects = 0;
    // Every reopening goes through this connector, so connects counts how many times the database
    // was opened.
    db_->setConnector([&] {
      ++connects;
      db_->open(ado);
    });
    // Closed so that the first sign-in must connect through the connector.
    db_->close();
    auto signIn = [&](const QString& name, const QString& password) {
      AccountContext ctx;
      common::dialogs::DialogCapture capture;
      AccountLogin(*db_, {name, password, 0, QStringLiteral("用户名")}, ctx);
      QCOMPARE(capture.takeMessages(), QString());
      QVERIFY(!stop_.isSet());
      QCOMPARE(ctx.userName, name);
    };
    // The port of the current connection, which shows which pooler served it.
    const auto port = [&] { return db_->connectedPort(); };
    signIn(QStringLiteral("alice"), QStringLiteral("secret1"));
    QCOMPARE(port(), ports[0].toInt());
    signIn(QStringLiteral("alice"), QStringLiteral("secret1"));
    // The same account signing in again reuses the open connection instead of reconnecting.
    QCOMPARE(connects, 1);  // kept
    signIn(QStringLiteral("user1"), QStringLiteral("pw6666"));
    // Switching to user1 reconnects, this time to the second pooler.
    QCOMPARE(port(), ports[1].toInt());
    QCOMPARE(connects, 2);
    db_->close();  // a lost connection: the next statement comes back to the same pooler
    signIn(QStringLiteral("user1"), QStringLiteral("pw6666"));
    QCOMPARE(port(), ports[1].toInt());
  }

  // A closed connection that cannot be reopened ends both silently (the bootstrap reported).
  void failedConnectionIsSilent() {
    // Closed, with a connector that only sets the stop flag, so every attempt to reopen fails.
    db_->close();
    db_->setConnector([&] { stop_.set(); });
    common::dialogs::DialogCapture capture;
    AccountContext ctx;
    AccountLogin(*db_,
                 {QStringLiteral("alice"), QStringLiteral("secret1"), 0, QStringLiteral("用户名")},
                 ctx);
    QVERIFY(stop_.isSet());
    // Without a row id, GetMyCode shows a message even when connected, as getMyCodeWithoutAccount
    // checks. Setting a row id makes the silent result depend on the failed connection.
    ctx.rowId = QStringLiteral("1");
    QCOMPARE(GetMyCode(*db_, ctx), QString());
    // Neither call shows a message; the failure is left to whatever set the flag.
    QCOMPARE(capture.takeMessages(), QString());
  }
};

// Builds main on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(AccountLoginTest)
#include "tst_accountlogin.moc"
