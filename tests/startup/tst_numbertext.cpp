/*
 * Runs the number-text code in both directions. Each encode row sets the process-wide code page,
 * encodes, and when it expects success decodes the result back to the same text. Each decode row
 * feeds a hand-written encoded string and checks whether it is accepted and what it yields. The
 * code page is shared global state changed per row, so cleanup puts GBK back after every row.
 */
#include <QTest>

#include "common/CodePage.h"
#include "common/NumberTextCode.h"

// The number-text code both ways, on GBK and on a single-byte code page where the highest
// codes overflow the signed 16-bit product.
class NumberTextTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls cleanup after each data row, so a row that switched to CP1252 cannot leave it set
  // for the rows and tests after it.
  void cleanup() { common::codepage::setName(QStringLiteral("GBK")); }

  void encode_data() {
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");  // empty: overflow
    QTest::newRow("empty") << "GBK"
                           << ""
                           << "";
    QTest::newRow("a") << "GBK"
                       << "a"
                       << "9464 ";
    QTest::newRow("digits and separators") << "GBK"
                                           << "0|="
                                           << "16765 5441 14828 ";
    QTest::newRow("code 219 fits") << "CP1252" << QString(QChar(0xDB)) << "-8714 ";
    QTest::newRow("code 220 overflows") << "CP1252" << QString(QChar(0xDC)) << "";
    QTest::newRow("Chinese overflows") << "GBK"
                                       << "a中"
                                       << "";
  }
  void encode() {
    QFETCH(QString, codePage);
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    common::codepage::setName(codePage);
    QString error;
    const auto out = common::numbertext::encode(text, &error);
    // An empty expected string means overflow only for non-empty text. The "empty" row expects
    // success with an empty result, so it falls through to the round trip.
    if (encoded.isEmpty() && !text.isEmpty()) {
      QVERIFY(!out);
      QVERIFY(!error.isEmpty());
      return;
    }
    QVERIFY(out);
    QCOMPARE(*out, encoded);
    // The "?" fallback equals none of the expected texts, so a decode that fails shows up as a
    // mismatch.
    QCOMPARE(common::numbertext::decode(*out).value_or(QStringLiteral("?")), text);
  }

  void decode_data() {
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("spaces only") << "   " << true << "";
    QTest::newRow("double spaces skipped") << "9464  9464 " << true << "aa";
    QTest::newRow("no trailing space") << "9464" << true << "a";
    // Numbers off a whole code still decode: both 9465 and 9400 give "a", like 9464.
    QTest::newRow("nearest whole code") << "9465 9400 " << true << "aa";
    // A double-byte code decodes although its number cannot be written in 16 bits.
    QTest::newRow("Chinese from its wide number") << "1594973 " << true << "中";
    QTest::newRow("not a number") << "9464 x1 " << false << "";
    // Reads as a number but maps to no character, so the whole decode is refused and not just that
    // token.
    QTest::newRow("no character") << "99999999 " << false << "";
    // Read as numbers by the parser, but no character: refused before any cast to int.
    QTest::newRow("nan") << "9464 nan " << false << "";
    QTest::newRow("infinity") << "-inf " << false << "";
  }
  void decode() {
    QFETCH(QString, encoded);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    const auto out = common::numbertext::decode(encoded);
    // Only the presence of a result is compared on failure; the text column of a failing row is
    // never read.
    QCOMPARE(bool(out), ok);
    if (ok) QCOMPARE(*out, text);
  }
};

QTEST_GUILESS_MAIN(NumberTextTest)
#include "tst_numbertext.moc"
