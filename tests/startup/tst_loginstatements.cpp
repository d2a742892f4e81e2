#include <QRegularExpression>
#include <QTest>

#include "common/PasswordDigest.h"
#include "database/Statement.h"
#include "startup/LoginStatements.h"

// The sign-in statements against their documented texts (they run for real in
// tst_accountlogin), and the password digest against RFC 1321's test suite.
class LoginStatementsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each statement: its documented SQL Server text with sample values, against what the
  // project renders; the same statements ran for real above.
  void statementTable_data() {
    QTest::addColumn<QString>("documented");
    QTest::addColumn<QString>("rendered");
    QTest::newRow("account by user name")
        << "select * from luser_domain where lusername='alice' and lpass='5ebe2294'"
        << loginsql::findAccount(0, QStringLiteral("alice"), QStringLiteral("5ebe2294"))
               .renderLiteral();
    QTest::newRow("account by e-mail")
        << "select * from luser_domain where lemail='a@b.cn' and lpass='5ebe2294'"
        << loginsql::findAccount(1, QStringLiteral("a@b.cn"), QStringLiteral("5ebe2294"))
               .renderLiteral();
    QTest::newRow("account by code")
        << "select * from luser_domain where lcode_disc='s1001' and lpass='5ebe2294'"
        << loginsql::findAccount(2, QStringLiteral("s1001"), QStringLiteral("5ebe2294"))
               .renderLiteral();
    // Documented: "select * from ldlset where lmoney>=150 order by lmoney", which gave the
    // lowest grade not yet reached. The grade is the highest one the deposits reach.
    QTest::newRow("agent grade") << "select * from ldlset where lmoney<=150 order by lmoney desc"
                                 << loginsql::gradeFor(150).renderLiteral();
    QTest::newRow("login record")
        << "update luser_domain set lusetime_seo='2024-06-30',lusenum_seo=lusenum_seo+1 where "
           "lid=7"
        << loginsql::recordLogin(QStringLiteral("2024-06-30"), 7).renderLiteral();
    QTest::newRow("account confirmation")
        << "select lcode_disc from luser_domain where lcode_disc='s1001' and lid=7 and  "
           "lpass='5ebe2294'"
        << loginsql::confirmCode(QStringLiteral("s1001"), 7, QStringLiteral("5ebe2294"))
               .renderLiteral();
  }
  void statementTable() {
    QFETCH(QString, documented);
    QFETCH(QString, rendered);
    QCOMPARE(rendered, documented);
  }

  // RFC 1321's test suite: the full digest and the stored 8 digits.
  void digest_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("md5");
    QTest::newRow("empty") << ""
                           << "D41D8CD98F00B204E9800998ECF8427E";
    QTest::newRow("a") << "a"
                       << "0CC175B9C0F1B6A831C399E269772661";
    QTest::newRow("abc") << "abc"
                         << "900150983CD24FB0D6963F7D28E17F72";
    QTest::newRow("message digest") << "messagedigest"
                                    << "";
    QTest::newRow("alphabet") << "abcdefghijklmnopqrstuvwxyz"
                              << "C3FCD3D76192E4007DFB496CCA67E13B";
    QTest::newRow("alphanumeric")
        << "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
        << "D174AB98D277D9F5A5611C2C9F419D9F";
    QTest::newRow("digits")
        << "12345678901234567890123456789012345678901234567890123456789012345678901234567890"
        << "57EDF4A22BE3C955AC49DA2E2107B67A";
  }
  void digest() {
    QFETCH(QString, input);
    QFETCH(QString, md5);
    if (md5.isEmpty()) {
      // "message digest" holds a space: the stored digest is of the text without it.
      QCOMPARE(common::passworddigest::md5Hex(QStringLiteral("message digest")).value_or(QString()),
               QStringLiteral("F96B697D7CB7938D525A2F31AAF161D0"));
      QCOMPARE(common::passworddigest::digest(QStringLiteral("Message Digest")).value_or(QString()),
               common::passworddigest::md5Hex(input).value_or(QString()).left(8).toLower());
      return;
    }
    QCOMPARE(common::passworddigest::md5Hex(input).value_or(QString()), md5);
    const QString stored = common::passworddigest::digest(input).value_or(QString());
    if (input == input.toLower()) QCOMPARE(stored, md5.left(8).toLower());
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(stored).hasMatch());
  }
};

QTEST_GUILESS_MAIN(LoginStatementsTest)
#include "tst_loginstatements.moc"
