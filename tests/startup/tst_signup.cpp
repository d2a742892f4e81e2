/*
 * Tests the sign-up path end to end against scratch databases. Each test seeds the promoter p100
 * and one buyer, then either drives a SignUpWindow through WindowBench or calls startup::signup
 * functions directly. Messages are read from a DialogCapture, and stored rows are counted
 * afterwards. The checks cover the rendered SQL, the order of the input checks, the promoter
 * check, the row written and the automatic login. They also cover a service that stores nothing, a
 * COMMIT whose connection is cut by CommitCutProxy, a rival sign-up between the check and the
 * insert, and the bounded search for a free identification code.
 */
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "common/PasswordDigest.h"
#include "common/widgets/Dialogs.h"
#include "database/ConnectionString.h"
#include "database/ServiceDatabase.h"
#include "startup/SignUp.h"
#include "startup/SignUpStatements.h"
#include "startup/SignUpWindow.h"
#include "tests/support/CommitCutProxy.h"
#include "tests/support/TestDatabases.h"

namespace {

const QString kPromoter = QStringLiteral("p100");
// The exact text expected whenever the insert ran but no row exists afterwards, whether the
// service ignored it or a rival took the name or e-mail.
const QString kNotStored = QStringLiteral(
    "新用户注册未能完成：服务没有保存此帐号，用户名或电子信箱可能刚被他人注册，请重试");

// Fixture statements must succeed: testsupport::exec returns an error text, and any non-empty text
// aborts the whole test binary, not just the current case.
void run(const QString& ado, const QString& sql) {
  const QString error = testsupport::exec(ado, sql);
  if (!error.isEmpty()) qFatal("fixture: %s", qPrintable(error));
}

// The promoter of the package and one existing account.
void seed(const QString& ado) {
  // Both rows use lowercase names and e-mails, so the "Buyer" and "promoter" cases in checks_data
  // match only after the window lowercases its input.
  run(ado, QStringLiteral("insert into luser_domain(lcode_disc,lusername,lemail,lpass) values "
                          "('p100','promoter','p@x.cn','00000000')"));
  run(ado, QStringLiteral(
               "insert into luser_domain(lcode_disc,lusername,lemail,lpass,lcode_disc_from) values "
               "('b200','buyer','b@x.cn','00000000','p100')"));
}

// Counts through the client's own connection and its rslist, so it reflects what this client can
// read. The first row of the single-row result holds the count.
int accounts(ServiceDatabase& db) {
  db.query(db.rslist, Statement(QStringLiteral("select count(*) as n from luser_domain")), false);
  db.rslist.moveFirst();
  return db.rslist.value(QStringLiteral("n")).toInt();
}

// Accounts named name, counted as the administrator (a guarded client role reads no table).
int accountsNamed(const QString& ado, const QString& name) {
  // The count is keyed on the name alone, so a row that any path stored under that name makes it
  // non-zero.
  return testsupport::scalar(
             testsupport::administratorOf(ado),
             QStringLiteral("select count(*) from luser_domain where lusername='%1'").arg(name))
      .toInt();
}

// A sign-up window on a database of its own, shown so that focus can be checked.
struct WindowBench {
  // Member order matters: db takes stop and window takes db, and C++ constructs members in
  // declaration order. Reordering them would hand the window an unconstructed database.
  StopFlag stop;
  ServiceDatabase db{stop};
  SignUpWindow window{db};

  explicit WindowBench(const QString& ado) {
    db.open(ado);
    // Opens with "typed" as the name copied from the login window and the seeded promoter. Callers
    // overwrite the name through fill.
    window.openWith(QStringLiteral("typed"), kPromoter);
  }
  void fill(const QString& name, const QString& pass, const QString& repass, const QString& mail) {
    window.lname->setText(name);
    window.lpass->setText(pass);
    window.lrepass->setText(repass);
    window.lmail->setText(mail);
  }
  // Presses 注册 with the automatic login ticked: the messages shown and the logins asked for.
  std::pair<QStringList, QList<QList<QVariant>>> signUpWithAutoLogin() {
    // Ticking the box is what makes a success emit autoLoginRequested and hide the window. In
    // checks, where it stays clear, the window remains visible.
    window.lautologin->setChecked(true);
    QSignalSpy login(&window, &SignUpWindow::autoLoginRequested);
    common::dialogs::DialogCapture capture;
    window.llogin->click();
    // The spy is returned as a list of emitted argument lists, so callers index
    // [emission][argument]: [0][0] is the name, [0][1] the password.
    return {capture.messages, login};
  }
};

}  // namespace

class SignUpTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

 private slots:
  void statementTable_data() {
    QTest::addColumn<QString>("documented");
    QTest::addColumn<QString>("rendered");
    // renderLiteral doubles the single quote, so o'neil appears as o''neil inside the literal.
    QTest::newRow("duplicate check")
        << "select lid,lemail,lusername from luser_domain where lusername='o''neil' or "
           "lemail='a@b.cn'"
        << signupsql::duplicates(QStringLiteral("o'neil"), QStringLiteral("a@b.cn"))
               .renderLiteral();
    QTest::newRow("account by code")
        << "select lid from luser_domain where lcode_disc='s1200001234'"
        << signupsql::accountByCode(QStringLiteral("s1200001234")).renderLiteral();
    QTest::newRow("new account")
        << "insert into luser_domain(lcode_disc,lusername,lpass,lemail,lcode_disc_from) values "
           "('s1200001234','alice','5ebe2294','a@b.cn','p100')"
        << signupsql::insertAccount(QStringLiteral("s1200001234"), QStringLiteral("alice"),
                                    QStringLiteral("5ebe2294"), QStringLiteral("a@b.cn"),
                                    QStringLiteral("p100"))
               .renderLiteral();
  }
  void statementTable() {
    QFETCH(QString, documented);
    QFETCH(QString, rendered);
    QCOMPARE(rendered, documented);
  }

  // The checks in their order; several character messages from one press. Nothing is written
  // unless the last message is the success.
  void checks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("repass");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("focus");
    const QStringList ok{QStringLiteral("新用户注册成功")};
    // Input is normalised by removing every space and lowercasing. "Pass Word" becomes "password",
    // which then equals the repetition, so the case succeeds.
    QTest::newRow("blanks and capitals normalised") << " New User "
                                                    << "Pass Word"
                                                    << "password"
                                                    << " New@X.cn " << ok << "";
    // 4 and 20 characters are the inclusive bounds of the name length; the rows for 3 and 21 show
    // each side failing.
    QTest::newRow("name of 4") << "abcd"
                               << "abcd"
                               << "abcd"
                               << "n4@x.cn" << ok << "";
    QTest::newRow("name of 20") << QString(20, QLatin1Char('a')) << "abcd"
                                << "abcd"
                                << "n20@x.cn" << ok << "";
    QTest::newRow("name with dot, hyphen and at") << "a.b-c@d"
                                                  << "abcd"
                                                  << "abcd"
                                                  << "dot@x.cn" << ok << "";
    QTest::newRow("name of 3") << "abc"
                               << "abcd"
                               << "abcd"
                               << "n3@x.cn" << QStringList{QStringLiteral("用户名限于4到20个字符")}
                               << "lname";
    QTest::newRow("name of 21") << QString(21, QLatin1Char('a')) << "abcd"
                                << "abcd"
                                << "n21@x.cn"
                                << QStringList{QStringLiteral("用户名限于4到20个字符")} << "lname";
    // Every field is invalid here, yet only the e-mail message appears with focus on lmail. The
    // e-mail format check runs before and instead of the name, password and repetition checks.
    QTest::newRow("e-mail checked first")
        << "abc"
        << "ab"
        << "x"
        << "nomail" << QStringList{QStringLiteral("请输入合法的email地址")} << "lmail";
    // 16 letters plus "@x.cn" make 21 characters, one past the limit, and this is reported with
    // the same message as a malformed address.
    QTest::newRow("e-mail of 21") << "abcd"
                                  << "abcd"
                                  << "abcd"
                                  << QString(16, QLatin1Char('m')) + QStringLiteral("@x.cn")
                                  << QStringList{QStringLiteral("请输入合法的email地址")}
                                  << "lmail";
    QTest::newRow("password of 21")
        << "abcd" << QString(21, QLatin1Char('p')) << QString(21, QLatin1Char('p')) << "p@y.cn"
        << QStringList{QStringLiteral("密码限于4到20个字符")} << "lpass";
    QTest::newRow("repetition differs")
        << "abcd"
        << "abcd"
        << "abce"
        << "r@y.cn" << QStringList{QStringLiteral("两次密码输入不一致，请重输")} << "lrepass";
    // Character checks can produce several messages from one press. Focus lands on the field of
    // the last message, here lmail.
    QTest::newRow("Chinese name and e-mail")
        << "用户abcd"
        << "abcd"
        << "abcd"
        << "中文@x.cn"
        << QStringList{QStringLiteral("用户名限于数字、字母、下划线"),
                       QStringLiteral("请输入正确的email地址，暂不支持中文信箱")}
        << "lmail";
    QTest::newRow("three character messages")
        << "ab'cd"
        << "abc!d"
        << "abc!d"
        << "a\"b@x.cn"
        << QStringList{QStringLiteral("密码限于数字、字母"),
                       QStringLiteral("用户名限于数字、字母、下划线"),
                       QStringLiteral("请输入正确的email地址，暂不支持中文信箱")}
        << "lmail";
    // Name and e-mail are invalid too, but the only message is the overflow from hashing the
    // Chinese password. Hashing runs before every input check, and no focus is checked.
    QTest::newRow("Chinese password fails in the digest first")
        << "ab"
        << "密码"
        << "密码"
        << "x" << QStringList{QStringLiteral("新用户注册有错误发生，请联系管理员：溢出")} << "";
    // "Buyer" is lowercased to "buyer" before the duplicate query, so it matches the seeded row.
    QTest::newRow("name taken") << "Buyer"
                                << "abcd"
                                << "abcd"
                                << "new@x.cn" << QStringList{QStringLiteral("用户名buyer已存在")}
                                << "lname";
    QTest::newRow("e-mail taken") << "other"
                                  << "abcd"
                                  << "abcd"
                                  << "b@x.cn" << QStringList{QStringLiteral("电子信箱b@x.cn已存在")}
                                  << "lmail";
    // The name matches row p100 and the e-mail matches row b200. Only the name message appears,
    // because the first returned row, the promoter, decides.
    QTest::newRow("name and e-mail taken in two rows: the first row decides")
        << "promoter"
        << "abcd"
        << "abcd"
        << "b@x.cn" << QStringList{QStringLiteral("用户名promoter已存在")} << "lname";
  }
  void checks() {
    QFETCH(QString, name);
    QFETCH(QString, pass);
    QFETCH(QString, repass);
    QFETCH(QString, mail);
    QFETCH(QStringList, messages);
    QFETCH(QString, focus);
    // Each row gets a fresh SQLite database in the shared temporary directory, so accounts created
    // by earlier rows do not affect the counts.
    const QString ado = testsupport::createSqliteDatabase(dir_.path());
    seed(ado);
    WindowBench b(ado);
    // The window must be active before the click, or the focus comparison at the end would read no
    // focus widget.
    QVERIFY(QTest::qWaitForWindowActive(&b.window));
    b.fill(name, pass, repass, mail);
    common::dialogs::DialogCapture capture;
    // What the four boxes show when the first message appears.
    QStringList boxesAtFirstMessage;
    // Takes the hooks in place, which record into capture, so the wrapper below can delegate to
    // them and they can be restored after the click.
    const common::dialogs::Hooks recording = common::dialogs::installHooks({});
    common::dialogs::Hooks hooks = recording;
    // On the first message only, snapshots the four boxes to prove normalisation is written back
    // before any message shows, not after.
    hooks.message = [&](const QString& text) {
      if (boxesAtFirstMessage.isEmpty()) {
        for (QLineEdit* box : {b.window.lname, b.window.lpass, b.window.lrepass, b.window.lmail})
          boxesAtFirstMessage << box->text();
      }
      recording.message(text);
    };
    common::dialogs::installHooks(hooks);
    b.window.llogin->click();
    common::dialogs::installHooks(recording);

    QCOMPARE(capture.messages, messages);
    auto normal = [](QString s) { return s.remove(QLatin1Char(' ')).toLower(); };
    QCOMPARE(boxesAtFirstMessage,
             (QStringList{normal(name), normal(pass), normal(repass), normal(mail)}));
    QCOMPARE(b.window.lname->text(), normal(name));
    QCOMPARE(b.window.lmail->text(), normal(mail));
    QCOMPARE(b.window.lpass->text(), normal(pass));
    if (!focus.isEmpty()) QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // Only the single success message counts as created. Every other outcome must leave the two
    // seeded rows alone.
    const bool created = messages == QStringList{QStringLiteral("新用户注册成功")};
    QCOMPARE(accounts(b.db), created ? 3 : 2);
    QVERIFY(b.stop.isSet());
    QVERIFY(b.window.isVisible());  // lautologin clear: the window stays
  }

  // 退出注册 unloads the window: it opens again with empty boxes and the tick clear, only the
  // login window's name copied in.
  void quitEmptiesTheWindow() {
    const QString ado = testsupport::createSqliteDatabase(dir_.path());
    seed(ado);
    WindowBench b(ado);
    b.fill(QStringLiteral("name"), QStringLiteral("secret"), QStringLiteral("secret"),
           QStringLiteral("a@x.cn"));
    b.window.lautologin->setChecked(true);
    // A real mouse click on 退出注册. Afterwards the window is hidden, and reopening must not carry
    // over any of the filled values or the tick.
    QTest::mouseClick(b.window.lquit, Qt::LeftButton);
    QVERIFY(!b.window.isVisible());
    b.window.openWith(QStringLiteral("again"), kPromoter);
    QCOMPARE(b.window.lname->text(), QStringLiteral("again"));
    for (QLineEdit* box : {b.window.lpass, b.window.lrepass, b.window.lmail})
      QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
    QVERIFY(!b.window.lautologin->isChecked());
  }

  void promoterCheck_data() {
    QTest::addColumn<QString>("promoter");
    // A blank code and a code with no matching account both give the damaged-package message. No
    // account is written in either case.
    QTest::newRow("no code in general.ini") << " ";
    QTest::newRow("a code no account has") << "nobody";
  }
  void promoterCheck() {
    QFETCH(QString, promoter);
    const QString ado = testsupport::createSqliteDatabase(dir_.path());
    seed(ado);
    WindowBench b(ado);
    // Reopens with the row's promoter, replacing kPromoter set by the bench.
    b.window.openWith(QStringLiteral("x"), promoter);
    b.fill(QStringLiteral("newuser"), QStringLiteral("abcd"), QStringLiteral("abcd"),
           QStringLiteral("new@x.cn"));
    common::dialogs::DialogCapture capture;
    b.window.llogin->click();
    QCOMPARE(capture.messages,
             QStringList{QStringLiteral("此软件包已损坏,无法注册新用户，请重新下载或从官网下载")});
    QCOMPARE(accounts(b.db), 2);
  }

  void storedAccount_data() {
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
  }
  // The row written, and the automatic login handed to the login window.
  void storedAccount() {
    QFETCH(QString, backend);
    QString ado;
    // The macro fills ado with a connection string for the named backend in the temporary
    // directory.
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    seed(ado);
    WindowBench b(ado);
    b.fill(QStringLiteral("New User"), QStringLiteral("Sec Ret"), QStringLiteral("secret"),
           QStringLiteral("N@X.cn"));
    const auto [messages, login] = b.signUpWithAutoLogin();
    QCOMPARE(messages, QStringList{QStringLiteral("新用户注册成功")});
    QCOMPARE(login.count(), 1);
    QCOMPARE(login[0][0].toString(), QStringLiteral("newuser"));
    // The automatic login is handed the normalised name and password in plain text, not the digest
    // that is stored.
    QCOMPARE(login[0][1].toString(), QStringLiteral("secret"));
    QVERIFY(!b.window.isVisible());

    // Read as the administrator: a guarded client role reads no table.
    StopFlag adminStop;
    ServiceDatabase admin(adminStop);
    admin.open(testsupport::administratorOf(ado));
    admin.query(admin.rslist,
                Statement(QStringLiteral("select * from luser_domain where lusername='newuser'")),
                false);
    QCOMPARE(admin.rslist.recordCount(), 1);
    admin.rslist.moveFirst();
    QCOMPARE(admin.rslist.text(QStringLiteral("lemail")), QStringLiteral("n@x.cn"));
    // digest returns an optional-like value, and dereferencing assumes "secret" hashes without
    // overflow.
    QCOMPARE(admin.rslist.text(QStringLiteral("lpass")),
             *common::passworddigest::digest(QStringLiteral("secret")));
    QCOMPARE(admin.rslist.text(QStringLiteral("lcode_disc_from")), kPromoter);
    QCOMPARE(admin.rslist.value(QStringLiteral("lmoneynow")).toDouble(), 0.0);
    const QString code = admin.rslist.text(QStringLiteral("lcode_disc"));
    // The code is the lowercase prefix letter, the hour 00–23, minutes and seconds 00–59, then a
    // number from 1 to 9999 without a leading zero. Example: s12000042 is s, 120000 and 42.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^[a-z]([01]\\d|2[0-3])[0-5]\\d[0-5]\\d[1-9]\\d{0,3}$"))
            .match(code)
            .hasMatch(),
        qPrintable(code));
  }

  // The service stores no row and says nothing: no success, no automatic login.
  void notStored_data() { storedAccount_data(); }
  void notStored() {
    QFETCH(QString, backend);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    seed(ado);
    // Makes inserts into luser_domain store no row without raising an error. It returns an error
    // text, and empty means the setup succeeded.
    const QString refused = testsupport::ignoreInserts(ado, QStringLiteral("luser_domain"));
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    WindowBench b(ado);
    b.fill(QStringLiteral("newuser"), QStringLiteral("secret"), QStringLiteral("secret"),
           QStringLiteral("n@x.cn"));
    const auto [messages, login] = b.signUpWithAutoLogin();
    // With no row stored, the user sees kNotStored instead of success, no login is requested, and
    // the window stays open.
    QCOMPARE(messages, QStringList{kNotStored});
    QCOMPARE(login.count(), 0);
    QVERIFY(b.window.isVisible());
    QCOMPARE(accountsNamed(ado, QStringLiteral("newuser")), 0);
  }

  void lostCommit_data() {
    QTest::addColumn<int>("cut");
    QTest::addColumn<QString>("told");
    QTest::addColumn<int>("stored");
    using Cut = testsupport::CommitCutProxy::Cut;
    // Answer: the COMMIT reaches the server and its reply is swallowed. The client must find the
    // row on reconnecting and report success.
    QTest::newRow("answer lost: stored, told so") << int(Cut::Answer) << "新用户注册成功" << 1;
    QTest::newRow("cut while the commit runs: told once it has ended")
        << int(Cut::Running) << "新用户注册成功" << 1;
    // Commit: the COMMIT never reaches the server, so the transaction is lost. The error message
    // is matched by its prefix because detail text follows it.
    QTest::newRow("commit lost: not stored, told so")
        << int(Cut::Commit) << "新用户注册有错误发生，请联系管理员：" << 0;
  }
  // The connection drops with the sign-up's COMMIT: the user is told what the database holds, never
  // a failure for an account that was stored.
  void lostCommit() {
    QFETCH(int, cut);
    QFETCH(QString, told);
    QFETCH(int, stored);
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    seed(ado);
    // Reads the real host port from the connection string, so the proxy can relay to it while the
    // client connects to the proxy's port instead.
    const auto target = connectionTargetFor(ado, nullptr);
    QVERIFY(target);
    testsupport::CommitCutProxy proxy(quint16(target->port));
    const QString proxied = proxy.through(ado);
    WindowBench b(proxied);
    // Reconnection after the cut goes through the proxied string again. The proxy is armed for one
    // cut only, so the second connection passes through untouched.
    b.db.setConnector([&] { b.db.open(proxied); });
    b.fill(QStringLiteral("newuser"), QStringLiteral("secret"), QStringLiteral("secret"),
           QStringLiteral("n@x.cn"));
    proxy.cutNextCommit(testsupport::CommitCutProxy::Cut(cut));
    const auto [messages, login] = b.signUpWithAutoLogin();
    // Exactly one cut must have happened: the sign-up sent a simple-protocol COMMIT that the proxy
    // recognised.
    QCOMPARE(proxy.cuts(), 1);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(told), qPrintable(messages.first()));
    // A login is requested exactly when the account was stored, which gives one for the first two
    // rows and none for the third.
    QCOMPARE(login.count(), stored);
    QCOMPARE(accountsNamed(ado, QStringLiteral("newuser")), stored);
  }

  // Another client takes the name, the e-mail or the drawn code between this client's checks and
  // its insert: the guarded service stores nothing, and the user is told so.
  void takenMeanwhile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::newRow("name") << "newuser"
                          << "other@x.cn";
    QTest::newRow("e-mail") << "other"
                            << "n@x.cn";
  }
  void takenMeanwhile() {
    QFETCH(QString, name);
    QFETCH(QString, email);
    // Skipped unless the guarded deployment is in use.
    if (!testsupport::guardedRun())
      QSKIP("the open deployment's insert is the statement itself, with no check of its own");
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    seed(ado);
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(ado);
    // The code is drawn after the duplicate check: the other client signs up just then.
    auto draw = [&] {
      run(ado, QStringLiteral("insert into luser_domain(lcode_disc,lusername,lemail,lpass) "
                              "values ('x1','%1','%2','00000000')")
                   .arg(name, email));
      return 42;
    };
    common::dialogs::DialogCapture capture;
    const startup::signup::Outcome out =
        startup::signup::run(db,
                             {QStringLiteral("newuser"), QStringLiteral("secret"),
                              QStringLiteral("secret"), QStringLiteral("n@x.cn")},
                             kPromoter, QStringLiteral("s"), draw);
    QVERIFY(!out.created);
    QCOMPARE(capture.messages, QStringList{kNotStored});
    // The count requires both the name and the e-mail, so the rival row, which shares only one of
    // them, is not counted.
    QCOMPARE(testsupport::scalar(testsupport::administratorOf(ado),
                                 QStringLiteral("select count(*) from luser_domain where "
                                                "lusername='newuser' and lemail='n@x.cn'"))
                 .toInt(),
             0);
  }

  // Taken candidates are drawn again; the search gives up after its bound.
  void codeSearch_data() {
    QTest::addColumn<QList<int>>("draws");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("messages");
    // Prefix "s" and 12:00:00 give "s120000", and draw 42 makes "s12000042". The seeded row
    // "s1200007" makes every draw of 7 a taken code.
    QTest::newRow("first free") << QList<int>{42} << "s12000042" << QStringList{};
    QTest::newRow("taken twice, then free") << QList<int>{7, 7, 8} << "s1200008" << QStringList{};
    // The single entry 7 is returned on every call, so every candidate is taken. The search stops
    // after kMaxCodeDraws calls, returns an empty code and sets the stop flag.
    QTest::newRow("always taken: bounded")
        << QList<int>{7} << "" << QStringList{QStringLiteral("识别码生成出错，请联系管理员")};
  }
  void codeSearch() {
    QFETCH(QList<int>, draws);
    QFETCH(QString, code);
    QFETCH(QStringList, messages);
    const QString ado = testsupport::createSqliteDatabase(dir_.path());
    run(ado, QStringLiteral("insert into luser_domain(lcode_disc) values ('s1200007')"));
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(ado);
    int calls = 0;
    // The index is clamped to the last entry, so a short list repeats its final draw for as long
    // as the search keeps asking.
    auto draw = [&] { return draws[std::min<qsizetype>(calls++, draws.size() - 1)]; };
    common::dialogs::DialogCapture capture;
    QCOMPARE(
        startup::signup::MakeIdentificationCode(db, QStringLiteral("s"), QTime(12, 0, 0), draw),
        code);
    QCOMPARE(capture.messages, messages);
    QCOMPARE(stop.isSet(), code.isEmpty());
    if (code.isEmpty()) QCOMPARE(calls, startup::signup::kMaxCodeDraws);
  }

  void prefixLetter_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("letter");
    // Only a single letter is kept and lowercased; empty and non-letter settings fall back to "s".
    QTest::newRow("lower") << "k"
                           << "k";
    QTest::newRow("capital lowered") << "S"
                                     << "s";
    QTest::newRow("empty") << ""
                           << "s";
    QTest::newRow("not a letter") << "9"
                                  << "s";
  }
  void prefixLetter() {
    QFETCH(QString, setting);
    QFETCH(QString, letter);
    QCOMPARE(startup::signup::prefixLetter(setting), letter);
  }
};

QTEST_MAIN(SignUpTest)
#include "tst_signup.moc"
