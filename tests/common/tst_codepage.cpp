/*
 * Checks common::codepage against the system's iconv. The cases cover single characters to and
 * from signed ANSI codes, the UTF-8 form of byte strings, and whole-text decode and encode in GBK,
 * CP936 and GB18030. iconvAll is the reference: one iconv call over the whole buffer, whose output
 * or refusal the code page functions must match exactly.
 */
#include <iconv.h>

#include <QtTest>

#include "common/CodePage.h"

namespace {

// One whole-buffer iconv conversion, to compare with; nullopt when iconv refuses the input.
std::optional<QByteArray> iconvAll(const QByteArray& input, const char* from, const char* to) {
  // iconv_open takes the target charset first, and (iconv_t)-1 means iconv knows no conversion for
  // that pair.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Room for four output bytes per input byte plus 16 is reserved; output that needs more makes
  // iconv fail, and that is reported as nullopt.
  QByteArray out(input.size() * 4 + 16, Qt::Uninitialized);
  char* in = const_cast<char*>(input.constData());
  char* o = out.data();
  size_t inLeft = size_t(input.size()), outLeft = size_t(out.size());
  // Success needs both a call that does not fail and every input byte consumed.
  const bool good = iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1) && inLeft == 0;
  iconv_close(cd);
  if (!good) return std::nullopt;
  // o has advanced past the last byte written, so the buffer is cut to that length.
  out.truncate(o - out.constData());
  return out;
}

}  // namespace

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
    // ansiCode and fromAnsiCode must be inverses, so each code maps back to the same character
    // with ok set.
    QCOMPARE(common::codepage::ansiCode(character[0], &ok), code);
    QVERIFY(ok);
    QCOMPARE(common::codepage::fromAnsiCode(code, &ok), character);
    QVERIFY(ok);
  }
  void utf8Form_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("form");
    using F = common::codepage::Utf8Form;
    // An empty buffer counts as Ascii, the same as pure ASCII text.
    QTest::newRow("empty") << QByteArray() << int(F::Ascii);
    QTest::newRow("ascii") << QByteArray("a|http://a.cn") << int(F::Ascii);
    // "医院" in GBK: D2 BD D4 BA, two valid 2-byte sequences.
    QTest::newRow("short GBK that looks like UTF-8")
        << QByteArray("\xD2\xBD\xD4\xBA") << int(F::TwoByteOnly);
    QTest::newRow("Chinese in UTF-8") << QStringLiteral("医院").toUtf8() << int(F::Long);
    QTest::newRow("4-byte sequence, U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF") << int(F::Long);
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << int(F::Invalid);
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << int(F::Invalid);
    // Overlong encodings are Invalid even though each byte has a legal lead or continuation
    // pattern.
    QTest::newRow("overlong 2-byte") << QByteArray("\xC0\x80") << int(F::Invalid);
    QTest::newRow("overlong 3-byte") << QByteArray("\xE0\x80\x80") << int(F::Invalid);
    QTest::newRow("cut sequence") << QByteArray("a\xE4\xB8") << int(F::Invalid);
    QTest::newRow("FF FF") << QByteArray("\xFF\xFF") << int(F::Invalid);
  }
  void utf8Form() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, form);
    QCOMPARE(int(common::codepage::utf8Form(bytes)), form);
    // Decoding as UTF-8 agrees.
    bool ok = false;
    // decode's ok must hold for every form except Invalid, so the TwoByteOnly GBK row also decodes
    // as UTF-8.
    common::codepage::decode(bytes, "UTF-8", &ok);
    QCOMPARE(ok, form != int(common::codepage::Utf8Form::Invalid));
  }

  // Every character the code page holds, between ASCII text, and texts the code page refuses:
  // the outcome is the one of converting the whole buffer with iconv.
  void wholeTextsAsIconvConvertsThem_data() {
    QTest::addColumn<QByteArray>("charset");
    QTest::newRow("GBK") << QByteArray("GBK");
    QTest::newRow("CP936") << QByteArray("CP936");
    QTest::newRow("GB18030") << QByteArray("GB18030");
  }
  void wholeTextsAsIconvConvertsThem() {
    QFETCH(QByteArray, charset);
    QByteArray all;
    // Each lead byte from 0x80 is tried with every trail byte. Pairs that iconv accepts are kept,
    // each followed by "a ", so ASCII sits between neighbours.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
      for (int trail = 0; trail <= 0xFF; ++trail) {
        const QByteArray pair{char(lead), char(trail)};
        if (iconvAll(pair, charset.constData(), "UTF-8")) all += pair + "a ";
      }
    }
    // Each kept pair adds four bytes, so more than 40000 bytes means over 10000 pairs were
    // accepted.
    QVERIFY(all.size() > 40000);
    bool ok = false;
    const QString text = common::codepage::decode(all, charset, &ok);
    QVERIFY(ok);
    // Both directions are compared with iconv byte for byte, so any mapping that differs from
    // iconv fails here.
    QCOMPARE(text.toUtf8(), *iconvAll(all, charset.constData(), "UTF-8"));
    const QByteArray back = common::codepage::encode(text, charset, &ok);
    QVERIFY(ok);
    QCOMPARE(back, *iconvAll(text.toUtf8(), "UTF-8", charset.constData()));

    // A lone lead byte at the end, a byte no character has, a character outside the code page.
    for (const QByteArray& bad : {QByteArray(all + "\x81"),
                                  QByteArray("a\xFF\xFF"
                                             "b"),
                                  QByteArray("\x80")}) {
      const auto expected = iconvAll(bad, charset.constData(), "UTF-8");
      const QString got = common::codepage::decode(bad, charset, &ok);
      // ok must be false exactly where iconv refuses, and where it accepts, the decoded text must
      // match too.
      QCOMPARE(ok, bool(expected));
      if (expected) QCOMPARE(got.toUtf8(), *expected);
    }
    // U+0E01 and an emoji outside the BMP follow 100 known characters. The expected result comes
    // from iconv per charset, so any refusal must match iconv's.
    const QString foreign = text.left(100) + QStringLiteral("\u0E01\U0001F600");
    const auto expected = iconvAll(foreign.toUtf8(), "UTF-8", charset.constData());
    const QByteArray got = common::codepage::encode(foreign, charset, &ok);
    QCOMPARE(ok, bool(expected));
    if (expected) QCOMPARE(got, *expected);
  }

  void unmappable() {
    bool ok = true;
    common::codepage::ansiCode(QStringLiteral("😀")[0], &ok);  // half of a surrogate pair
    QVERIFY(!ok);
    ok = true;
    // toUnicode is called without a charset name, and bytes no character has must clear ok.
    common::codepage::toUnicode(QByteArray("\xff\xff"), &ok);
    QVERIFY(!ok);
    // fromUnicode and toUnicode, both without a charset name, must carry common Chinese text there
    // and back unchanged.
    QCOMPARE(common::codepage::toUnicode(common::codepage::fromUnicode(QStringLiteral("关键词"))),
             QStringLiteral("关键词"));
  }
};

QTEST_GUILESS_MAIN(CodePageTest)
#include "tst_codepage.moc"
