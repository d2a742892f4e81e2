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
  void utf8Form_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("form");
    using F = codepage::Utf8Form;
    QTest::newRow("empty") << QByteArray() << int(F::Ascii);
    QTest::newRow("ascii") << QByteArray("a|http://a.cn") << int(F::Ascii);
    // "医院" in GBK: D2 BD D4 BA, two valid 2-byte sequences.
    QTest::newRow("short GBK that looks like UTF-8")
        << QByteArray("\xD2\xBD\xD4\xBA") << int(F::TwoByteOnly);
    QTest::newRow("Chinese in UTF-8") << QStringLiteral("医院").toUtf8() << int(F::Long);
    QTest::newRow("4-byte sequence, U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF") << int(F::Long);
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << int(F::Invalid);
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << int(F::Invalid);
    QTest::newRow("overlong 2-byte") << QByteArray("\xC0\x80") << int(F::Invalid);
    QTest::newRow("overlong 3-byte") << QByteArray("\xE0\x80\x80") << int(F::Invalid);
    QTest::newRow("cut sequence") << QByteArray("a\xE4\xB8") << int(F::Invalid);
    QTest::newRow("FF FF") << QByteArray("\xFF\xFF") << int(F::Invalid);
  }
  void utf8Form() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, form);
    QCOMPARE(int(codepage::utf8Form(bytes)), form);
    // Decoding as UTF-8 agrees.
    bool ok = false;
    codepage::decode(bytes, "UTF-8", &ok);
    QCOMPARE(ok, form != int(codepage::Utf8Form::Invalid));
  }

  void unmappable() {
    bool ok = true;
    codepage::ansiCode(QStringLiteral("😀")[0], &ok);  // half of a surrogate pair
    QVERIFY(!ok);
    ok = true;
    codepage::toUnicode(QByteArray("\xff\xff"), &ok);
    QVERIFY(!ok);
    QCOMPARE(codepage::toUnicode(codepage::fromUnicode(QStringLiteral("关键词"))),
             QStringLiteral("关键词"));
  }
};

QTEST_GUILESS_MAIN(CodePageTest)
#include "tst_codepage.moc"
