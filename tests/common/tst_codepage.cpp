#include <QtTest>

#include "common/CodePage.h"

class CodePageTest : public QObject {
  Q_OBJECT
 private slots:
  void ansiCode_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("code");
    QTest::newRow("ascii") << QStringLiteral("a") << 97;
    QTest::newRow("digit") << QStringLiteral("0") << 48;
    // GBK D6 D0 taken as a signed 16-bit word.
    QTest::newRow("double-byte") << QStringLiteral("中") << static_cast<int>(qint16(0xD6D0));
  }
  void ansiCode() {
    QFETCH(QString, character);
    QFETCH(int, code);
    bool ok = false;
    QCOMPARE(codepage::ansiCode(character[0], &ok), code);
    QVERIFY(ok);
    QCOMPARE(codepage::fromAnsiCode(code, &ok), character);
    QVERIFY(ok);
  }
  void unmappable() {
    bool ok = true;
    codepage::toUnicode(QByteArray("\xff\xff"), &ok);
    QVERIFY(!ok);
    QCOMPARE(codepage::toUnicode(codepage::fromUnicode(QStringLiteral("关键词"))),
             QStringLiteral("关键词"));
  }
};

QTEST_GUILESS_MAIN(CodePageTest)
#include "tst_codepage.moc"
