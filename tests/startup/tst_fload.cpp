/*
 * Drives the real login window, fload, with a temporary directory as its folder. Each test writes
 * general.ini or set.dat (through SettingsFile), builds a ServiceDatabase and AccountContext,
 * shows the window and inspects its widgets, the captured messages and its signals. Load tests
 * cover the promoter code and the defaults. inputChecks and buttonsAndEsc cover input validation
 * and buttons, with setConnector failing the test if a connection is attempted. signIn wires the
 * connector to a real Bootstrap whose endpoint names one SQLite file for both lines. It then
 * checks the account, the rewritten set.dat and what the next window loads.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "StartupFixtures.h"
#include "common/PasswordDigest.h"
#include "common/widgets/Dialogs.h"
#include "startup/Bootstrap.h"
#include "startup/SettingsFile.h"
#include "startup/fload.h"
#include "tests/support/FullDisk.h"
#include "testsites/SiteServer.h"

namespace {

// The message the tests expect when general.ini gives no usable promoter code: missing, or, as
// with " ab ", only two characters after trimming.
const QString kDamaged = QStringLiteral("此软件包已损坏,无法注册新用户，请重新下载或从官网下载");

// QVERIFY inside this void helper returns only from the helper; QTest still records the failure
// for the running test.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// The real login window: its load, input checks and buttons, and a sign-in through the real
// bootstrap (endpoint on the server's threads) into a real SQLite database.
class FloadTest : public QObject {
  Q_OBJECT

 private:
  const QString support_ = QStringLiteral("http://support.example");

 private slots:
  void promoterCodeAtLoad_data() {
    // A null array means no general.ini is written, which differs from an empty file.
    QTest::addColumn<QByteArray>("generalIni");  // null: no file
    // Hours since the saved last login; -1 means no set.dat at all.
    QTest::addColumn<int>("hoursAgo");           // -1: no set.dat
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("message");
    QTest::newRow("first start") << QByteArray() << -1 << QString() << kDamaged;
    QTest::newRow("general.ini, first line trimmed")
        << QByteArray("  P1234  \r\nsecond\n") << -1 << "P1234" << QString();
    QTest::newRow("two characters count as missing")
        << QByteArray(" ab \n") << -1 << QString() << kDamaged;
    // These rows show the code saved in set.dat wins at 47 and 48 hours, and at 49 general.ini is
    // read again. If that file is missing, the code is empty and kDamaged is shown.
    QTest::newRow("47 hours keeps the saved code")
        << QByteArray("OTHER") << 47 << "SAVED" << QString();
    QTest::newRow("48 boundaries keep it") << QByteArray("OTHER") << 48 << "SAVED" << QString();
    QTest::newRow("49 boundaries reread general.ini")
        << QByteArray("OTHER") << 49 << "OTHER" << QString();
    QTest::newRow("49 boundaries, no general.ini") << QByteArray() << 49 << QString() << kDamaged;
  }
  void promoterCodeAtLoad() {
    QFETCH(QByteArray, generalIni);
    QFETCH(int, hoursAgo);
    QFETCH(QString, expected);
    QFETCH(QString, message);
    QTemporaryDir dir;
    if (!generalIni.isNull()) writeFile(dir.filePath(QStringLiteral("general.ini")), generalIni);
    if (hoursAgo >= 0) {
      SavedSettings s;
      s.promoterCode = QStringLiteral("SAVED");
      // The saved time is hoursAgo × 3600 seconds back, written in the settings file's own format.
      // For example, 49 hours is 176400 s.
      s.lastLogin = QDateTime::currentDateTime()
                        .addSecs(-3600LL * hoursAgo)
                        .toString(SavedSettings::kTimeFormat);
      QVERIFY(SettingsFile(dir.path()).write(s));
    }
    StopFlag stop;
    ServiceDatabase db(stop);
    AccountContext account;
    common::dialogs::DialogCapture capture;
    fload w(db, account, nullptr, dir.path());
    w.show();
    QCOMPARE(w.lcodefrom->text(), expected);
    QCOMPARE(capture.takeMessages(), message);
    // Even when the code is missing, the login button stays enabled.
    QVERIFY(w.llogin->isEnabled());
  }

  // The promoter code comes from general.ini: shown as the text it is.
  void promoterCodeShownAsIs() {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("general.ini")), "<img src=x><b>P1234");
    StopFlag stop;
    ServiceDatabase db(stop);
    AccountContext account;
    common::dialogs::DialogCapture capture;
    fload w(db, account, nullptr, dir.path());
    w.show();
    QCOMPARE(w.lcodefrom->text(), QStringLiteral("<img src=x><b>P1234"));
    // Plain-text format makes the label show the markup characters literally instead of rendering
    // them.
    QCOMPARE(w.lcodefrom->textFormat(), Qt::PlainText);
  }

  // A damaged set.dat: the window opens with the defaults.
  void damagedSettingsGiveDefaults() {
    QTemporaryDir dir;
    // Forty identical control bytes are not a valid settings file; the window must still open with
    // defaults and request no program end.
    writeFile(dir.filePath(QStringLiteral("SET.DAT")), QByteArray(40, '\x07'));
    writeFile(dir.filePath(QStringLiteral("general.ini")), "P1234");
    StopFlag stop;
    ServiceDatabase db(stop);
    AccountContext account;
    common::dialogs::DialogCapture capture;
    fload w(db, account, nullptr, dir.path());
    QSignalSpy end(&w, &fload::programEndRequested);
    w.show();
    QCOMPARE(end.count(), 0);
    QCOMPARE(capture.takeMessages(), QString());
    // The default settings carry no login time to display.
    QCOMPARE(w.ltimelast->text(), QString());  // the default time is no login of the user's
    QCOMPARE(w.lusenet->currentText(), QStringLiteral("电信用户"));
    QCOMPARE(w.llogmade->currentText(), QStringLiteral("用户名"));
    QCOMPARE(w.lname->text(), QString());
  }

  // The rows' messages show mode 0 checks a user name, 1 an e-mail and 2 a code. Values are
  // trimmed before the four-character minimum is applied, so "  abc  " fails, and the name is
  // checked before the password.
  void inputChecks_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("short user name") << 0 << "  abc  "
                                     << "secret"
                                     << "用户名要求4个以上字符"
                                     << "lname";
    QTest::newRow("short e-mail, password also short") << 1 << "a@b"
                                                       << "x"
                                                       << "注册信箱要求4个以上字符"
                                                       << "lname";
    QTest::newRow("short code") << 2 << "S12"
                                << "secret"
                                << "识别码要求4个以上字符"
                                << "lname";
    QTest::newRow("short password") << 0 << "abcd"
                                    << " abc "
                                    << "登录密码要求4个以上字符"
                                    << "lpass";
  }
  void inputChecks() {
    QFETCH(int, mode);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("general.ini")), "P1234");
    StopFlag stop;
    ServiceDatabase db(stop);
    // Any attempt to connect fails the test, proving the refusal happens before the bootstrap.
    db.setConnector([&] { QFAIL("a refused input must not connect"); });
    AccountContext account;
    common::dialogs::DialogCapture capture;
    fload w(db, account, nullptr, dir.path());
    w.show();
    w.llogmade->setCurrentIndex(mode);
    w.lname->setText(name);
    w.lpass->setText(password);
    QTest::mouseClick(w.llogin, Qt::LeftButton);
    QCOMPARE(capture.takeMessages(), message);
    // Focus moves to the field whose check failed, named by objectName.
    QVERIFY(w.focusWidget());
    QCOMPARE(w.focusWidget()->objectName(), focus);
  }

  void buttonsAndEsc() {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("general.ini")), "P1234");
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(fixtures::sqliteAdo(dir.filePath(QStringLiteral("x.db"))));
    AccountContext account;
    common::dialogs::DialogCapture capture;
    fload w(db, account, nullptr, dir.path());
    // The click on lgetpass only opens this address, which DialogCapture records instead of
    // contacting it.
    w.setPasswordPageAddress([] { return QStringLiteral("http://127.0.0.1:9/getpass.asp"); });
    w.show();
    QSignalSpy signUp(&w, &fload::signUpRequested);
    QSignalSpy end(&w, &fload::programEndRequested);

    w.lname->setText(QStringLiteral("newuser"));
    QTest::mouseClick(w.lupdate, Qt::LeftButton);
    QCOMPARE(signUp.count(), 1);
    // The sign-up signal carries the name typed in lname.
    QCOMPARE(signUp.first().first().toString(), QStringLiteral("newuser"));

    QTest::mouseClick(w.lgetpass, Qt::LeftButton);
    QCOMPARE(capture.openedUrls,
             QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/getpass.asp"))});

    QVERIFY(db.isOpen());
    // Escape closes the already-open database and requests the program end once.
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(end.count(), 1);
    QVERIFY(!db.isOpen());

    QTest::mouseClick(w.lquit, Qt::LeftButton);
    QVERIFY(!w.isVisible());
  }

  void signIn_data() {
    QTest::addColumn<QString>("name");
    // fullDisk fills the disk from inside the signedIn handler. message is only a prefix, because
    // the full-disk text goes on after "文件 ".
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<bool>("fileRewritten");
    QTest::addColumn<bool>("fullDisk");    // the disk fills once the account is signed in
    QTest::addColumn<QString>("message");  // the start of what the user is told after sign-in
    // A name and password with spaces and capitals sign in as the stored demouser with password.
    // This relies on the same normalisation the final check applies to account.userName.
    QTest::newRow("remembered") << "Demo User"
                                << "Pass Word" << true << true << true << false << QString();
    QTest::newRow("not remembered") << "demouser"
                                    << "password" << false << true << true << false << QString();
    QTest::newRow("wrong password") << "demouser"
                                    << "password1" << true << false << false << false << QString();
    // The name cannot be written in the settings code: the sign-in stands, the old file stays.
    QTest::newRow("Chinese name") << "张三丰用户"
                                  << "password" << true << true << false << false
                                  << QStringLiteral("登录设置未能保存：登录账号中的字符“张”");
    // Sign-in succeeds but saving fails, so set.dat keeps its old bytes and the user is told why.
    QTest::newRow("remembered on a full disk")
        << "demouser"
        << "password" << true << true << false << true << QStringLiteral("登录设置未能保存：文件 ");
  }
  void signIn() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, remember);
    QFETCH(bool, succeeds);
    QFETCH(bool, fileRewritten);
    QFETCH(bool, fullDisk);
    QFETCH(QString, message);

    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("general.ini")), "P1234");
    const QString ado = fixtures::sqliteAdo(dir.filePath(QStringLiteral("service.db")));
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(ado);
    fixtures::createSchema(db);
    // Both users share the digest of "password"; the dereference assumes digest produced a value.
    const auto digest = common::passworddigest::digest(QStringLiteral("password"));
    for (const QString& user : {QStringLiteral("demouser"), QStringLiteral("张三丰用户")}) {
      db.execute(Statement(QStringLiteral("insert into luser_domain(lcode_disc,lusername,lpass,"
                                          "lemail,lcode_disc_from) values (:c,:u,:p,:e,'P1234')"))
                     .bind(QStringLiteral("c"),
                           QString(QStringLiteral("S") + QString::number(user.size())))
                     .bind(QStringLiteral("u"), user)
                     .bind(QStringLiteral("p"), *digest)
                     .bind(QStringLiteral("e"), QString(user + QStringLiteral("@mail.example"))));
    }
    // Closed again, so only the bootstrap's answer reopens the database during sign-in.
    db.close();

    // Known old settings give a fixed byte image to compare against in rows where the file must
    // stay unchanged.
    SavedSettings old;
    old.userName = QStringLiteral("previous");
    old.promoterCode = QStringLiteral("P1234");
    QVERIFY(SettingsFile(dir.path()).write(old));
    const QString setDat = dir.filePath(QStringLiteral("set.dat"));
    const QByteArray before = readFile(setDat);

    testsites::SiteServer server;
    server.route(QString(), QStringLiteral("/geturl/dataurl.php"),
                 testsites::Response::text(fixtures::encodedAnswer(
                     QStringLiteral("0|data|") + ado + QStringLiteral("|data|") + ado)));
    QVERIFY(server.start());
    ClientSettings settings;
    settings.set(QStringLiteral("bootstrap_url"),
                 server.baseUrl() + QStringLiteral("/geturl/dataurl.php"));
    settings.set(QStringLiteral("support_address"), support_);

    AccountContext account;
    common::dialogs::DialogCapture capture;
    // The window is the bootstrap's host. The connector runs a full lconnrun whenever the window
    // asks the database to connect.
    fload w(db, account, nullptr, dir.path(), settings);
    Bootstrap bootstrap(db, w, settings);
    db.setConnector([&] { bootstrap.lconnrun(); });
    w.show();
    // Drops whatever the load itself reported, so only sign-in messages are compared.
    capture.takeMessages();

    bool savedBeforeSignal = true;
    std::optional<testsupport::FullDisk> full;
    // At the moment of the signal the file must still be unchanged and the window visible. Filling
    // the disk here makes the later save fail.
    QObject::connect(&w, &fload::signedIn, &w, [&] {
      savedBeforeSignal = readFile(setDat) != before;
      QVERIFY(w.isVisible());
      if (fullDisk) full.emplace();
    });
    QSignalSpy signedIn(&w, &fload::signedIn);
    w.lname->setText(name);
    w.lpass->setText(password);
    w.lrememberpass->setChecked(remember);
    w.lusenet->setCurrentIndex(1);
    QTest::mouseClick(w.llogin, Qt::LeftButton);
    // Frees the disk before any assertion, so a failing check cannot leave it full.
    full.reset();

    QCOMPARE(signedIn.count(), succeeds ? 1 : 0);
    QVERIFY(w.llogin->isEnabled());
    QVERIFY(!w.floadtxt->isVisible());
    if (!succeeds) {
      // A wrong password leaves the flag set, returns focus to the name field and keeps the window
      // open and set.dat untouched.
      QCOMPARE(capture.takeMessages(), QStringLiteral("用户名或密码错误，请重重试"));
      QVERIFY(stop.isSet());
      QCOMPARE(w.focusWidget(), w.lname);
      QVERIFY(w.isVisible());
      QCOMPARE(readFile(setDat), before);
      return;
    }
    const QString told = capture.takeMessages();
    QVERIFY2(message.isEmpty() ? told.isEmpty() : told.startsWith(message), qPrintable(told));
    // The file changed only after the signal, so the settings are saved after signedIn is emitted.
    QVERIFY(!savedBeforeSignal);
    QVERIFY(!w.isVisible());
    // The password field is kept only when it was to be remembered.
    QCOMPARE(w.lpass->text(), remember ? password : QString());
    QCOMPARE(account.userName, common::passworddigest::normalise(name));
    if (!fileRewritten) {
      QCOMPARE(readFile(setDat), before);
      return;
    }
    const SavedSettings saved = SettingsFile(dir.path()).read();
    QCOMPARE(saved.userName, name);
    QCOMPARE(saved.networkLine, 1);
    QCOMPARE(saved.password, remember ? password : QString());
    QCOMPARE(saved.rememberPassword, remember ? 1 : 0);
    QCOMPARE(saved.promoterCode, QStringLiteral("P1234"));

    // The next start shows what was saved.
    fload next(db, account, nullptr, dir.path(), settings);
    next.show();
    QCOMPARE(next.lname->text(), name);
    QCOMPARE(next.lpass->text(), remember ? password : QString());
    QCOMPARE(next.lusenet->currentIndex(), 1);
    QCOMPARE(next.lrememberpass->isChecked(), remember);
    QCOMPARE(next.ltimelast->text(), saved.lastLogin);
    QCOMPARE(capture.takeMessages(), QString());
  }
};

QTEST_MAIN(FloadTest)
#include "tst_fload.moc"
